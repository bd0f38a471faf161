// The record of what a scan could not read: areas merge as they come, each
// merged area is reported once, and counts are of whole sectors.
#include "unreadable_areas.h"

#include "test_support.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quillmoor {
namespace {

using testing::RecordingSink;

struct MergeCase {
  const char* name;
  std::vector<ByteRange> added;
  std::vector<ByteRange> areas;
  std::uint64_t sectors;  // of 512 bytes
};

void PrintTo(const MergeCase& c, std::ostream* out) {
  *out << c.name;
}

const MergeCase kMergeCases[] = {
    {"SeparateAreasStaySeparate", {{0, 512}, {1024, 1536}}, {{0, 512}, {1024, 1536}}, 2},
    {"AdjacentAreasMerge", {{0, 512}, {512, 1024}, {1024, 1536}}, {{0, 1536}}, 3},
    // A map's area, then failing sectors read just after it and inside it.
    {"FailuresMergeWithKnownAreas",
     {{4096, 8192}, {8192, 8704}, {5000, 5512}, {100, 200}},
     {{100, 200}, {4096, 8704}},
     10},
    {"AnAreaBridgingSeveralMergesThemAll", {{0, 10}, {20, 30}, {40, 50}, {5, 45}}, {{0, 50}}, 1},
    {"EmptyAreasAreIgnored", {{10, 10}, {20, 5}}, {}, 0},
    // Byte ranges that do not fill their sectors still count them whole,
    // and a sector two ranges share counts once.
    {"PartSectorsCountWhole",
     {{100, 101}, {511, 513}, {1000, 1100}},
     {{100, 101}, {511, 513}, {1000, 1100}},
     3},
};

class UnreadableAreasMerge : public ::testing::TestWithParam<MergeCase> {};

TEST_P(UnreadableAreasMerge, KeepsAreasSortedAndMerged) {
  UnreadableAreas areas;
  for (const ByteRange& range : GetParam().added) areas.Add(range);
  EXPECT_EQ(areas.Areas(), GetParam().areas);
  EXPECT_EQ(SectorsTouched(areas.Areas(), 512), GetParam().sectors);
}

INSTANTIATE_TEST_SUITE_P(Cases, UnreadableAreasMerge, ::testing::ValuesIn(kMergeCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(UnreadableAreas, ReportsEachAreaOnceOnlyWhenNothingCanJoinIt) {
  UnreadableAreas areas;
  RecordingSink sink;
  areas.Add({0, 512});
  areas.Add({4096, 8192});
  // Read up to 512: a failure at 512 could still extend the first area.
  areas.ReportBefore(512, sink);
  EXPECT_TRUE(sink.unreadable.empty());
  areas.ReportBefore(513, sink);
  EXPECT_EQ(sink.unreadable, (std::vector<ByteRange>{{0, 512}}));
  areas.Add({8192, 8704});
  areas.ReportBefore(9000, sink);
  areas.ReportBefore(9000, sink);
  EXPECT_EQ(sink.unreadable, (std::vector<ByteRange>{{0, 512}, {4096, 8704}}));
}

TEST(UnreadableAreas, FinishDropsWhatLiesBeyondTheEndOfTheRead) {
  // A run closed at 5000: a skip's area reaching past it, and a map's area
  // wholly beyond it, were never read.
  UnreadableAreas areas;
  RecordingSink sink;
  areas.Add({1000, 2000});
  areas.Add({4000, 6000});
  areas.Add({7000, 8000});
  areas.Finish(5000, sink);
  EXPECT_EQ(sink.unreadable, (std::vector<ByteRange>{{1000, 2000}, {4000, 5000}}));
  EXPECT_EQ(areas.Areas(), (std::vector<ByteRange>{{1000, 2000}, {4000, 5000}}));
}

TEST(UnreadableAreas, InsideClipsToTheImage) {
  UnreadableAreas areas;
  areas.Add({0, 100});
  areas.Add({200, 300});
  areas.Add({400, 500});
  EXPECT_EQ(areas.Inside(250, 450), (std::vector<ByteRange>{{250, 300}, {400, 450}}));
  EXPECT_EQ(areas.Inside(100, 200), std::vector<ByteRange>{});
}

}  // namespace
}  // namespace quillmoor
