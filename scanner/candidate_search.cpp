#include "candidate_search.h"

#include <bit>
#include <cstring>
#include <optional>

#if defined(__x86_64__)
// SSE2 is part of every x86-64 processor; AVX2 is chosen at run time.
#include <immintrin.h>
#define QUILLMOOR_X86 1
#endif

namespace quillmoor {
namespace {

constexpr std::uint8_t DiskTypeByte = 22;
constexpr std::uint8_t IdByte = 16;
// The any-type search takes the disk types 22 to 25: 22 + 0 .. 22 + 3.
constexpr std::uint8_t LastTypeAbove = 3;

bool IsAnyDiskType(std::uint8_t byte) {
  return static_cast<std::uint8_t>(byte - DiskTypeByte) <= LastTypeAbove;
}

std::size_t FindPortable(const std::uint8_t* bytes, std::size_t from, std::size_t to,
                         std::size_t distance) {
  std::size_t p = from;
  while (p < to) {
    const void* hit = std::memchr(bytes + p, DiskTypeByte, to - p);
    if (hit == nullptr) return to;
    p = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - bytes);
    if (bytes[p + distance] == IdByte) return p;
    ++p;
  }
  return to;
}

// Four disk types share no single byte to look for, so this one looks for the
// identifier and checks the type four bytes before it.
std::size_t FindAnyTypePortable(const std::uint8_t* bytes, std::size_t from, std::size_t to,
                                std::size_t distance) {
  std::size_t p = from;
  while (p < to) {
    const void* hit = std::memchr(bytes + p + distance, IdByte, to - p);
    if (hit == nullptr) return to;
    p = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - bytes) - distance;
    if (IsAnyDiskType(bytes[p])) return p;
    ++p;
  }
  return to;
}

constexpr std::uint8_t SclFirst[SclCandidateBytes] = {'S', 'I', 'N', 'C'};

std::size_t FindSclPortable(const std::uint8_t* bytes, std::size_t from, std::size_t to) {
  std::size_t p = from;
  while (p < to) {
    const void* hit = std::memchr(bytes + p, SclFirst[0], to - p);
    if (hit == nullptr) return to;
    p = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - bytes);
    if (std::memcmp(bytes + p, SclFirst, SclCandidateBytes) == 0) return p;
    ++p;
  }
  return to;
}

constexpr std::uint8_t ZipFirst[HeaderCandidateBytes] = {'P', 'K', 3, 4};
constexpr std::uint8_t GzipFirst[3] = {0x1f, 0x8b, 8};

bool HeaderStartsAt(const std::uint8_t* at) {
  return std::memcmp(at, SclFirst, sizeof SclFirst) == 0 ||
         std::memcmp(at, ZipFirst, sizeof ZipFirst) == 0 ||
         std::memcmp(at, GzipFirst, sizeof GzipFirst) == 0;
}

std::size_t FindHeaderPortable(const std::uint8_t* bytes, std::size_t from, std::size_t to) {
  for (std::size_t p = from; p < to; ++p) {
    if (HeaderStartsAt(bytes + p)) return p;
  }
  return to;
}

// A disk candidate (type 22, identifier four bytes on) or a header.
bool DiskOrHeaderAt(const std::uint8_t* at) {
  return (at[0] == DiskTypeByte && at[CandidateIdDistance] == IdByte) || HeaderStartsAt(at);
}

std::size_t FindDiskOrHeaderPortable(const std::uint8_t* bytes, std::size_t from, std::size_t to) {
  for (std::size_t p = from; p < to; ++p) {
    if (DiskOrHeaderAt(bytes + p)) return p;
  }
  return to;
}

template <bool AnyType>
std::size_t FindPortableOf(const std::uint8_t* bytes, std::size_t from, std::size_t to,
                           std::size_t distance) {
  if constexpr (AnyType) {
    return FindAnyTypePortable(bytes, from, to, distance);
  } else {
    return FindPortable(bytes, from, to, distance);
  }
}

#ifdef QUILLMOOR_X86

// 0xFF where `here` holds a wanted disk type: equal to `type` (22), or with
// AnyType, 22 to 25, that is `here - type` at most 3 as an unsigned byte.
template <bool AnyType>
inline __m128i TypeMask(__m128i here, __m128i type) {
  if constexpr (AnyType) {
    const __m128i above = _mm_sub_epi8(here, type);
    return _mm_cmpeq_epi8(_mm_min_epu8(above, _mm_set1_epi8(LastTypeAbove)), above);
  } else {
    return _mm_cmpeq_epi8(here, type);
  }
}

template <bool AnyType>
__attribute__((target("avx2"))) inline __m256i TypeMask256(__m256i here, __m256i type) {
  if constexpr (AnyType) {
    const __m256i above = _mm256_sub_epi8(here, type);
    return _mm256_cmpeq_epi8(_mm256_min_epu8(above, _mm256_set1_epi8(LastTypeAbove)), above);
  } else {
    return _mm256_cmpeq_epi8(here, type);
  }
}

// The hits of four 16-byte compare results as one 64-bit mask, a bit per
// position; 0 at once where none of them holds a hit, as nearly all do.
inline std::uint64_t Mask64(__m128i m0, __m128i m1, __m128i m2, __m128i m3) {
  const __m128i any = _mm_or_si128(_mm_or_si128(m0, m1), _mm_or_si128(m2, m3));
  if (_mm_movemask_epi8(any) == 0) return 0;
  return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(m0))) |
         static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(m1))) << 16 |
         static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(m2))) << 32 |
         static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(m3))) << 48;
}

// The pair test on the 16 positions from `at`: a mask with 0xFF where both
// bytes are there.
template <bool AnyType>
inline __m128i PairsAt(const std::uint8_t* at, std::size_t distance, __m128i type, __m128i id) {
  const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  const __m128i ahead = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + distance));
  return _mm_and_si128(TypeMask<AnyType>(here, type), _mm_cmpeq_epi8(ahead, id));
}

template <bool AnyType>
std::size_t FindSse2(const std::uint8_t* bytes, std::size_t from, std::size_t to,
                     std::size_t distance) {
  const __m128i type = _mm_set1_epi8(static_cast<char>(DiskTypeByte));
  const __m128i id = _mm_set1_epi8(static_cast<char>(IdByte));
  std::size_t p = from;
  // Four vectors a round with one branch: on nearly all data there is no hit,
  // and a branch per 16 bytes would cost as much as the compares.
  for (; p + 64 <= to; p += 64) {
    const __m128i m0 = PairsAt<AnyType>(bytes + p, distance, type, id);
    const __m128i m1 = PairsAt<AnyType>(bytes + p + 16, distance, type, id);
    const __m128i m2 = PairsAt<AnyType>(bytes + p + 32, distance, type, id);
    const __m128i m3 = PairsAt<AnyType>(bytes + p + 48, distance, type, id);
    const std::uint64_t mask = Mask64(m0, m1, m2, m3);
    if (mask == 0) continue;
    return p + static_cast<std::size_t>(std::countr_zero(mask));
  }
  for (; p + 16 <= to; p += 16) {
    const auto mask =
        static_cast<unsigned>(_mm_movemask_epi8(PairsAt<AnyType>(bytes + p, distance, type, id)));
    if (mask != 0) return p + static_cast<std::size_t>(std::countr_zero(mask));
  }
  return FindPortableOf<AnyType>(bytes, p, to, distance);
}

template <bool AnyType>
__attribute__((target("avx2"))) std::size_t FindAvx2(const std::uint8_t* bytes, std::size_t from,
                                                     std::size_t to, std::size_t distance) {
  const __m256i type = _mm256_set1_epi8(static_cast<char>(DiskTypeByte));
  const __m256i id = _mm256_set1_epi8(static_cast<char>(IdByte));
  std::size_t p = from;
  // Two vectors a round: on random data a hit is rare, so the loop is bound by
  // loads and compares, and fewer branches help.
  for (; p + 64 <= to; p += 64) {
    const auto* at = reinterpret_cast<const __m256i*>(bytes + p);
    const auto* ahead = reinterpret_cast<const __m256i*>(bytes + p + distance);
    const __m256i lo = _mm256_and_si256(TypeMask256<AnyType>(_mm256_loadu_si256(at), type),
                                        _mm256_cmpeq_epi8(_mm256_loadu_si256(ahead), id));
    const __m256i hi = _mm256_and_si256(TypeMask256<AnyType>(_mm256_loadu_si256(at + 1), type),
                                        _mm256_cmpeq_epi8(_mm256_loadu_si256(ahead + 1), id));
    if (_mm256_testz_si256(_mm256_or_si256(lo, hi), _mm256_or_si256(lo, hi))) continue;
    const auto low = static_cast<std::uint32_t>(_mm256_movemask_epi8(lo));
    if (low != 0) return p + static_cast<std::size_t>(std::countr_zero(low));
    const auto high = static_cast<std::uint32_t>(_mm256_movemask_epi8(hi));
    return p + 32 + static_cast<std::size_t>(std::countr_zero(high));
  }
  return FindSse2<AnyType>(bytes, p, to, distance);
}

// The searches for archives' headers share one form: vectors say where a
// match may start (its first byte and one more), and an exact test says where
// one does, which is needed only where the vectors agree. `Vector` tests 16
// positions, `Vector256` 32, `Exact` one.
template <bool (*Exact)(const std::uint8_t*)>
std::optional<std::size_t> FirstExact(const std::uint8_t* bytes, std::size_t p,
                                      std::uint64_t mask) {
  for (; mask != 0; mask &= mask - 1) {
    const std::size_t q = p + static_cast<std::size_t>(std::countr_zero(mask));
    if (Exact(bytes + q)) return q;
  }
  return std::nullopt;
}

template <__m128i (*Vector)(const std::uint8_t*), bool (*Exact)(const std::uint8_t*)>
std::size_t FindExactSse2(const std::uint8_t* bytes, std::size_t from, std::size_t to) {
  std::size_t p = from;
  // Four vectors a round with one branch, as for the disk pair.
  for (; p + 64 <= to; p += 64) {
    const std::uint64_t mask = Mask64(Vector(bytes + p), Vector(bytes + p + 16),
                                      Vector(bytes + p + 32), Vector(bytes + p + 48));
    if (mask == 0) continue;
    if (const auto q = FirstExact<Exact>(bytes, p, mask)) return *q;
  }
  for (; p < to; ++p) {
    if (Exact(bytes + p)) return p;
  }
  return to;
}

template <__m256i (*Vector256)(const std::uint8_t*), __m128i (*Vector)(const std::uint8_t*),
          bool (*Exact)(const std::uint8_t*)>
__attribute__((target("avx2"))) std::size_t FindExactAvx2(const std::uint8_t* bytes,
                                                          std::size_t from, std::size_t to) {
  std::size_t p = from;
  for (; p + 64 <= to; p += 64) {
    const __m256i lo = Vector256(bytes + p);
    const __m256i hi = Vector256(bytes + p + 32);
    const __m256i any = _mm256_or_si256(lo, hi);
    if (_mm256_testz_si256(any, any)) continue;
    const std::uint64_t mask =
        static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(lo))) |
        static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(hi))) << 32;
    if (const auto q = FirstExact<Exact>(bytes, p, mask)) return *q;
  }
  return FindExactSse2<Vector, Exact>(bytes, p, to);
}

__attribute__((target("avx2"))) inline __m256i Is256(__m256i v, std::uint8_t byte) {
  return _mm256_cmpeq_epi8(v, _mm256_set1_epi8(static_cast<char>(byte)));
}

inline __m128i Is(__m128i v, std::uint8_t byte) {
  return _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(byte)));
}

bool SclStartsAt(const std::uint8_t* at) {
  return std::memcmp(at, SclFirst, SclCandidateBytes) == 0;
}

// "SINC" by its first and last bytes: two loads for each 16 or 32 positions;
// the two between are checked only where both stand, which random bytes give
// once in 64 KiB.
constexpr std::size_t SclLastIndex = SclCandidateBytes - 1;

inline __m128i SclEndsAt(const std::uint8_t* at) {
  const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  const __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + SclLastIndex));
  return _mm_and_si128(Is(first, SclFirst[0]), Is(last, SclFirst[SclLastIndex]));
}

__attribute__((target("avx2"))) inline __m256i SclEndsAt256(const std::uint8_t* at) {
  const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
  const __m256i last = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + SclLastIndex));
  return _mm256_and_si256(Is256(first, SclFirst[0]), Is256(last, SclFirst[SclLastIndex]));
}

// The three headers, each by its first byte and one more: "S" and "C" three
// bytes on, "P" and 4 three bytes on, 1F and 8B next to it.
inline __m128i HeadersAt(const std::uint8_t* at) {
  const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 1));
  const __m128i b3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 3));
  const __m128i scl = _mm_and_si128(Is(b0, SclFirst[0]), Is(b3, SclFirst[3]));
  const __m128i zip = _mm_and_si128(Is(b0, ZipFirst[0]), Is(b3, ZipFirst[3]));
  const __m128i gzip = _mm_and_si128(Is(b0, GzipFirst[0]), Is(b1, GzipFirst[1]));
  return _mm_or_si128(_mm_or_si128(scl, zip), gzip);
}

__attribute__((target("avx2"))) inline __m256i HeadersAt256(const std::uint8_t* at) {
  const __m256i b0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
  const __m256i b1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 1));
  const __m256i b3 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 3));
  const __m256i scl = _mm256_and_si256(Is256(b0, SclFirst[0]), Is256(b3, SclFirst[3]));
  const __m256i zip = _mm256_and_si256(Is256(b0, ZipFirst[0]), Is256(b3, ZipFirst[3]));
  const __m256i gzip = _mm256_and_si256(Is256(b0, GzipFirst[0]), Is256(b1, GzipFirst[1]));
  return _mm256_or_si256(_mm256_or_si256(scl, zip), gzip);
}

// Both searches in one pass: the disk pair and the three headers, from the
// same loads.
inline __m128i DiskOrHeadersAt(const std::uint8_t* at) {
  const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  const __m128i ahead = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + CandidateIdDistance));
  return _mm_or_si128(_mm_and_si128(Is(here, DiskTypeByte), Is(ahead, IdByte)), HeadersAt(at));
}

__attribute__((target("avx2"))) inline __m256i DiskOrHeadersAt256(const std::uint8_t* at) {
  const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
  const __m256i ahead =
      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + CandidateIdDistance));
  const __m256i disk = _mm256_and_si256(Is256(here, DiskTypeByte), Is256(ahead, IdByte));
  return _mm256_or_si256(disk, HeadersAt256(at));
}

bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

#endif

template <bool AnyType>
std::size_t FindWith(SearchPath path, const std::uint8_t* bytes, std::size_t from, std::size_t to,
                     std::size_t distance) {
  switch (path) {
#ifdef QUILLMOOR_X86
    case SearchPath::Sse2:
      return FindSse2<AnyType>(bytes, from, to, distance);
    case SearchPath::Avx2:
      return FindAvx2<AnyType>(bytes, from, to, distance);
#endif
    default:
      return FindPortableOf<AnyType>(bytes, from, to, distance);
  }
}

// The fastest path this processor runs.
SearchPath BestPath() {
#ifdef QUILLMOOR_X86
  return HasAvx2() ? SearchPath::Avx2 : SearchPath::Sse2;
#else
  return SearchPath::Portable;
#endif
}

}  // namespace

std::size_t FindCandidateWith(SearchPath path, const std::uint8_t* bytes, std::size_t from,
                              std::size_t to, std::size_t distance) {
  return FindWith<false>(path, bytes, from, to, distance);
}

std::size_t FindCandidate(const std::uint8_t* bytes, std::size_t from, std::size_t to,
                          std::size_t distance) {
  return FindWith<false>(BestPath(), bytes, from, to, distance);
}

std::size_t FindAnyTypeCandidateWith(SearchPath path, const std::uint8_t* bytes, std::size_t from,
                                     std::size_t to) {
  return FindWith<true>(path, bytes, from, to, CandidateIdDistance);
}

std::size_t FindAnyTypeCandidate(const std::uint8_t* bytes, std::size_t from, std::size_t to) {
  return FindWith<true>(BestPath(), bytes, from, to, CandidateIdDistance);
}

#ifdef QUILLMOOR_X86
namespace {

// One of the vector-then-exact searches through the path asked for.
template <__m256i (*Vector256)(const std::uint8_t*), __m128i (*Vector)(const std::uint8_t*),
          bool (*Exact)(const std::uint8_t*),
          std::size_t (*Portable)(const std::uint8_t*, std::size_t, std::size_t)>
std::size_t FindExactWith(SearchPath path, const std::uint8_t* bytes, std::size_t from,
                          std::size_t to) {
  switch (path) {
    case SearchPath::Sse2:
      return FindExactSse2<Vector, Exact>(bytes, from, to);
    case SearchPath::Avx2:
      return FindExactAvx2<Vector256, Vector, Exact>(bytes, from, to);
    default:
      return Portable(bytes, from, to);
  }
}

}  // namespace
#endif

std::size_t FindSclCandidateWith([[maybe_unused]] SearchPath path, const std::uint8_t* bytes,
                                 std::size_t from, std::size_t to) {
#ifdef QUILLMOOR_X86
  return FindExactWith<SclEndsAt256, SclEndsAt, SclStartsAt, FindSclPortable>(path, bytes, from,
                                                                              to);
#else
  return FindSclPortable(bytes, from, to);
#endif
}

std::size_t FindSclCandidate(const std::uint8_t* bytes, std::size_t from, std::size_t to) {
  return FindSclCandidateWith(BestPath(), bytes, from, to);
}

std::size_t FindHeaderCandidateWith([[maybe_unused]] SearchPath path, const std::uint8_t* bytes,
                                    std::size_t from, std::size_t to) {
#ifdef QUILLMOOR_X86
  return FindExactWith<HeadersAt256, HeadersAt, HeaderStartsAt, FindHeaderPortable>(path, bytes,
                                                                                    from, to);
#else
  return FindHeaderPortable(bytes, from, to);
#endif
}

std::size_t FindHeaderCandidate(const std::uint8_t* bytes, std::size_t from, std::size_t to) {
  return FindHeaderCandidateWith(BestPath(), bytes, from, to);
}

std::size_t FindDiskOrHeaderWith([[maybe_unused]] SearchPath path, const std::uint8_t* bytes,
                                 std::size_t from, std::size_t to) {
#ifdef QUILLMOOR_X86
  return FindExactWith<DiskOrHeadersAt256, DiskOrHeadersAt, DiskOrHeaderAt,
                       FindDiskOrHeaderPortable>(path, bytes, from, to);
#else
  return FindDiskOrHeaderPortable(bytes, from, to);
#endif
}

std::size_t FindDiskOrHeader(const std::uint8_t* bytes, std::size_t from, std::size_t to) {
  return FindDiskOrHeaderWith(BestPath(), bytes, from, to);
}

std::vector<SearchPath> AvailableSearchPaths() {
  std::vector<SearchPath> paths{SearchPath::Portable};
#ifdef QUILLMOOR_X86
  paths.push_back(SearchPath::Sse2);
  if (HasAvx2()) paths.push_back(SearchPath::Avx2);
#endif
  return paths;
}

const char* SearchPathName(SearchPath path) {
  switch (path) {
    case SearchPath::Sse2:
      return "Sse2";
    case SearchPath::Avx2:
      return "Avx2";
    default:
      return "Portable";
  }
}

}  // namespace quillmoor
