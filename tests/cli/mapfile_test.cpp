// The GNU ddrescue mapfile reader, line by line: what it takes as not
// recovered, and which line it refuses and why.
#include "mapfile.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quillmoor::cli {
namespace {

// One row of the table: with an empty error, the parse must succeed with exactly these unread
// ranges, size and last line; otherwise it must fail at line with that message.
struct MapCase {
  const char* name;
  std::string text;
  std::vector<ByteRange> notRecovered;
  // The end of the last block, 0x1000 for a single block "0x0 0x1000 +"; it stays 0 when the map
  // has only a status line.
  std::uint64_t size = 0;
  int line = 0;       // the last block's line, or the line refused
  std::string error;  // empty: the map is taken
};

// Lets gtest print a case by its name in failure messages instead of dumping its fields.
void PrintTo(const MapCase& c, std::ostream* out) {
  *out << c.name;
}

// One message for every malformed block line, and one for a malformed current-position line.
const std::string Block = "expected a block \"POS SIZE STATUS\"";
const std::string Position = "expected the current position \"POS STATUS [PASS]\"";

// In "EveryStatusButFinishedCounts", the blocks at 0x0 "?" and 0x10 "*" join into {0x0, 0x20};
// 0x20 "+" is left out; 0x30 "/" and 0x40 "-" join into {0x30, 0x50}. In the decimal-octal-hex
// case, 01000 is octal 512, and 0X400 plus 1 ends at 1025. The number in "(16)" is where the block
// before ends, 0x10.
const MapCase kMapCases[] = {
    {"FinishedMapHasNothingUnreadable", "0x0 + 1\n0x0 0x1000 +\n", {}, 0x1000, 2, ""},
    {"EveryStatusButFinishedCounts",
     "0x0 ?\n0x0 0x10 ?\n0x10 0x10 *\n0x20 0x10 +\n0x30 0x10 /\n0x40 0x10 -\n0x50 0x10 +\n",
     {{0x0, 0x20}, {0x30, 0x50}},
     0x60,
     7,
     ""},
    {"CommentsBlankLinesAndCarriageReturnsAreSkipped",
     "# Mapfile\r\n\r\n# current_pos status pass\r\n0x200 /  3\r\n  # pos size status\r\n"
     "0x0 0x200 +\r\n\r\n0x200 0x200 -\r\n",
     {{0x200, 0x400}},
     0x400,
     8,
     ""},
    {"DecimalOctalAndUpperCaseHexNumbers",
     "0 F\n0 512 +\n512 01000 -\n0X400 0x1 ?\n",
     {{512, 1025}},
     1025,
     4,
     ""},
    {"StatusLineWithoutPassIsTaken", "0x0 +\n", {}, 0, 1, ""},
    {"EmptyMapHasNoPosition", "# only a comment\n", {}, 0, 2, "no current-position line"},
    {"StatusLineWithBadStatus", "0x0 x\n0x0 0x10 +\n", {}, 0, 1, Position},
    {"StatusLineWithBadPass", "0x0 + one\n", {}, 0, 1, Position},
    {"BlockWithUnknownStatus", "0x0 +\n0x0 0x10 F\n", {}, 0, 2, Block},
    {"BlockWithMissingSize", "0x0 +\n0x0 +\n", {}, 0, 2, Block},
    {"BlockWithExtraWord", "0x0 +\n0x0 0x10 + x\n", {}, 0, 2, Block},
    {"BlockWithNegativeNumber", "0x0 +\n-1 0x10 +\n", {}, 0, 2, Block},
    {"BlockWithBadHex", "0x0 +\n0xZZ 0x10 +\n", {}, 0, 2, Block},
    {"BlocksNotFromZero",
     "0x0 +\n0x10 0x10 +\n",
     {},
     0,
     2,
     "the block does not start where the one before ends (0)"},
    {"BlocksWithAGap",
     "0x0 +\n0x0 0x10 +\n0x20 0x10 -\n",
     {},
     0,
     3,
     "the block does not start where the one before ends (16)"},
    {"BlocksThatOverlap",
     "0x0 +\n0x0 0x10 +\n0x8 0x10 -\n",
     {},
     0,
     3,
     "the block does not start where the one before ends (16)"},
    {"BlockOfSizeZero", "0x0 +\n0x0 0x0 +\n", {}, 0, 2, "the block's size is out of range"},
    {"BlockBeyondSixtyFourBits",
     "0x0 +\n0x0 0xFFFFFFFFFFFFFFFF +\n0xFFFFFFFFFFFFFFFF 0x2 -\n",
     {},
     0,
     3,
     "the block's size is out of range"},
};

class MapfileParse : public ::testing::TestWithParam<MapCase> {};

TEST_P(MapfileParse, TakesOrRefusesEachLine) {
  const MapCase& c = GetParam();
  // Qualified, because the fixture's own name MapfileParse hides the parser's result type here.
  const quillmoor::cli::MapfileParse parse = ParseMapfile(c.text);
  if (c.error.empty()) {
    // ASSERT stops the test, so the map is never dereferenced when empty; the parser's line and
    // message show why it refused.
    ASSERT_TRUE(parse.map.has_value()) << parse.error.line << ": " << parse.error.message;
    EXPECT_EQ(parse.map->notRecovered, c.notRecovered);
    EXPECT_EQ(parse.map->size, c.size);
    EXPECT_EQ(parse.map->lastLine, c.line);
  } else {
    // Only the error is compared on failure; map is expected to hold nothing.
    ASSERT_FALSE(parse.map.has_value());
    EXPECT_EQ(parse.error.line, c.line);
    EXPECT_EQ(parse.error.message, c.error);
  }
}

// Each generated test takes its case's name, so a failure names the row.
INSTANTIATE_TEST_SUITE_P(Lines, MapfileParse, ::testing::ValuesIn(kMapCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace quillmoor::cli
