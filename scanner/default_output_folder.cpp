/*
 * Chooses the output folder for a source: beside a regular file, or else a SourceFolderName folder
 * in the current folder, which standard input always gets.
 */
#include "default_output_folder.h"

#include "image_naming.h"
#include "input_file.h"

#include <sys/stat.h>

namespace quillmoor {

std::string SourceFolderName(const std::string& path) {
  return IsStandardInput(path) ? "stdin_extract" : OutputFolderName(path);
}

bool WritesBesideSource(const std::string& path) {
  if (IsStandardInput(path)) return false;
  struct stat info {};
  // Any stat failure counts as writing beside the path; only a successful stat of a non-regular
  // file sends images to the current folder.
  return ::stat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode);
}

std::string DefaultOutputFolder(const std::string& path) {
  return WritesBesideSource(path) ? OutputFolderBeside(path) : SourceFolderName(path);
}

}  // namespace quillmoor
