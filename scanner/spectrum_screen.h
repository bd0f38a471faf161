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

// Whether a catalogue entry holds a Spectrum screen: a code file ('C') of
// 6,912 bytes, bitmap and attributes, saved from anywhere (SCREEN$ saves
// from 16384; many loaders keep their picture elsewhere until they show it);
// or a code file of 6,144 bytes saved from 16384, the bitmap alone. A 6,144-
// byte file from another address is as often sprites or a font as a picture,
// so it does not count.
bool IsScreenFile(const CatalogueEntry& entry);

// The 256 x 192 picture that `bytes` holds in the machine's display layout:
// with 6,912 bytes or more, bitmap and attributes (flash in its first phase,
// ink as ink); with 6,144 to 6,911, the bitmap alone, black on white.
// Nothing for fewer than 6,144 bytes.
std::optional<RgbImage> DecodeScreen(std::span<const std::uint8_t> bytes);

}  // namespace quillmoor
