#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quillmoor {

// The recogniser's first two tests are a disk-type byte of 22 and a TR-DOS
// identifier of 16 four bytes later. Nearly every position of a hard disk
// fails them, so the scan looks for the pair with vector compares and only
// calls the recogniser where both are there.
inline constexpr std::size_t CandidateIdDistance = 4;
// The same pair as it lies in a dump that keeps a disk in every other byte.
inline constexpr std::size_t SpreadIdDistance = 2 * CandidateIdDistance;

// The ways the pair can be searched for; all give the same answer.
enum class SearchPath { Portable, Sse2, Avx2 };

// The first p in [from, to) with bytes[p] == 22 and bytes[p + distance] == 16
// (`distance` 4, or SpreadIdDistance), or `to` when there is none. Bytes up to
// to + distance must be readable.
std::size_t FindCandidate(const std::uint8_t* bytes, std::size_t from, std::size_t to,
                          std::size_t distance = CandidateIdDistance);

// The same through one given path; for tests and benchmarks.
std::size_t FindCandidateWith(SearchPath path, const std::uint8_t* bytes, std::size_t from,
                              std::size_t to, std::size_t distance = CandidateIdDistance);

// The same search with any TR-DOS disk type: bytes[p] from 22 to 25 (80 or 40
// tracks, two sides or one) and bytes[p + 4] == 16. The type-22 search above
// stays a separate function so that the usual scan pays nothing for this one.
std::size_t FindAnyTypeCandidate(const std::uint8_t* bytes, std::size_t from, std::size_t to);
std::size_t FindAnyTypeCandidateWith(SearchPath path, const std::uint8_t* bytes, std::size_t from,
                                     std::size_t to);

// An SCL archive starts with "SINCLAIR". The scan looks for its first four
// bytes with vector compares and calls MatchSclAt only where they stand, which
// in binary data is about once in 4 GiB and in text only where the word is.
inline constexpr std::size_t SclCandidateBytes = 4;

// The first p in [from, to) where bytes[p] to bytes[p + 3] are "SINC", or
// `to` when there is none. Bytes up to to + 3 must be readable.
std::size_t FindSclCandidate(const std::uint8_t* bytes, std::size_t from, std::size_t to);
std::size_t FindSclCandidateWith(SearchPath path, const std::uint8_t* bytes, std::size_t from,
                                 std::size_t to);

// The command line also looks, in the same pass, for the headers of
// compressed data a deleted archive leaves: a ZIP member's local header
// ("PK" 3 4) and a gzip stream's header (1F 8B 08, deflate). Like "SINC",
// each is tested in whole only where its first byte and one byte after it
// stand. Bytes up to to + 3 must be readable.
inline constexpr std::size_t HeaderCandidateBytes = 4;

// The first p in [from, to) where "SINC", "PK\3\4" or 1F 8B 08 starts, or
// `to` when there is none.
std::size_t FindHeaderCandidate(const std::uint8_t* bytes, std::size_t from, std::size_t to);
std::size_t FindHeaderCandidateWith(SearchPath path, const std::uint8_t* bytes, std::size_t from,
                                    std::size_t to);

// Both searches in one pass, for a scan that looks for 80-track disks and
// for every header: the first p in [from, to) where FindCandidate or
// FindHeaderCandidate would stop, or `to`. Which of the two stands at p is
// the caller's to tell (the disk-type byte is none of the headers' first
// bytes). Bytes up to to + 4 must be readable.
std::size_t FindDiskOrHeader(const std::uint8_t* bytes, std::size_t from, std::size_t to);
std::size_t FindDiskOrHeaderWith(SearchPath path, const std::uint8_t* bytes, std::size_t from,
                                 std::size_t to);

// The paths this processor can run, the portable one first.
std::vector<SearchPath> AvailableSearchPaths();

const char* SearchPathName(SearchPath path);

}  // namespace quillmoor
