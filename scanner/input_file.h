#pragma once

#include "sector_reader.h"
#include "unreadable_areas.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace quillmoor {

// The dropped file, opened for reading only, with 64-bit lengths and offsets.
class InputFile {
 public:
  InputFile() = default;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  // Opens `path` read-only; returns 0 or the errno of the failure.
  int Open(const std::string& path);
  std::uint64_t Length() const { return length_; }
  // The unit the medium reads in: 512 bytes, or a block device's own.
  std::uint32_t SectorSize() const { return sectorSize_; }
  // The file offset of the next byte ReadFully reads.
  std::uint64_t Position() const { return position_; }

  // Fills `size` bytes from the current position, stopping early only at the
  // end of the file. Sectors the medium cannot read come back as zeros and
  // are recorded in Unreadable(). Returns the bytes filled, or -1 on a read
  // error that is not the medium's.
  std::int64_t ReadFully(std::uint8_t* into, std::size_t size);

  UnreadableAreas& Unreadable() { return unreadable_; }

 private:
  // The slow way, from the current position, once the medium has failed.
  std::int64_t ReadBySector(std::uint8_t* into, std::size_t size);

  int fd_ = -1;
  std::uint64_t length_ = 0;
  std::uint32_t sectorSize_ = 512;
  std::uint64_t position_ = 0;
  bool offsetBehind_ = false;  // the descriptor's offset lags behind position_
  UnreadableAreas unreadable_;
  std::optional<SectorReader> sectorReader_;  // made at the first failure
};

}  // namespace quillmoor
