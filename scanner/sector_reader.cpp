#include "sector_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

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
    want = static_cast<std::size_t>(std::min<std::uint64_t>(want, sectorSize_ - at % sectorSize_));
    const ssize_t got = ::pread(fd_, into + done, want, static_cast<off_t>(at));
    if (got == 0) break;
    if (got > 0) {
      done += static_cast<std::size_t>(got);
      failingRun_ = 0;
      skipStep_ = FirstSkip;
      afterSkip_ = false;
      continue;
    }
    if (errno == EINTR) continue;
    if (!IsMediumError(errno)) return -1;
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
