#include "layout_guess.h"

namespace quillmoor {
namespace {

constexpr std::size_t SectorSize = 512;
// Fewer sectors with data than this say nothing either way.
constexpr int FewestTelling = 8;

// True when byte `pick` (0 or 1) of every pair in the sector is the same.
bool HalfIsConstant(const std::uint8_t* sector, std::size_t pick) {
  for (std::size_t i = pick + 2; i < SectorSize; i += 2) {
    if (sector[i] != sector[pick]) return false;
  }
  return true;
}

}  // namespace

std::optional<Layout> GuessHalfLayout(std::span<const std::uint8_t> bytes) {
  int even = 0;   // sectors whose data lie in the even bytes
  int odd = 0;    // ... in the odd bytes
  int plain = 0;  // sectors whose bytes vary in both halves
  for (std::size_t at = 0; at + SectorSize <= bytes.size(); at += SectorSize) {
    const bool evenSame = HalfIsConstant(bytes.data() + at, 0);
    const bool oddSame = HalfIsConstant(bytes.data() + at, 1);
    if (evenSame && oddSame) continue;  // blank, or filled with one pattern
    if (oddSame) {
      ++even;
    } else if (evenSame) {
      ++odd;
    } else {
      ++plain;
    }
  }
  const int telling = even + odd + plain;
  if (telling < FewestTelling) return std::nullopt;
  if (2 * even > telling) return Layout::Even;
  if (2 * odd > telling) return Layout::Odd;
  return std::nullopt;
}

}  // namespace quillmoor
