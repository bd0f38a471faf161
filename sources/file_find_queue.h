#pragma once

#include "byte_range.h"
#include "byte_source.h"
#include "file_finds.h"
#include "scan_sink.h"
#include "walk_findings.h"
#include "walk_in_child.h"

#include <cstdint>
#include <vector>

namespace quillmoor::sources {

// The disks and SCL archives a file-system walk found, handed to the byte-stream scan's run in
// the order of their first bytes, each read through its fragments from
// `image` (the scanned file, or the disk inside its container) when its turn
// comes. A byte-stream hit inside one of them, or inside another fragmented
// file, is read on through that file where its bytes leave the fragment they
// start in.
//
// The walk goes on beside the scan: the files are known once it has ended.
class FileFindQueue : public FileFinds {
 public:
  FileFindQueue(ByteSource& image, ChildWalk& walk);

  bool Known(ScanSink& sink) override;
  bool WaitKnown(bool stop, ScanSink& sink) override;
  void TakeBefore(std::int64_t offset, ExtractionRun& run, ScanSink& sink) override;
  RawHit Claim(std::int64_t offset, const RawFind& find, ExtractionRun& run,
               ScanSink& sink) override;

 private:
  struct Pending {
    std::int64_t start;  // offset of its first byte in the scanned file
    DiskFile disk;
    bool taken = false;
  };
  // One fragment of a known file, by where it lies in the scanned file.
  struct Placed {
    std::uint64_t imageOffset;
    std::uint64_t length;
    std::uint64_t fileOffset;
    const FileOrigin* file;
  };
  // Once the walk has ended: says its messages and orders its findings.
  void Order(ScanSink& sink);
  void Take(Pending& pending, ExtractionRun& run, ScanSink& sink);
  // Takes a disk file whose stored bytes are those of the hit `find`,
  // judged already, with that judgement; false when they are not the same
  // bytes.
  bool TakeJudged(Pending& pending, const RawFind& find, ExtractionRun& run, ScanSink& sink);
  // An archive or compressed file of a file system: its members.
  void TakeArchiveFile(const FileOrigin& file, ExtractionRun& run, ScanSink& sink);
  RawHit TakeInside(const Placed& fragment, std::uint64_t offset, const RawFind& find,
                    ExtractionRun& run, ScanSink& sink);

  ByteSource& image_;
  ChildWalk& walk_;
  bool known_ = false;
  std::vector<Pending> disks_;  // in the order of `start`
  std::size_t next_ = 0;        // the first not taken by TakeBefore
  std::vector<FileOrigin> fragmentedFiles_;
  std::vector<Placed> placed_;  // by imageOffset
  // Where the archive files lie in the scanned file, merged and by start.
  std::vector<ByteRange> archiveRuns_;
};

}  // namespace quillmoor::sources
