#pragma once

#include "disk_contents.h"
#include "scan_sink.h"

#include <set>
#include <string>
#include <vector>

namespace quillmoor::cli {

// The PNG file name of a screen: the image's number and cleaned label, a
// dash, and the file's name cleaned as labels are (CleanLabel):
// "17_GAMES-SCREEN.png".
std::string ScreenFileName(int number, const std::string& cleanedLabel,
                           const CatalogueEntry& entry);

// --screens: every screen a card shows, as a PNG file in one folder (with
// several FILEs, in a folder for each inside it, named as -o names them,
// since each FILE numbers its images from 1). The folder is made with the
// first picture. A file already there is never replaced: the picture is not
// written and the failure is said, unless the file holds the same bytes (a
// second run of the same command).
class ScreenFiles {
 public:
  ScreenFiles(std::string folder, bool folderPerSource);

  // The FILE whose images come next.
  void BeginSource(const std::string& path);
  // Writes the screens of `image`; returns an error line for each that could
  // not be written.
  std::vector<std::string> Write(const FoundImage& image, const DiskContents& contents);

 private:
  std::string folder_;
  bool folderPerSource_;
  std::string target_;          // the current source's folder, with its '/'
  std::set<std::string> used_;  // names given this run, to tell two screens apart
};

}  // namespace quillmoor::cli
