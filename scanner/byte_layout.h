#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quillmoor {

// How a disk's bytes can lie in a dump. Interfaces that carry one byte of each
// 16-bit word leave the data in every other byte of the disk; some 16-bit
// interfaces store each word's two bytes the other way round.
enum class Layout : std::uint8_t {
  Plain,    // the file as it is
  Even,     // the first byte of every two: file bytes 0, 2, 4, ...
  Odd,      // the second byte of every two: file bytes 1, 3, 5, ...
  Swapped,  // the bytes of every 16-bit word exchanged: file bytes 1, 0, 3, 2, ...
};

inline constexpr Layout AllLayouts[] = {Layout::Plain, Layout::Even, Layout::Odd, Layout::Swapped};

// "plain", "even", "odd", "swapped".
std::string_view LayoutName(Layout layout);
std::optional<Layout> LayoutNamed(std::string_view name);

// File bytes per byte of the layout's stream: 2 for even and odd, else 1.
inline constexpr std::size_t FileBytesPerStreamByte(Layout layout) {
  return layout == Layout::Even || layout == Layout::Odd ? 2 : 1;
}

// Where position `q` of the layout's stream lies in the file, as reports
// give it: the file offset of its byte, or for a swapped stream of its
// 16-bit word's pair (q itself, though the byte is q's partner). Also for
// positions before the stream's start, as an image cut short there has.
inline constexpr std::int64_t FileOffsetOf(Layout layout, std::int64_t q) {
  switch (layout) {
    case Layout::Even:
      return 2 * q;
    case Layout::Odd:
      return 2 * q + 1;
    case Layout::Swapped:
    case Layout::Plain:
      break;
  }
  return q;
}

// The file offset of the byte at position `q` of the layout's stream: for a
// swapped stream the other byte of its word.
inline constexpr std::int64_t FileByteOf(Layout layout, std::int64_t q) {
  return layout == Layout::Swapped ? q ^ 1 : FileOffsetOf(layout, q);
}

}  // namespace quillmoor
