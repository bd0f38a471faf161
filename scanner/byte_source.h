#pragma once

#include "unreadable_areas.h"

#include <cstddef>
#include <cstdint>

namespace quillmoor {

// Bytes that can be read at any offset: the disk held in a container file (an
// EnCase image, a virtual-machine disk, a split raw image), read through
// whatever understands the container. The scanner reads a plain file or a
// device itself; anything else comes to it as one of these.
class ByteSource {
 public:
  virtual ~ByteSource() = default;

  // The number of bytes the source holds.
  virtual std::uint64_t Length() const = 0;
  // The unit reads fail in: an unreadable stretch is retried in these.
  virtual std::uint32_t SectorSize() const { return 512; }
  // Reads up to `size` bytes from `offset`: the count read (less only at the
  // end of the source), or -1 when the bytes cannot be read.
  virtual std::int64_t ReadAt(std::uint64_t offset, std::uint8_t* into, std::size_t size) = 0;
};

// Fills `size` bytes from `offset` of `source`. A stretch it cannot read is
// read again sector by sector: each sector that fails reads as zeros and is
// added to `unreadable`. Bytes past the source's end read as zeros and are
// not unreadable.
void ReadOrZeros(ByteSource& source, std::uint64_t offset, std::uint8_t* into, std::size_t size,
                 UnreadableAreas& unreadable);

}  // namespace quillmoor
