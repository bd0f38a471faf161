#pragma once

#include "byte_source.h"
#include "file_finds.h"
#include "scan_sink.h"
#include "walk_findings.h"
#include "walk_in_child.h"

#include <cstdint>
#include <vector>

namespace quillmoor::sources {

// The disks a file-system walk found, handed to the byte-stream scan's run in
// the order of their first bytes, each read through its fragments from
// `image` (the scanned file, or the disk inside its container) when its turn
// comes. A byte-stream hit inside one of them, or inside another fragmented
// file, is read on through that file where its bytes leave the fragment they
// start in.
//
// The walk goes on beside the scan: until it ends, the scan's hits wait here,
// up to a bound on their number and on the bytes they keep.
class FileFindQueue : public FileFinds {
 public:
  FileFindQueue(ByteSource& image, ChildWalk& walk);

  bool Deferring(ExtractionRun& run, ScanSink& sink) override;
  void Defer(FoundImage image, std::uint8_t diskType, std::vector<std::uint8_t> bytes,
             ScanSink& sink) override;
  void Finish(ExtractionRun& run, ScanSink& sink) override;
  void TakeBefore(std::int64_t offset, ExtractionRun& run, ScanSink& sink) override;
  RawHit Claim(std::int64_t offset, std::uint8_t diskType, ExtractionRun& run,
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
  // A byte-stream hit waiting for the walk's end.
  struct Waiting {
    FoundImage image;
    std::uint8_t diskType;
    std::vector<std::uint8_t> bytes;
  };
  // Once the walk has ended: orders its findings, says its messages, and takes
  // the hits that waited.
  void Known(ExtractionRun& run, ScanSink& sink);
  void Take(Pending& pending, ExtractionRun& run, ScanSink& sink);
  RawHit TakeInside(const Placed& fragment, std::uint64_t offset, std::uint8_t diskType,
                    ExtractionRun& run, ScanSink& sink);

  ByteSource& image_;
  ChildWalk& walk_;
  bool known_ = false;
  std::vector<Waiting> waiting_;
  std::size_t waitingBytes_ = 0;
  std::vector<Pending> disks_;  // in the order of `start`
  std::size_t next_ = 0;        // the first not taken by TakeBefore
  std::vector<FileOrigin> fragmentedFiles_;
  std::vector<Placed> placed_;  // by imageOffset
};

}  // namespace quillmoor::sources
