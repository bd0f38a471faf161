/*
 * Tests the PNG encoder by reading its output back with libpng's own simplified reader and
 * comparing the size, whether a palette was used, and every pixel. A Spectrum screen, with few
 * colours, must come back stored with a palette. Six hundred distinct colours must come back as
 * plain RGB. Pixel buffers whose length does not match the size give no PNG.
 */
#include "png_image.h"

#include "spectrum_screen.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>
#include <png.h>

namespace quillmoor::cli {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A PNG read back with libpng's reader: its size, whether it was stored
// with a palette, and its pixels as 8-bit RGB.
struct Decoded {
  bool ok = false;
  png_uint_32 width = 0, height = 0;
  bool palette = false;
  Bytes rgb;
};

Decoded ReadPng(const Bytes& png) {
  Decoded decoded;
  png_image image;
  // libpng's simplified API expects the structure zeroed apart from its version.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return decoded;
  decoded.width = image.width;
  decoded.height = image.height;
  decoded.palette = image.format & PNG_FORMAT_FLAG_COLORMAP;
  // Asking for RGB makes libpng expand a palette, so pixels compare directly with the encoder's
  // input.
  image.format = PNG_FORMAT_RGB;
  decoded.rgb.resize(PNG_IMAGE_SIZE(image));
  // A row stride of 0 lets libpng derive it from width and format.
  decoded.ok = png_image_finish_read(&image, nullptr, decoded.rgb.data(), 0, nullptr);
  return decoded;
}

// A screen of many of the Spectrum's colours, a pair to each cell.
RgbImage SpectrumPicture() {
  // 6144 bitmap bytes followed by 768 attribute bytes, one per 8x8 cell of 32x24.
  Bytes screen(6912);
  for (std::size_t i = 0; i < 6144; ++i) screen[i] = static_cast<std::uint8_t>(i * 29 + i / 256);
  for (std::size_t cell = 0; cell < 768; ++cell) {
    screen[6144 + cell] = static_cast<std::uint8_t>(cell * 11 + cell / 32);
  }
  // Assumes DecodeScreen accepts a buffer of exactly this length.
  return *DecodeScreen(screen);
}

TEST(PngImage, AScreenRoundTripsThroughLibpngsReader) {
  const RgbImage picture = SpectrumPicture();
  const auto png = EncodePng(picture.width, picture.height, picture.rgb);
  ASSERT_TRUE(png);
  const Decoded decoded = ReadPng(*png);
  ASSERT_TRUE(decoded.ok);
  EXPECT_EQ(decoded.width, 256u);
  EXPECT_EQ(decoded.height, 192u);
  EXPECT_TRUE(decoded.palette) << "a Spectrum screen's colours fit a palette";
  EXPECT_TRUE(decoded.rgb == picture.rgb);
}

TEST(PngImage, MoreThan256ColoursAreStoredAsRgb) {
  // 300 x 2 pixels, each of its own colour.
  Bytes rgb;
  // The low and high bytes of i make every pixel distinct, more than a 256-entry palette holds.
  for (int i = 0; i < 600; ++i) {
    rgb.insert(rgb.end(), {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8),
                           static_cast<std::uint8_t>(i * 7)});
  }
  const auto png = EncodePng(300, 2, rgb);
  ASSERT_TRUE(png);
  const Decoded decoded = ReadPng(*png);
  ASSERT_TRUE(decoded.ok);
  EXPECT_EQ(decoded.width, 300u);
  EXPECT_EQ(decoded.height, 2u);
  EXPECT_FALSE(decoded.palette);
  EXPECT_TRUE(decoded.rgb == rgb);
}

TEST(PngImage, PixelsThatDoNotFitTheSizeGiveNothing) {
  const Bytes rgb(12);
  EXPECT_FALSE(EncodePng(2, 3, rgb));  // 18 bytes wanted
  EXPECT_FALSE(EncodePng(0, 4, {}));
  EXPECT_FALSE(EncodePng(-2, -2, rgb));
  // 3 x 1 x 3 is 9 bytes, so too many bytes fail as well.
  EXPECT_FALSE(EncodePng(3, 1, Bytes(10)));
  // 2 x 2 x 3 is exactly 12 bytes.
  EXPECT_TRUE(EncodePng(2, 2, rgb));
}

}  // namespace
}  // namespace quillmoor::cli
