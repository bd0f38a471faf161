/*
 * Reads a plain file or block device at any offset with pread. A block device's length comes from
 * BLKGETSIZE64; any other file's length comes from its stat size.
 */
#include "file_source.h"

#include <cerrno>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmoor::sources {

FileSource::~FileSource() {
  if (fd_ >= 0) ::close(fd_);
}

int FileSource::Open(const std::string& path) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) return errno;
  struct stat info {};
  if (::fstat(fd_, &info) != 0) return errno;
  if (S_ISBLK(info.st_mode)) {
    if (::ioctl(fd_, BLKGETSIZE64, &length_) != 0) return errno;
  } else {
    length_ = static_cast<std::uint64_t>(info.st_size);
  }
  return 0;
}

std::int64_t FileSource::ReadAt(std::uint64_t offset, std::uint8_t* into, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = ::pread(fd_, into + done, size - done, static_cast<off_t>(offset + done));
    // A read cut off by a signal is retried; any other failure returns -1, dropping the count
    // already read.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    // At end of file, the shorter count read so far is returned.
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return static_cast<std::int64_t>(done);
}

}  // namespace quillmoor::sources
