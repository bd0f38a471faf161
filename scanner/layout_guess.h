#pragma once

#include "byte_layout.h"

#include <cstdint>
#include <optional>
#include <span>

namespace quillmoor {

// Whether `bytes`, the start of a file, look like a dump of a disk that was
// written through an interface carrying one byte of each 16-bit word: in most
// 512-byte sectors that hold anything, one byte of every pair is the same
// throughout the sector (the interface's filler) while the other varies.
// Returns the layout that holds the data, Even or Odd, or nothing.
std::optional<Layout> GuessHalfLayout(std::span<const std::uint8_t> bytes);

// How much of a file GuessHalfLayout wants to see.
inline constexpr std::size_t HalfLayoutSample = 4 << 20;

}  // namespace quillmoor
