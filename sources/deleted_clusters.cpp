/*
 * Finds where a deleted FAT file most likely lies. It takes one contiguous run from `first` when
 * no block in it is allocated; otherwise it collects free blocks one by one up to `last`, merging
 * neighbours into runs.
 */
#include "deleted_clusters.h"

#include <algorithm>

namespace quillmoor::sources {

DeletedBlocks LocateDeletedFile(std::uint64_t first, std::uint64_t needed, std::uint64_t last,
                                const std::function<bool(std::uint64_t)>& allocated) {
  DeletedBlocks found;
  // A first block that a live file owns now holds that file's bytes.
  if (needed == 0 || first > last || allocated(first)) return found;
  // For example, first 10, needed 4 and last 11 give an end of 11, not 13, so the run is {10, 2}.
  const std::uint64_t contiguousEnd = std::min(first + needed - 1, last);
  bool crossesLiveFiles = false;
  for (std::uint64_t block = first; block <= contiguousEnd && !crossesLiveFiles; ++block) {
    crossesLiveFiles = allocated(block);
  }
  if (!crossesLiveFiles) {
    found.runs.push_back({first, contiguousEnd - first + 1});
    return found;
  }
  found.reassembled = true;
  std::uint64_t taken = 0;
  for (std::uint64_t block = first; block <= last && taken < needed; ++block) {
    if (allocated(block)) continue;
    if (!found.runs.empty() && found.runs.back().first + found.runs.back().count == block) {
      ++found.runs.back().count;
    } else {
      found.runs.push_back({block, 1});
    }
    ++taken;
  }
  return found;
}

}  // namespace quillmoor::sources
