#include "scan_source.h"

#include "archive_scan.h"
#include "file_find_queue.h"
#include "file_source.h"
#include "file_system_walk.h"
#include "input_file.h"
#include "tsk_image.h"
#include "walk_in_child.h"

#include <malloc.h>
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
    InputFile file;
    if (file.Open(path) != 0) return ExtractImages(path, sink, buffer, options);
    // A compressed dump or an archive on a pipe is read as it comes.
    if (std::optional<int> found = ScanArchiveStream(file, path, sink, buffer, options)) {
      return *found;
    }
    return ExtractImages(file, path, sink, buffer, options);
  }
  // An archive or a compressed dump is read member by member; any other
  // file goes on as a disk image.
  if (std::optional<int> found = ScanArchiveFile(path, sink, buffer, options)) return *found;
  Image image = OpenImage(path);
  if (!image) {
    tsk_error_reset();
    return ExtractImages(path, sink, buffer, options);
  }
  // A plain file or device is read as it is: the library's image, whose
  // 2 MiB cache the heap would keep once freed, is given back before the
  // walk's child process starts and before the scan, so that neither counts it.
  const bool container = IsContainer(*image);
  if (!container) {
    image.reset();
    ::malloc_trim(0);
  }
  // The walk runs in a child process beside the scan; the scan's hits wait
  // for it where they must (see FileFindQueue).
  ChildWalk walk([&path](WalkReceiver& receiver) { WalkImageFile(path, receiver); }, path,
                 WalkSilenceSeconds);
  ExtractOptions withFiles = options;
  if (container) {
    ImageSource disk(*image);
    FileFindQueue files(disk, walk);
    withFiles.fileFinds = &files;
    return ExtractImages(disk, path, sink, buffer, withFiles);
  }
  FileSource disk;
  if (disk.Open(path) != 0) return ExtractImages(path, sink, buffer, options);
  FileFindQueue files(disk, walk);
  withFiles.fileFinds = &files;
  return ExtractImages(path, sink, buffer, withFiles);
}

}  // namespace quillmoor::sources
