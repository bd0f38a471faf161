#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quillmoor::cli {

// A PNG file, in memory, of `width` x `height` pixels given as red, green and
// blue bytes row after row from the top, ready to be inlined as a data: URL.
// A picture of 256 colours or fewer (every Spectrum screen) is stored with a
// palette, a third of the bytes before compression; any other as 8-bit RGB.
// Nothing when the sizes do not match the pixels or the encoder fails.
std::optional<std::vector<std::uint8_t>> EncodePng(int width, int height,
                                                   std::span<const std::uint8_t> rgb);

}  // namespace quillmoor::cli
