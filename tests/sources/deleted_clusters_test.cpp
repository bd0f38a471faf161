#include "deleted_clusters.h"

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quillmoor::sources {
namespace {

struct DeletedCase {
  std::string name;
  std::uint64_t first;
  std::uint64_t needed;
  std::uint64_t last;
  std::set<std::uint64_t> allocated;
  std::vector<BlockRun> runs;
  bool reassembled;
};

class LocateDeleted : public testing::TestWithParam<DeletedCase> {};

TEST_P(LocateDeleted, ReadsOnThroughFreeBlocksOnlyWhereLiveFilesCrossTheRun) {
  const DeletedCase& c = GetParam();
  const DeletedBlocks found = LocateDeletedFile(
      c.first, c.needed, c.last, [&c](std::uint64_t block) { return c.allocated.contains(block); });
  EXPECT_EQ(found.runs, c.runs);
  EXPECT_EQ(found.reassembled, c.reassembled);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LocateDeleted,
    testing::Values(
        // Nothing allocated in the way: the run the file system would assume.
        DeletedCase{"ContiguousRunKept", 10, 4, 100, {}, {{10, 4}}, false},
        // Live files before and after the run do not matter.
        DeletedCase{"NeighboursOutsideTheRunDoNotMatter", 10, 4, 100, {9, 14}, {{10, 4}}, false},
        // A live file in the middle: those blocks were never the deleted file's.
        DeletedCase{"LiveBlocksSkipped", 10, 4, 100, {11, 12}, {{10, 1}, {13, 3}}, true},
        DeletedCase{"SeveralHoles", 0, 5, 100, {1, 3, 5}, {{0, 1}, {2, 1}, {4, 1}, {6, 2}}, true},
        // The file system ends first: what there is, fewer blocks.
        DeletedCase{"EndOfFileSystemCutsItShort", 10, 4, 12, {11}, {{10, 1}, {12, 1}}, true},
        DeletedCase{"ContiguousRunCutAtTheEnd", 10, 4, 11, {}, {{10, 2}}, false},
        // A live file owns the first block: the deleted file's start is gone.
        DeletedCase{"FirstBlockTakenGivesNothing", 10, 4, 100, {10}, {}, false},
        DeletedCase{"NothingNeeded", 10, 0, 100, {}, {}, false},
        DeletedCase{"FirstBeyondTheEnd", 101, 2, 100, {}, {}, false}),
    [](const testing::TestParamInfo<DeletedCase>& param) { return param.param.name; });

}  // namespace
}  // namespace quillmoor::sources
