#include "scan_source.h"

#include "file_find_queue.h"
#include "file_source.h"
#include "input_file.h"
#include "tsk_image.h"
#include "walk_in_child.h"

#include <sys/stat.h>

namespace quillmoor::sources {
namespace {

bool CanSeek(const std::string& path) {
  if (IsStandardInput(path)) return false;
  struct stat info {};
  // A file that cannot be looked at is left for the scan to report.
  if (::stat(path.c_str(), &info) != 0) return true;
  return !S_ISFIFO(info.st_mode) && !S_ISCHR(info.st_mode) && !S_ISSOCK(info.st_mode);
}

}  // namespace

int ScanSource(const std::string& path, ScanSink& sink, ScanBuffer& buffer,
               const ExtractOptions& options) {
  if (!CanSeek(path)) {
    sink.Notice(path +
                " is read as a stream: its file systems are not walked, which needs "
                "seeking; its bytes are scanned");
    return ExtractImages(path, sink, buffer, options);
  }
  Image image = OpenImage(path);
  if (!image) {
    tsk_error_reset();
    return ExtractImages(path, sink, buffer, options);
  }
  WalkFindings findings;
  WalkInChild(path, findings);
  for (const std::string& message : findings.messages) sink.Notice(message);

  ExtractOptions withFiles = options;
  if (IsContainer(*image)) {
    ImageSource disk(*image);
    FileFindQueue files(disk, std::move(findings));
    withFiles.fileFinds = &files;
    return ExtractImages(disk, path, sink, buffer, withFiles);
  }
  image.reset();
  FileSource disk;
  if (disk.Open(path) != 0) return ExtractImages(path, sink, buffer, options);
  FileFindQueue files(disk, std::move(findings));
  withFiles.fileFinds = &files;
  return ExtractImages(path, sink, buffer, withFiles);
}

}  // namespace quillmoor::sources
