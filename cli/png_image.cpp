#include "png_image.h"

#include <cstring>
#include <unordered_map>

#include <png.h>

namespace quillmoor::cli {
namespace {

constexpr std::size_t MaxPaletteColours = 256;

// The picture as palette indices and the palette itself (three bytes a
// colour), or nothing when it holds more than 256 colours.
struct Indexed {
  std::vector<std::uint8_t> indices;
  std::vector<std::uint8_t> palette;
};

std::optional<Indexed> ToPalette(std::span<const std::uint8_t> rgb) {
  Indexed indexed;
  indexed.indices.reserve(rgb.size() / 3);
  std::unordered_map<std::uint32_t, std::uint8_t> index;
  for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
    const std::uint32_t colour = rgb[i] << 16 | rgb[i + 1] << 8 | rgb[i + 2];
    auto found = index.find(colour);
    if (found == index.end()) {
      if (index.size() == MaxPaletteColours) return std::nullopt;
      found = index.emplace(colour, static_cast<std::uint8_t>(index.size())).first;
      indexed.palette.insert(indexed.palette.end(), rgb.begin() + static_cast<std::ptrdiff_t>(i),
                             rgb.begin() + static_cast<std::ptrdiff_t>(i + 3));
    }
    indexed.indices.push_back(found->second);
  }
  return indexed;
}

// Runs libpng's writer into memory: a first guess at the size, and once
// more at the size it asks for when the guess was short.
std::optional<std::vector<std::uint8_t>> Write(png_image& image, const void* pixels,
                                               const void* colormap, std::size_t guess) {
  std::vector<std::uint8_t> png(guess);
  for (int attempt = 0; attempt < 2; ++attempt) {
    png_alloc_size_t size = png.size();
    if (png_image_write_to_memory(&image, png.data(), &size, 0, pixels, 0, colormap)) {
      png.resize(size);
      return png;
    }
    if (size <= png.size()) break;  // an error, not a short buffer
    png.resize(size);
  }
  png_image_free(&image);
  return std::nullopt;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> EncodePng(int width, int height,
                                                   std::span<const std::uint8_t> rgb) {
  if (width <= 0 || height <= 0) return std::nullopt;
  const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  if (rgb.size() / 3 != pixels || rgb.size() % 3 != 0) return std::nullopt;

  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  // Room for a picture that compresses to a quarter, and headers.
  const std::size_t guess = rgb.size() / 4 + 1024;
  if (const std::optional<Indexed> indexed = ToPalette(rgb)) {
    image.format = PNG_FORMAT_RGB_COLORMAP;
    image.colormap_entries = static_cast<png_uint_32>(indexed->palette.size() / 3);
    return Write(image, indexed->indices.data(), indexed->palette.data(), guess);
  }
  image.format = PNG_FORMAT_RGB;
  return Write(image, rgb.data(), nullptr, guess);
}

}  // namespace quillmoor::cli
