// Arbitrary bytes at every position the scan could test: the recogniser must
// never read outside what it is promised, and every way of searching for
// candidates must agree.

#include "candidate_search.h"
#include "scan_buffer.h"
#include "scl_archive.h"
#include "scl_to_trd.h"
#include "scl_verdict.h"
#include "trd_long_disk.h"
#include "trd_recogniser.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace quillmoor;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Exactly the bytes the recogniser may read around each tested position, in
  // a buffer of their own size, so that any read beyond them is caught.
  std::vector<std::uint8_t> bytes(MatchReachBefore + size + MatchReachAfter + 1, 0);
  std::copy(data, data + size, bytes.begin() + MatchReachBefore);
  const std::size_t from = MatchReachBefore;
  const std::size_t to = MatchReachBefore + size;

  for (std::size_t p = from;; ++p) {
    const std::size_t next = FindCandidateWith(SearchPath::Portable, bytes.data(), p, to);
    for (SearchPath path : AvailableSearchPaths()) {
      if (FindCandidateWith(path, bytes.data(), p, to) != next) std::abort();
    }
    if (next >= to) break;
    MatchTrdAt(bytes, next);
    MatchLongTrdAt(bytes, next);
    p = next;
  }
  // The same for the search that takes every disk type.
  for (std::size_t p = from;; ++p) {
    const std::size_t next = FindAnyTypeCandidateWith(SearchPath::Portable, bytes.data(), p, to);
    for (SearchPath path : AvailableSearchPaths()) {
      if (FindAnyTypeCandidateWith(path, bytes.data(), p, to) != next) std::abort();
    }
    if (next >= to) break;
    MatchAnyTrdAt(bytes, next);
    p = next;
  }
  // SCL archives: the recogniser reads only the span it is given, so the data
  // itself is the span, and each way of searching must agree.
  const std::span<const std::uint8_t> input(data, size);
  std::vector<std::uint8_t> disk(TrdImageSize);
  const std::size_t sclTo = size < SclCandidateBytes ? 0 : size - SclCandidateBytes + 1;
  std::vector<std::uint8_t> padded(data, data + size);
  padded.resize(size + SclCandidateBytes, 0);
  for (std::size_t p = 0;; ++p) {
    const std::size_t next = FindSclCandidateWith(SearchPath::Portable, padded.data(), p, sclTo);
    for (SearchPath path : AvailableSearchPaths()) {
      if (FindSclCandidateWith(path, padded.data(), p, sclTo) != next) std::abort();
    }
    if (next >= sclTo) break;
    if (const auto archive = MatchSclAt(input, next)) {
      const auto archiveBytes = input.subspan(next);
      JudgeScl(*archive, CheckSclSum(archiveBytes, *archive));
      SclToTrd(archiveBytes, *archive, disk);
    }
    p = next;
  }
  return 0;
}
