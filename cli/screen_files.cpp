/*
 * Writes each screen of an image as a PNG file under a folder chosen per source, named from the
 * image's number, its label and the catalogue file's name. BeginSource sets the folder that Write
 * then uses. The set of names already given is never cleared, so a clash anywhere in the run gets
 * the file's catalogue place appended. A file already on disk is left alone, and an error is
 * raised only when its bytes differ.
 */
#include "screen_files.h"

#include "default_output_folder.h"
#include "image_naming.h"
#include "output_file.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>

namespace quillmoor::cli {
namespace {

std::string WithSeparator(const std::string& folder) {
  // A '/' is added unless the folder is empty, which leaves the names relative, or it already ends
  // in a separator.
  return folder.empty() || IsPathSeparator(folder.back()) ? folder : folder + "/";
}

bool HoldsBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  const std::string held((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // The lengths are compared as well as the bytes, so a file already there that is shorter or
  // longer counts as different. A file that cannot be opened counts as different too.
  return std::equal(held.begin(), held.end(), bytes.begin(), bytes.end(),
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

}  // namespace

std::string ScreenFileName(int number, const std::string& cleanedLabel,
                           const CatalogueEntry& entry) {
  const std::string name(entry.name.begin(), entry.name.end());
  return std::to_string(number) + "_" + cleanedLabel + "-" + CleanLabel(name) + ".png";
}

ScreenFiles::ScreenFiles(std::string folder, bool folderPerSource)
    : folder_(std::move(folder)), folderPerSource_(folderPerSource) {
}

void ScreenFiles::BeginSource(const std::string& path) {
  target_ =
      WithSeparator(folderPerSource_ ? WithSeparator(folder_) + SourceFolderName(path) : folder_);
}

std::vector<std::string> ScreenFiles::Write(const FoundImage& image, const DiskContents& contents) {
  std::vector<std::string> errors;
  for (const ScreenPicture& screen : contents.screens) {
    std::string path =
        target_ + ScreenFileName(image.number, image.label, image.files.at(screen.entry));
    // Two files of one disk may clean to the same name: the later one adds
    // its place in the catalogue.
    if (used_.contains(path)) {
      path.resize(path.size() - std::string_view(".png").size());
      // Example: a second 17_GAMES-SCREEN.png whose file is catalogue entry 4 becomes
      // 17_GAMES-SCREEN-5.png.
      path.append("-").append(std::to_string(screen.entry + 1)).append(".png");
    }
    used_.insert(path);
    std::error_code ignored;
    std::filesystem::create_directories(target_, ignored);
    switch (WriteNewWholeFile(path, screen.png)) {
      case NewFileOutcome::Written:
        break;
      case NewFileOutcome::Exists:
        if (!HoldsBytes(path, screen.png)) {
          errors.push_back("quillmoor-scan: " + path +
                           " is there already and holds another picture; the screen was not "
                           "written");
        }
        break;
      case NewFileOutcome::Failed:
        errors.push_back("Cant write file: " + path);
        break;
    }
  }
  return errors;
}

}  // namespace quillmoor::cli
