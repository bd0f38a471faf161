#include "sector_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace quillmoor {
namespace {

// The largest skip: a hundredth of the file, as GNU ddrescue does, between
// the first step and 1 GiB. Without a known length the step stays at its
// first size, so that a skip never runs far past the end.
std::uint64_t MaxSkip(std::uint64_t length, std::uint32_t sectorSize) {
  if (length == 0) return SectorReader::FirstSkip;
  const std::uint64_t hundredth = length / 100 / sectorSize * sectorSize;
  return std::clamp<std::uint64_t>(hundredth, SectorReader::FirstSkip, 1ULL << 30);
}

// Direct reads want their buffer aligned to the medium's block, at most a page
// on the disks this reads.
constexpr std::size_t DirectAlignment = 4096;

std::uint8_t* AlignedSector(std::uint32_t sectorSize) {
  const std::size_t size = (sectorSize + DirectAlignment - 1) / DirectAlignment * DirectAlignment;
  return static_cast<std::uint8_t*>(std::aligned_alloc(DirectAlignment, size));
}

}  // namespace

bool IsMediumError(int errorNumber) {
  switch (errorNumber) {
    case EIO:
    case ENODATA:
    case EBADMSG:
    case EREMOTEIO:
    case ETIMEDOUT:
      return true;
    default:
      return false;
  }
}

SectorReader::SectorReader(int fd, std::uint64_t length, std::uint32_t sectorSize,
                           UnreadableAreas& areas)
    : fd_(fd),
      length_(length),
      sectorSize_(sectorSize),
      maxSkip_(MaxSkip(length, sectorSize)),
      areas_(areas) {
  sector_.reset(AlignedSector(sectorSize));
  // Opened anew, so that the fast reads of `fd` keep the page cache. Where
  // the file cannot be read directly, sectors go through the cache.
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (sector_) directFd_ = ::open(self.c_str(), O_RDONLY | O_DIRECT | O_CLOEXEC);
}

SectorReader::~SectorReader() {
  if (directFd_ >= 0) ::close(directFd_);
}

std::int64_t SectorReader::ReadSector(std::uint64_t start) {
  if (!sector_) return -ENOMEM;
  for (;;) {
    const bool direct = directFd_ >= 0;
    const ssize_t got =
        direct ? ::pread(directFd_, sector_.get(), sectorSize_, static_cast<off_t>(start))
               : ::pread(fd_, sector_.get(), sectorSize_, static_cast<off_t>(start));
    if (got >= 0) return got;
    const int error = errno;
    if (error == EINTR) continue;
    if (error == EINVAL && direct) {
      // The file system, or the medium's block size, refuses direct reads of
      // this size: read through the cache from now on.
      ::close(directFd_);
      directFd_ = -1;
      continue;
    }
    return -error;
  }
}

std::int64_t SectorReader::Read(std::uint64_t position, std::uint8_t* into, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const std::uint64_t at = position + done;
    if (length_ != 0 && at >= length_) break;
    std::size_t want = size - done;
    if (length_ != 0) want = static_cast<std::size_t>(std::min<std::uint64_t>(want, length_ - at));
    if (at < skipEnd_) {
      // Recorded as unreadable when the skip was decided.
      const auto zeros = static_cast<std::size_t>(std::min<std::uint64_t>(want, skipEnd_ - at));
      std::memset(into + done, 0, zeros);
      done += zeros;
      continue;
    }
    // One sector, or the part of one up to the next sector boundary.
    const std::uint64_t sectorStart = at - at % sectorSize_;
    want = static_cast<std::size_t>(std::min<std::uint64_t>(want, sectorStart + sectorSize_ - at));
    const std::int64_t got = ReadSector(sectorStart);
    if (got >= 0) {
      const std::uint64_t readTo = sectorStart + static_cast<std::uint64_t>(got);
      if (readTo <= at) break;  // the end of the file
      const auto fresh = static_cast<std::size_t>(std::min<std::uint64_t>(want, readTo - at));
      std::memcpy(into + done, sector_.get() + (at - sectorStart), fresh);
      done += fresh;
      failingRun_ = 0;
      skipStep_ = FirstSkip;
      afterSkip_ = false;
      continue;
    }
    if (!IsMediumError(static_cast<int>(-got))) return -1;
    std::memset(into + done, 0, want);
    areas_.Add({at, at + want});
    done += want;
    failingRun_ += want;
    if (afterSkip_ || failingRun_ >= FailingRunBeforeSkip) Skip(at + want);
  }
  return static_cast<std::int64_t>(done);
}

void SectorReader::Skip(std::uint64_t position) {
  skipEnd_ = position + skipStep_;
  if (length_ != 0) skipEnd_ = std::min(skipEnd_, length_);
  areas_.Add({position, skipEnd_});
  skipStep_ = std::min(skipStep_ * 2, maxSkip_);
  failingRun_ = 0;
  afterSkip_ = true;
}

}  // namespace quillmoor
