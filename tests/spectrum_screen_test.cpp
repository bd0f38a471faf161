#include "spectrum_screen.h"

#include "test_support.h"
#include "trd_catalogue.h"
#include "trd_file.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>

#include <gtest/gtest.h>

namespace quillmoor {
namespace {

using testing::Bytes;

struct Rgb {
  std::uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};

void PrintTo(const Rgb& c, std::ostream* out) {
  *out << "rgb(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ")";
}

// The sixteen colours written out: normal 0-7, then bright 0-7.
constexpr std::array<Rgb, 16> Palette = {{
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0xD7},
    {0xD7, 0x00, 0x00},
    {0xD7, 0x00, 0xD7},
    {0x00, 0xD7, 0x00},
    {0x00, 0xD7, 0xD7},
    {0xD7, 0xD7, 0x00},
    {0xD7, 0xD7, 0xD7},
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0xFF},
    {0xFF, 0x00, 0x00},
    {0xFF, 0x00, 0xFF},
    {0x00, 0xFF, 0x00},
    {0x00, 0xFF, 0xFF},
    {0xFF, 0xFF, 0x00},
    {0xFF, 0xFF, 0xFF},
}};

// The bitmap byte of pixel (x, y) by the bits of its address: y7 y6, then
// y2 y1 y0 (the pixel line), then y5 y4 y3 (the character row), then x7-x3.
std::size_t BitmapAddress(int x, int y) {
  return static_cast<std::size_t>((y & 0xC0) << 5 | (y & 0x07) << 8 | (y & 0x38) << 2 | x >> 3);
}

// A decoding of its own, pixel by pixel, to hold the decoder's against.
Rgb ExpectedPixel(const std::uint8_t* screen, int x, int y) {
  const bool set = screen[BitmapAddress(x, y)] >> (7 - (x & 7)) & 1;
  const std::uint8_t attribute = screen[6144 + (y >> 3) * 32 + (x >> 3)];
  const int colour = set ? attribute & 7 : attribute >> 3 & 7;
  return Palette[(attribute & 0x40 ? 8 : 0) + colour];
}

Rgb PixelAt(const RgbImage& image, int x, int y) {
  const std::size_t at = (static_cast<std::size_t>(y) * 256 + x) * 3;
  return {image.rgb[at], image.rgb[at + 1], image.rgb[at + 2]};
}

// The first pixel where `image` and the decoding above differ, or "".
std::string FirstDifference(const RgbImage& image, const std::uint8_t* screen) {
  for (int y = 0; y < 192; ++y) {
    for (int x = 0; x < 256; ++x) {
      if (!(PixelAt(image, x, y) == ExpectedPixel(screen, x, y))) {
        return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")";
      }
    }
  }
  return "";
}

// Every pixel row its own pattern (its number in the first byte, so rows of
// different thirds, character rows or pixel lines never look alike), and
// every character cell its own attribute, flash and bright among them.
Bytes DistinctRowsScreen() {
  Bytes screen(6912);
  for (int y = 0; y < 192; ++y) {
    for (int column = 0; column < 32; ++column) {
      screen[BitmapAddress(column * 8, y)] =
          static_cast<std::uint8_t>(column == 0 ? y : (y * 7 + column * 13) ^ 0x5A);
    }
  }
  for (std::size_t cell = 0; cell < 768; ++cell) {
    screen[6144 + cell] = static_cast<std::uint8_t>(cell * 37 + cell / 32);
  }
  return screen;
}

TEST(SpectrumScreen, DrawsEveryThirdCharacterRowAndPixelLineWhereItBelongs) {
  const Bytes screen = DistinctRowsScreen();
  const auto image = DecodeScreen(screen);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 256);
  EXPECT_EQ(image->height, 192);
  ASSERT_EQ(image->rgb.size(), 256u * 192 * 3);
  EXPECT_EQ(FirstDifference(*image, screen.data()), "");
}

TEST(SpectrumScreen, EachAttributeBitHasItsMeaning) {
  struct Case {
    std::uint8_t attribute;
    Rgb ink, paper;
  };
  const Rgb black{0, 0, 0};
  const Case cases[] = {
      {0x00, black, black},
      {0x01, {0x00, 0x00, 0xD7}, black},               // ink bit 0: blue
      {0x02, {0xD7, 0x00, 0x00}, black},               // ink bit 1: red
      {0x04, {0x00, 0xD7, 0x00}, black},               // ink bit 2: green
      {0x08, black, {0x00, 0x00, 0xD7}},               // paper bit 3: blue
      {0x10, black, {0xD7, 0x00, 0x00}},               // paper bit 4: red
      {0x20, black, {0x00, 0xD7, 0x00}},               // paper bit 5: green
      {0x41, {0x00, 0x00, 0xFF}, black},               // bright: full level, and black stays black
      {0x78, black, {0xFF, 0xFF, 0xFF}},               // bright white paper
      {0x8A, {0xD7, 0x00, 0x00}, {0x00, 0x00, 0xD7}},  // flash: first phase, ink as ink
  };
  for (const Case& c : cases) {
    Bytes screen(6912, 0xF0);  // the left half of every cell ink, the right paper
    std::fill(screen.begin() + 6144, screen.end(), c.attribute);
    const auto image = DecodeScreen(screen);
    ASSERT_TRUE(image);
    SCOPED_TRACE(::testing::Message() << "attribute 0x" << std::hex << int(c.attribute));
    EXPECT_EQ(PixelAt(*image, 0, 0), c.ink);
    EXPECT_EQ(PixelAt(*image, 7, 191), c.paper);
  }
}

TEST(SpectrumScreen, ABitmapAloneIsBlackOnWhite) {
  const Bytes screen = DistinctRowsScreen();
  const Bytes bitmap(screen.begin(), screen.begin() + 6144);
  const auto image = DecodeScreen(bitmap);
  ASSERT_TRUE(image);
  const Rgb black{0, 0, 0}, white{0xD7, 0xD7, 0xD7};
  for (int y = 0; y < 192; ++y) {
    for (int x = 0; x < 256; ++x) {
      const bool set = bitmap[BitmapAddress(x, y)] >> (7 - (x & 7)) & 1;
      ASSERT_EQ(PixelAt(*image, x, y), set ? black : white) << x << ", " << y;
    }
  }
}

TEST(SpectrumScreen, FewerBytesThanABitmapDrawNothing) {
  EXPECT_FALSE(DecodeScreen(Bytes(6143)));
  EXPECT_FALSE(DecodeScreen({}));
}

TEST(SpectrumScreen, CodeFilesOfAScreensLengthCount) {
  struct Case {
    std::uint8_t type;
    std::uint16_t start, length;
    bool screen;
  };
  const Case cases[] = {
      {'C', 16384, 6912, true}, {'C', 32768, 6912, true},   // a loader's picture elsewhere
      {'C', 16384, 6913, true}, {'C', 16384, 6144, true},   // one byte more; bitmap alone
      {'C', 0, 6144, true},     {'C', 50200, 6144, false},  // sprites of a screen's size
      {'B', 6912, 6912, false}, {'C', 16384, 6911, false}, {'C', 16384, 16384, false},
  };
  for (const Case& c : cases) {
    CatalogueEntry entry;
    entry.type = c.type;
    entry.start = c.start;
    entry.length = c.length;
    EXPECT_EQ(IsScreenFile(entry), c.screen) << c.type << " " << c.start << " " << c.length;
  }
}

// A loading screen from a real disk, drawn and held against the decoding
// above: SCREEN1 on this disk is a detailed picture of many colours.
TEST(SpectrumScreen, ACorpusDisksScreenMatchesAnIndependentDecoding) {
  const std::filesystem::path corpus = testing::CorpusDir();
  if (corpus.empty()) GTEST_SKIP() << "the shared TRD corpus is not present; skipping";
  const Bytes image = testing::ReadFileBytes(corpus / "ip_mydisk05_117f.trd");
  const Catalogue catalogue = ReadCatalogue(image);
  const CatalogueEntry* found = nullptr;
  for (const CatalogueEntry& entry : catalogue.entries) {
    if (std::string(entry.name.begin(), entry.name.end()) == "SCREEN1 ") found = &entry;
  }
  ASSERT_TRUE(found);
  ASSERT_TRUE(IsScreenFile(*found));
  // Its bytes, found here from the entry's track and sector by hand.
  const std::size_t offset = (found->firstTrack * 16u + found->firstSector) * 256u;
  ASSERT_LE(offset + 6912, image.size());
  const std::uint8_t* screen = image.data() + offset;

  const TrdFile file = ReadTrdFile(image, *found);
  ASSERT_EQ(file.data.size(), 6912u);
  const auto drawn = DecodeScreen(file.data);
  ASSERT_TRUE(drawn);
  EXPECT_EQ(FirstDifference(*drawn, screen), "");
  std::set<std::uint32_t> colours;
  for (std::size_t i = 0; i < drawn->rgb.size(); i += 3) {
    colours.insert(drawn->rgb[i] << 16 | drawn->rgb[i + 1] << 8 | drawn->rgb[i + 2]);
  }
  EXPECT_GE(colours.size(), 4u) << "a picture, not a blank screen";
}

}  // namespace
}  // namespace quillmoor
