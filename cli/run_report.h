#pragma once

#include "scan_sink.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quillmoor::cli {

// One call's findings, gathered once for every report that renders them (the
// DFXML document, the HTML page): each file scanned with its length, each
// image found with the file it came from, and the counts of the summary.
class RunReport {
 public:
  struct Source {
    std::string path;
    std::uint64_t length = 0;
    bool opened = true;
    std::size_t unreadableAreas = 0;
  };
  struct Entry {
    std::size_t source;  // index into Sources()
    FoundImage image;
  };
  struct Summary {
    int filesScanned = 0;  // files opened and scanned
    int disksFound = 0;    // every image found, held back or not
    int written = 0;       // in a dry run: those a writing run would write
    int heldBack = 0;      // not written, and why (doubtful, repeat, no space)
    std::size_t unreadableAreas = 0;
  };

  // A file starts being scanned; the images added next are its own.
  void AddSource(const std::string& path);
  // What the scan learnt of the current file once it ended: its length (a
  // device's or a stream's only shows once it has been read), whether it
  // could be opened, and how many unreadable areas it held.
  void EndSource(std::uint64_t length, bool opened, std::size_t unreadableAreas);
  void AddImage(const FoundImage& image);

  const std::vector<Source>& Sources() const { return sources_; }
  const std::vector<Entry>& Entries() const { return entries_; }
  // The index of the file being scanned: the one AddImage gives its images to.
  std::size_t CurrentSource() const { return sources_.empty() ? 0 : sources_.size() - 1; }
  // A dry run's images are counted as written when a writing run would write
  // them.
  Summary Totals(bool dryRun) const;

 private:
  std::vector<Source> sources_;
  std::vector<Entry> entries_;
};

}  // namespace quillmoor::cli
