/*
 * Reads the scanned input in one of three ways, chosen by which Open was called: a descriptor (a
 * regular file, a block device or a stream), a ByteSource, or a ByteStream. ReadFully serves
 * put-back bytes first, then the source or the stream when one is set. Otherwise it reads the
 * descriptor whole, and turns to sector-by-sector reads through a lazily made SectorReader once
 * the medium fails. position_ follows the next byte on every path, and offsetBehind_ makes the
 * next descriptor read seek first. ReadAt reads out of turn without moving position_, and only
 * when a length is known.
 */
#include "input_file.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmoor {

bool IsStandardInput(const std::string& path) {
  return path == "-";
}

InputFile::~InputFile() {
  // Only a descriptor opened here is closed; standard input's is borrowed, and after the other
  // Opens fd_ stays -1 with ownsFd_ false.
  if (ownsFd_) ::close(fd_);
}

int InputFile::Open(const std::string& path) {
  if (IsStandardInput(path)) {
    fd_ = STDIN_FILENO;
  } else {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return errno;
    ownsFd_ = true;
  }
  struct stat info {};
  if (::fstat(fd_, &info) != 0) return errno;
  // A disk read straight from its device fails in its own logical sectors.
  if (int size = 0; S_ISBLK(info.st_mode) && ::ioctl(fd_, BLKSSZGET, &size) == 0 && size > 0) {
    sectorSize_ = static_cast<std::uint32_t>(size);
  }
  if (S_ISREG(info.st_mode)) {
    length_ = static_cast<std::uint64_t>(info.st_size);
  } else if (S_ISBLK(info.st_mode)) {
    std::uint64_t deviceBytes = 0;
    if (::ioctl(fd_, BLKGETSIZE64, &deviceBytes) != 0) return errno;
    length_ = deviceBytes;
  } else {
    // Leaving length_ empty here makes ReadAt return -1 and ReadBySector see a length of 0.
    return 0;  // a stream: no length, no read-ahead advice
  }
  // The file is read once from start to end: let the kernel read well ahead.
  ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
  return 0;
}

void InputFile::Open(ByteSource& source) {
  source_ = &source;
  length_ = source.Length();
  sectorSize_ = source.SectorSize();
}

void InputFile::Open(ByteStream& stream) {
  stream_ = &stream;
}

void InputFile::SkipTo(std::uint64_t position) {
  position_ = position;
  offsetBehind_ = true;
}

void InputFile::PutBack(std::span<const std::uint8_t> bytes) {
  // Drops the put-back bytes already read before new ones go in front. For example, with 10 held
  // and 4 read, putting back 3 leaves 3 + 6 = 9 bytes, read from index 0.
  putBack_.erase(putBack_.begin(), putBack_.begin() + static_cast<std::ptrdiff_t>(putBackNext_));
  putBack_.insert(putBack_.begin(), bytes.begin(), bytes.end());
  putBackNext_ = 0;
  // Clamped at 0, so giving back more than was read cannot wrap the position.
  position_ -= std::min<std::uint64_t>(position_, bytes.size());
}

std::int64_t InputFile::ReadFully(std::uint8_t* into, std::size_t size) {
  if (putBackNext_ < putBack_.size()) {
    const std::size_t given = std::min(size, putBack_.size() - putBackNext_);
    std::copy_n(putBack_.begin() + static_cast<std::ptrdiff_t>(putBackNext_), given, into);
    putBackNext_ += given;
    position_ += given;
    if (given == size) return static_cast<std::int64_t>(given);
    // The put-back bytes are used up by now, so this call reads from the source, the stream or the
    // descriptor.
    const std::int64_t rest = ReadFully(into + given, size - given);
    return rest < 0 ? -1 : static_cast<std::int64_t>(given) + rest;
  }
  if (source_ != nullptr) return ReadFromSource(into, size);
  if (stream_ != nullptr) return ReadFromStream(into, size);
  std::size_t done = 0;
  // A position already inside an area the sector reader handles skips the whole read and goes by
  // sector at once.
  bool slowWay = sectorReader_ && sectorReader_->Owns(position_);
  while (done < size && !slowWay) {
    if (offsetBehind_) {
      if (::lseek(fd_, static_cast<off_t>(position_), SEEK_SET) < 0) return -1;
      offsetBehind_ = false;
    }
    const ssize_t got = ::read(fd_, into + done, size - done);
    if (got == 0) return static_cast<std::int64_t>(done);  // the end of the file
    if (got < 0) {
      if (errno == EINTR) continue;
      // Only medium errors turn to sector reads; any other failure ends with -1 and discards the
      // bytes done.
      if (!IsMediumError(errno)) return -1;
      slowWay = true;
      break;
    }
    done += static_cast<std::size_t>(got);
    position_ += static_cast<std::uint64_t>(got);
  }
  if (done == size) return static_cast<std::int64_t>(done);
  // Only what is left of this piece goes sector by sector: the next read is
  // a whole one again, unless it falls in or just after a skipped area.
  const std::int64_t rest = ReadBySector(into + done, size - done);
  return rest < 0 ? -1 : static_cast<std::int64_t>(done) + rest;
}

std::int64_t InputFile::ReadAt(std::uint64_t offset, std::uint8_t* into, std::size_t size) {
  if (!length_) return -1;
  const std::uint64_t length = *length_;
  // Clamps to the known length. With a length of 1000, offset 900 and size 200, this leaves 100;
  // an offset past the end leaves 0.
  size = static_cast<std::size_t>(std::min<std::uint64_t>(size, length - std::min(offset, length)));
  if (source_ != nullptr) {
    // What fails reads as zeros, as the scan's own reads do; the scan
    // reports the source's failures where it reads them in turn.
    UnreadableAreas ignored;
    ReadOrZeros(*source_, offset, into, size, ignored);
    return static_cast<std::int64_t>(size);
  }
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = ::pread(fd_, into + done, size - done, static_cast<off_t>(offset + done));
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    done += static_cast<std::size_t>(got);
  }
  return static_cast<std::int64_t>(done);
}

std::int64_t InputFile::ReadBySector(std::uint8_t* into, std::size_t size) {
  // Shares unreadable_, so the sector reader's failed stretches show in Unreadable().
  if (!sectorReader_) sectorReader_.emplace(fd_, length_.value_or(0), sectorSize_, unreadable_);
  const std::int64_t got = sectorReader_->Read(position_, into, size);
  if (got < 0) return -1;
  position_ += static_cast<std::uint64_t>(got);
  // The sector reader moves the descriptor on its own, so the next whole read must seek to
  // position_.
  offsetBehind_ = true;
  return got;
}

std::int64_t InputFile::ReadFromStream(std::uint8_t* into, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const std::int64_t got = stream_->Read(into + done, size - done);
    if (got < 0) return -1;
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
    position_ += static_cast<std::uint64_t>(got);
  }
  return static_cast<std::int64_t>(done);
}

std::int64_t InputFile::ReadFromSource(std::uint8_t* into, std::size_t size) {
  const std::uint64_t length = length_.value_or(0);
  // Clamped as in ReadAt, so reading at or past the source's end returns 0 and ends the scan.
  size =
      static_cast<std::size_t>(std::min<std::uint64_t>(size, length - std::min(position_, length)));
  ReadOrZeros(*source_, position_, into, size, unreadable_);
  position_ += size;
  return static_cast<std::int64_t>(size);
}

}  // namespace quillmoor
