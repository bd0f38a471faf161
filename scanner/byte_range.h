#pragma once

#include <cstdint>
#include <span>

namespace quillmoor {

// A stretch of a file as absolute offsets: [start, end), end exclusive.
struct ByteRange {
  std::uint64_t start = 0;
  std::uint64_t end = 0;

  friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

// How many sectors of `sectorSize` bytes, counted from the file's first byte,
// the ranges touch. The ranges are sorted and do not overlap.
std::uint64_t SectorsTouched(std::span<const ByteRange> ranges, std::uint32_t sectorSize);

}  // namespace quillmoor
