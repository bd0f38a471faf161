#include "byte_layout.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quillmoor {
namespace {

constexpr std::string_view Names[] = {"plain", "even", "odd", "swapped"};

// Byte `pick` (0 or 1) of every pair.
void TakeEveryOther(const std::uint8_t* from, std::size_t count, std::uint8_t* to, int pick) {
  std::size_t i = 0;
#if defined(__SSE2__)
  // 32 file bytes give 16 stream bytes: each 16-bit lane keeps the wanted
  // byte in its low half, and a saturating pack joins two registers' lanes.
  const __m128i low = _mm_set1_epi16(0x00FF);
  for (; i + 32 <= count; i += 32) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i + 16));
    if (pick == 0) {
      a = _mm_and_si128(a, low);
      b = _mm_and_si128(b, low);
    } else {
      a = _mm_srli_epi16(a, 8);
      b = _mm_srli_epi16(b, 8);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i / 2), _mm_packus_epi16(a, b));
  }
#endif
  for (; i < count; i += 2) to[i / 2] = from[i + static_cast<std::size_t>(pick)];
}

void SwapPairs(const std::uint8_t* from, std::size_t count, std::uint8_t* to) {
  std::size_t i = 0;
#if defined(__SSE2__)
  for (; i + 16 <= count; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i),
                     _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8)));
  }
#endif
  for (; i < count; i += 2) {
    to[i] = from[i + 1];
    to[i + 1] = from[i];
  }
}

}  // namespace

std::string_view LayoutName(Layout layout) {
  return Names[static_cast<std::size_t>(layout)];
}

std::optional<Layout> LayoutNamed(std::string_view name) {
  for (const Layout layout : AllLayouts) {
    if (LayoutName(layout) == name) return layout;
  }
  return std::nullopt;
}

void TakeLayoutBytes(Layout layout, const std::uint8_t* from, std::size_t count, std::uint8_t* to) {
  switch (layout) {
    case Layout::Plain:
      std::memcpy(to, from, count);
      return;
    case Layout::Even:
      TakeEveryOther(from, count, to, 0);
      return;
    case Layout::Odd:
      TakeEveryOther(from, count, to, 1);
      return;
    case Layout::Swapped:
      SwapPairs(from, count, to);
      return;
  }
}

}  // namespace quillmoor
