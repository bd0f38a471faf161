#pragma once

#include "unreadable_areas.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace quillmoor {

// True for the errors a failing medium gives (a sector that cannot be read),
// as opposed to errors in how the file is used.
bool IsMediumError(int errorNumber);

// Reads the slow way, once a read has failed on the medium: one sector at a
// time, zeros in place of each sector that fails, each recorded as unreadable.
// A run of failing sectors is not read sector by sector to its end: after
// FailingRunBeforeSkip bytes of them it skips ahead, in steps that double up to
// a cap, counting what it skips as unreadable and trying one sector after each
// skip, until a sector reads again. So a large bad area costs a few dozen
// failed reads, not one per sector.
//
// Sectors are read past the kernel's page cache (O_DIRECT) where the file
// allows it: through the cache a failing sector fails its whole page, and
// the good sectors beside it with it.
class SectorReader {
 public:
  static constexpr std::uint64_t FailingRunBeforeSkip = 64 * 1024;
  static constexpr std::uint64_t FirstSkip = 64 * 1024;

  // `length` is the file's length, 0 when unknown; `areas` receives what
  // cannot be read.
  SectorReader(int fd, std::uint64_t length, std::uint32_t sectorSize, UnreadableAreas& areas);
  ~SectorReader();
  SectorReader(const SectorReader&) = delete;
  SectorReader& operator=(const SectorReader&) = delete;

  // True when a read at `position` must come here: it lies in an area
  // skipped as unreadable, or just after one, where one sector is tried.
  bool Owns(std::uint64_t position) const { return position < skipEnd_ || afterSkip_; }

  // Fills `size` bytes from file offset `position`, stopping early only at
  // the end of the file. Returns the bytes filled (read or zero), or -1 on an
  // error that is not the medium's.
  std::int64_t Read(std::uint64_t position, std::uint8_t* into, std::size_t size);

 private:
  // Reads the sector that starts at `start` into sector_: the bytes read (0
  // at the end of the file), or minus the errno of the failure.
  std::int64_t ReadSector(std::uint64_t start);
  void Skip(std::uint64_t position);

  struct Free {
    void operator()(std::uint8_t* bytes) const { std::free(bytes); }
  };

  int fd_;
  int directFd_ = -1;                           // the same file opened for direct reads, or -1
  std::unique_ptr<std::uint8_t, Free> sector_;  // aligned as direct reads need
  std::uint64_t length_;
  std::uint32_t sectorSize_;
  std::uint64_t maxSkip_;
  UnreadableAreas& areas_;
  std::uint64_t failingRun_ = 0;  // consecutive unreadable bytes so far
  std::uint64_t skipStep_ = FirstSkip;
  std::uint64_t skipEnd_ = 0;  // bytes before this in a skipped area are zeros
  bool afterSkip_ = false;     // the next sector is the one tried after a skip
};

}  // namespace quillmoor
