#include "spectrum_screen.h"

namespace quillmoor {
namespace {

constexpr std::uint8_t CodeFileType = 'C';

// Colour numbers 0-7 are black, blue, red, magenta, green, cyan, yellow and
// white: bit 0 drives blue, bit 1 red, bit 2 green.
constexpr std::uint8_t NormalLevel = 0xD7;
constexpr std::uint8_t BrightLevel = 0xFF;

struct Rgb {
  std::uint8_t r, g, b;
};

constexpr Rgb Colour(int number, bool bright) {
  const std::uint8_t level = bright ? BrightLevel : NormalLevel;
  return {static_cast<std::uint8_t>(number & 2 ? level : 0),
          static_cast<std::uint8_t>(number & 4 ? level : 0),
          static_cast<std::uint8_t>(number & 1 ? level : 0)};
}

constexpr Rgb Black = Colour(0, false);
constexpr Rgb White = Colour(7, false);

// Where pixel row y's bytes start in the bitmap: the screen is three thirds
// of 64 rows; within a third, the eight pixel lines of all eight character
// rows are stored line by line.
constexpr std::size_t RowOffset(int y) {
  const int third = y / 64;
  const int charRow = (y / 8) % 8;
  const int pixelLine = y % 8;
  return static_cast<std::size_t>(third * 2048 + pixelLine * 256 + charRow * 32);
}

void Put(std::vector<std::uint8_t>& rgb, std::size_t pixel, Rgb colour) {
  rgb[pixel * 3] = colour.r;
  rgb[pixel * 3 + 1] = colour.g;
  rgb[pixel * 3 + 2] = colour.b;
}

}  // namespace

bool IsScreenFile(const CatalogueEntry& entry) {
  if (entry.type != CodeFileType) return false;
  if (entry.length == ScreenBytes || entry.length == ScreenWithBorderBytes) return true;
  return entry.length == ScreenBitmapBytes && (entry.start == ScreenAddress || entry.start == 0);
}

std::optional<RgbImage> DecodeScreen(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < ScreenBitmapBytes) return std::nullopt;
  const bool withAttributes = bytes.size() >= ScreenBytes;
  RgbImage image{ScreenWidth, ScreenHeight,
                 std::vector<std::uint8_t>(std::size_t{ScreenWidth} * ScreenHeight * 3)};
  for (int y = 0; y < ScreenHeight; ++y) {
    const std::uint8_t* row = bytes.data() + RowOffset(y);
    for (int column = 0; column < ScreenWidth / 8; ++column) {
      Rgb ink = Black;
      Rgb paper = White;
      if (withAttributes) {
        // Bits 0-2 ink, 3-5 paper, 6 bright; bit 7 (flash) only swaps the
        // two in the second phase, and the first is shown.
        const std::uint8_t attribute = bytes[ScreenBitmapBytes + (y / 8) * 32 + column];
        const bool bright = attribute & 0x40;
        ink = Colour(attribute & 7, bright);
        paper = Colour((attribute >> 3) & 7, bright);
      }
      const std::uint8_t pattern = row[column];
      for (int bit = 0; bit < 8; ++bit) {
        const bool set = pattern & (0x80 >> bit);
        Put(image.rgb, static_cast<std::size_t>(y) * ScreenWidth + column * 8 + bit,
            set ? ink : paper);
      }
    }
  }
  return image;
}

}  // namespace quillmoor
