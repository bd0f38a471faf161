#pragma once

#include "trd_catalogue.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quillmoor {

// Pixels, three bytes each (red, green, blue), row after row from the top.
struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
};

inline constexpr int ScreenWidth = 256;
inline constexpr int ScreenHeight = 192;
inline constexpr std::size_t ScreenBitmapBytes = 6'144;
inline constexpr std::size_t ScreenAttributeBytes = 768;
inline constexpr std::size_t ScreenBytes = ScreenBitmapBytes + ScreenAttributeBytes;  // 6,912
inline constexpr std::uint16_t ScreenAddress = 16'384;
// A screen saved with one byte more, as real disks hold some.
inline constexpr std::size_t ScreenWithBorderBytes = ScreenBytes + 1;

// Whether a catalogue entry holds a Spectrum screen. A code file ('C') of
// 6,912 bytes, bitmap and attributes, from any address: SCREEN$ saves from
// 16384, and many loaders keep their picture elsewhere until they show it.
// One of 6,913 bytes too: a screen saved with one byte more, as real disks
// hold some. A code file of 6,144 bytes, the bitmap alone, only from 16384
// or 0 (no address given): from other addresses such files are as often
// sprites or fonts as pictures.
bool IsScreenFile(const CatalogueEntry& entry);

// The 256 x 192 picture that `bytes` holds in the machine's display layout:
// with 6,912 bytes or more, bitmap and attributes (flash in its first phase,
// ink as ink); with 6,144 to 6,911, the bitmap alone, black on white.
// Nothing for fewer than 6,144 bytes.
std::optional<RgbImage> DecodeScreen(std::span<const std::uint8_t> bytes);

}  // namespace quillmoor
