#pragma once

#include "disk_contents.h"
#include "run_report.h"

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <utility>

namespace quillmoor::cli {

// A run's findings as one self-contained HTML page: no script, nothing
// fetched, pictures inline as data: URLs, readable offline and printable. A
// summary, then a card for each disk of each file scanned in number order,
// and the doubtful images in a collapsed section of their own at the end.
class HtmlReport {
 public:
  HtmlReport(std::string program, std::string version, bool dryRun);

  // The screens and programs of image `number` of source `source` (see
  // RunReport::CurrentSource), for its card.
  void AddContents(std::size_t source, int number, DiskContents contents);

  // The page for `run`, UTF-8, to be saved in `pageFolder`: links to the
  // images written are relative to it.
  std::string Document(const RunReport& run, const std::filesystem::path& pageFolder) const;

 private:
  std::string Cards(const RunReport& run, const std::filesystem::path& pageFolder,
                    bool doubtful) const;

  std::string program_;
  std::string version_;
  bool dryRun_;
  std::map<std::pair<std::size_t, int>, DiskContents> contents_;
};

// `target` as a path relative to `folder`, both as this process sees them;
// the absolute path when there is no relative one.
std::string RelativeLink(const std::filesystem::path& folder, const std::string& target);

}  // namespace quillmoor::cli
