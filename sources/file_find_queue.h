#pragma once

#include "byte_source.h"
#include "file_finds.h"
#include "walk_findings.h"

#include <cstdint>
#include <vector>

namespace quillmoor::sources {

// The disks a file-system walk found, handed to the byte-stream scan's run in
// the order of their first bytes, each read through its fragments from
// `image` (the scanned file, or the disk inside its container) when its turn
// comes.
class FileFindQueue : public FileFinds {
 public:
  FileFindQueue(ByteSource& image, WalkFindings findings);

  void TakeBefore(std::int64_t offset, ExtractionRun& run, ScanSink& sink) override;
  RawHit Claim(std::int64_t offset, ExtractionRun& run, ScanSink& sink) override;

 private:
  struct Pending {
    std::int64_t start;  // offset of its first byte in the scanned file
    DiskFile disk;
    bool taken = false;
  };
  void Take(Pending& pending, ExtractionRun& run, ScanSink& sink);

  ByteSource& image_;
  std::vector<Pending> disks_;                   // in the order of `start`
  std::size_t next_ = 0;                         // the first not taken by TakeBefore
  std::vector<std::uint64_t> fragmentedStarts_;  // sorted
};

}  // namespace quillmoor::sources
