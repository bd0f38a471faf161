#include "candidate_search.h"

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quillmoor {
namespace {

// A search as the scan calls it: the type-22 one, the any-type one, and the
// type-22 one for a disk spread over every other byte.
using Search = std::size_t (*)(SearchPath, const std::uint8_t*, std::size_t, std::size_t);

struct SearchCase {
  const char* name;
  Search search;
  std::vector<std::uint8_t> types;  // the disk types it finds
  std::size_t distance;             // from the type to the id
};

std::vector<SearchCase> SearchCases() {
  return {{"Type22",
           [](SearchPath path, const std::uint8_t* bytes, std::size_t from, std::size_t to) {
             return FindCandidateWith(path, bytes, from, to);
           },
           {22},
           CandidateIdDistance},
          {"AnyType", FindAnyTypeCandidateWith, {22, 23, 24, 25}, CandidateIdDistance},
          {"Spread",
           [](SearchPath path, const std::uint8_t* bytes, std::size_t from, std::size_t to) {
             return FindCandidateWith(path, bytes, from, to, SpreadIdDistance);
           },
           {22},
           SpreadIdDistance}};
}

// Walks every hit of `search` through ranges of `bytes` of every start below
// 130 and several ends, as the scan does, on every path this processor runs,
// and expects the portable path's answers.
void ExpectEveryPathAgrees(Search search, const std::vector<std::uint8_t>& bytes,
                           std::size_t limit) {
  for (SearchPath path : AvailableSearchPaths()) {
    SCOPED_TRACE(SearchPathName(path));
    for (std::size_t from = 0; from < 130; ++from) {
      for (std::size_t to : {from, from + 1, from + 17, from + 64, from + 200, limit}) {
        to = std::min(to, limit);
        std::size_t expected = from;
        std::size_t got = from;
        do {
          expected = search(SearchPath::Portable, bytes.data(), expected, to);
          got = search(path, bytes.data(), got, to);
          ASSERT_EQ(got, expected) << "from " << from << " to " << to;
          ++expected, ++got;
        } while (expected <= to);
      }
    }
  }
}

// Every search path must give the portable answer, whatever the alignment of
// the range and wherever the pairs fall relative to vector widths. The bytes
// hold every disk type and its neighbours 21 and 26, so that each search must
// tell the types it takes from the others.
TEST(CandidateSearch, EveryPathAgreesWithThePortableOne) {
  for (const SearchCase& search : SearchCases()) {
    std::mt19937 random(20261211);
    std::vector<std::uint8_t> bytes(4096 + 8);
    for (auto& b : bytes) {
      b = static_cast<std::uint8_t>(random() % 4 == 0 ? 21 + random() % 6 : random() % 256);
    }
    // Pairs near vector boundaries and at the very ends of ranges.
    std::uint8_t type = 21;
    for (std::size_t p : {0u, 15u, 16u, 31u, 32u, 63u, 64u, 65u, 127u, 1000u, 4086u, 4087u}) {
      bytes[p] = type;
      bytes[p + search.distance] = 16;
      type = type == 26 ? 21 : type + 1;
    }
    SCOPED_TRACE(search.name);
    ExpectEveryPathAgrees(search.search, bytes, bytes.size() - search.distance);
  }
}

// The portable path checked against the plain definition, byte by byte.
TEST(CandidateSearch, PortablePathFindsExactlyTheWantedTypesBeforeAnId) {
  std::mt19937 random(7);
  std::vector<std::uint8_t> bytes(2048 + 8);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random() % 3 == 0 ? 16 : 20 + random() % 8);
  for (const SearchCase& search : SearchCases()) {
    SCOPED_TRACE(search.name);
    const std::size_t limit = bytes.size() - search.distance;
    std::size_t p = 0;
    for (std::size_t q = 0; q < limit; ++q) {
      const bool wanted =
          std::find(search.types.begin(), search.types.end(), bytes[q]) != search.types.end();
      if (!wanted || bytes[q + search.distance] != 16) continue;
      ASSERT_EQ(search.search(SearchPath::Portable, bytes.data(), p, limit), q);
      p = q + 1;
    }
    EXPECT_EQ(search.search(SearchPath::Portable, bytes.data(), p, limit), limit);
  }
}

TEST(CandidateSearch, FindsOnlyTheTypeAndIdPair) {
  std::vector<std::uint8_t> bytes(200, 0);
  bytes[10] = 22;      // no id after it
  bytes[40 + 4] = 16;  // id without type
  bytes[100] = 22, bytes[104] = 16;
  for (SearchPath path : AvailableSearchPaths()) {
    EXPECT_EQ(FindCandidateWith(path, bytes.data(), 0, 190), 100u) << SearchPathName(path);
    EXPECT_EQ(FindCandidateWith(path, bytes.data(), 101, 190), 190u) << SearchPathName(path);
  }
  EXPECT_EQ(FindCandidate(bytes.data(), 0, 100), 100u) << "the end of the range is excluded";
  EXPECT_EQ(FindAnyTypeCandidate(bytes.data(), 0, 100), 100u);
  EXPECT_EQ(FindAnyTypeCandidate(bytes.data(), 0, 190), 100u);
}

// The SCL search on bytes full of the signature's letters, with "SINC" at
// vector boundaries and the ends of ranges and near misses ("SINS", "SIN")
// around them: every path gives the portable answer, and the portable one
// finds exactly the positions where the four bytes stand.
TEST(SclCandidateSearch, EveryPathFindsExactlyWhereTheFirstFourBytesStand) {
  std::mt19937 random(20261212);
  const std::string letters = "SINCLAR";
  std::vector<std::uint8_t> bytes(4096 + SclCandidateBytes);
  for (auto& b : bytes) {
    b = static_cast<std::uint8_t>(random() % 2 == 0 ? letters[random() % letters.size()]
                                                    : random() % 256);
  }
  for (std::size_t p : {0u, 15u, 16u, 31u, 32u, 63u, 64u, 65u, 127u, 1000u, 4090u, 4092u}) {
    const std::string word = p % 3 == 0 ? "SINS" : "SINC";
    std::copy(word.begin(), word.end(), bytes.begin() + static_cast<std::ptrdiff_t>(p));
  }
  const std::size_t limit = bytes.size() - SclCandidateBytes;

  std::size_t p = 0;
  for (std::size_t q = 0; q < limit; ++q) {
    if (std::string(bytes.begin() + static_cast<std::ptrdiff_t>(q),
                    bytes.begin() + static_cast<std::ptrdiff_t>(q + 4)) != "SINC") {
      continue;
    }
    ASSERT_EQ(FindSclCandidateWith(SearchPath::Portable, bytes.data(), p, limit), q);
    p = q + 1;
  }
  EXPECT_EQ(FindSclCandidateWith(SearchPath::Portable, bytes.data(), p, limit), limit);

  ExpectEveryPathAgrees(FindSclCandidateWith, bytes, limit);
}

TEST(SclCandidateSearch, TheEndOfTheRangeIsExcluded) {
  const std::string text = "xxSINCLAIR";
  const std::vector<std::uint8_t> bytes(text.begin(), text.end());
  EXPECT_EQ(FindSclCandidate(bytes.data(), 0, 2), 2u);
  EXPECT_EQ(FindSclCandidate(bytes.data(), 0, 3), 2u);
  EXPECT_EQ(FindSclCandidate(bytes.data(), 3, 6), 6u);
}

// The header search on bytes made of the three signatures' bytes, with whole
// headers and near misses ("PK\3\5", 1F 8B 07, "SINS") at vector boundaries:
// every path gives the portable answer, and the portable one finds exactly
// where a whole header starts.
TEST(HeaderCandidateSearch, EveryPathFindsExactlyTheThreeHeaders) {
  std::mt19937 random(20261213);
  const std::string alphabet("SINCPK\x03\x04\x1f\x8b\x08", 11);
  std::vector<std::uint8_t> bytes(4096 + HeaderCandidateBytes);
  for (auto& b : bytes) {
    b = static_cast<std::uint8_t>(random() % 2 == 0 ? alphabet[random() % alphabet.size()]
                                                    : random() % 256);
  }
  const std::vector<std::string> words = {
      "SINC", std::string("PK\x03\x04", 4), std::string("\x1f\x8b\x08", 3),
      "SINS", std::string("PK\x03\x05", 4), std::string("\x1f\x8b\x07", 3)};
  std::size_t next = 0;
  for (std::size_t p : {0u, 15u, 16u, 31u, 32u, 63u, 64u, 65u, 127u, 1000u, 4090u, 4092u}) {
    const std::string& word = words[next++ % words.size()];
    std::copy(word.begin(), word.end(), bytes.begin() + static_cast<std::ptrdiff_t>(p));
  }
  const std::size_t limit = bytes.size() - HeaderCandidateBytes;
  const auto startsWith = [&bytes](std::size_t q, const std::string& word) {
    return std::equal(word.begin(), word.end(), bytes.begin() + static_cast<std::ptrdiff_t>(q),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
  };

  std::size_t p = 0;
  for (std::size_t q = 0; q < limit; ++q) {
    if (!startsWith(q, words[0]) && !startsWith(q, words[1]) && !startsWith(q, words[2])) continue;
    ASSERT_EQ(FindHeaderCandidateWith(SearchPath::Portable, bytes.data(), p, limit), q);
    p = q + 1;
  }
  EXPECT_EQ(FindHeaderCandidateWith(SearchPath::Portable, bytes.data(), p, limit), limit);

  ExpectEveryPathAgrees(FindHeaderCandidateWith, bytes, limit);
}

// The one-pass search stops where either the disk pair or a whole header
// stands, and nowhere else, on every path.
TEST(DiskOrHeaderSearch, StopsExactlyWhereEitherStands) {
  std::mt19937 random(20261214);
  const std::string alphabet("SINCPK\x03\x04\x1f\x8b\x08\x16\x10", 13);
  std::vector<std::uint8_t> bytes(4096 + 8);
  for (auto& b : bytes) {
    b = static_cast<std::uint8_t>(random() % 2 == 0 ? alphabet[random() % alphabet.size()]
                                                    : random() % 256);
  }
  for (std::size_t p : {0u, 17u, 31u, 64u, 100u, 1000u, 4090u}) {
    bytes[p] = 22;
    bytes[p + CandidateIdDistance] = 16;
  }
  const std::size_t limit = bytes.size() - 8;
  const auto starts = [&bytes](std::size_t q) {
    const auto is = [&bytes, q](const std::string& word) {
      return std::equal(word.begin(), word.end(), bytes.begin() + static_cast<std::ptrdiff_t>(q),
                        [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
    };
    return (bytes[q] == 22 && bytes[q + CandidateIdDistance] == 16) || is("SINC") ||
           is(std::string("PK\x03\x04", 4)) || is(std::string("\x1f\x8b\x08", 3));
  };
  std::size_t p = 0;
  std::size_t stops = 0;
  for (std::size_t q = 0; q < limit; ++q) {
    if (!starts(q)) continue;
    ASSERT_EQ(FindDiskOrHeaderWith(SearchPath::Portable, bytes.data(), p, limit), q);
    p = q + 1;
    ++stops;
  }
  EXPECT_EQ(FindDiskOrHeaderWith(SearchPath::Portable, bytes.data(), p, limit), limit);
  EXPECT_GE(stops, 7u);

  ExpectEveryPathAgrees(FindDiskOrHeaderWith, bytes, limit);
}

}  // namespace
}  // namespace quillmoor
