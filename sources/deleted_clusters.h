#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace quillmoor::sources {

// A stretch of blocks: `count` from `first`.
struct BlockRun {
  std::uint64_t first = 0;
  std::uint64_t count = 0;

  friend bool operator==(const BlockRun&, const BlockRun&) = default;
};

struct DeletedBlocks {
  std::vector<BlockRun> runs;
  // The blocks that follow the first one on were not all free, so the file
  // was read on through the free ones that follow instead.
  bool reassembled = false;
};

// Where a deleted file of a FAT file system most likely lies, once its
// cluster chain is gone: `needed` blocks from `first`, one after another.
// Where that stretch crosses blocks that live files own, those cannot have
// been the deleted file's, so it is read on through the free blocks that
// follow instead, skipping allocated ones, up to `last` (inclusive): fewer
// blocks when the file system ends first; none when a live file owns the
// first block. `allocated` tells a block's state.
DeletedBlocks LocateDeletedFile(std::uint64_t first, std::uint64_t needed, std::uint64_t last,
                                const std::function<bool(std::uint64_t)>& allocated);

}  // namespace quillmoor::sources
