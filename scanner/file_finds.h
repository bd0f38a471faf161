#pragma once

#include <cstdint>
#include <vector>

namespace quillmoor {

class ScanSink;
struct ExtractionRun;
struct FoundImage;

// What a byte-stream hit is to the images found as files.
enum class RawHit {
  // No file is known there, or the image lies whole in one fragment of a
  // file: it is written from the scanned bytes.
  Unclaimed,
  // Taken through a file: the first byte of an image found as a file, or an
  // image inside a file whose bytes run on past the fragment it starts in,
  // read on through the file.
  TakenThroughFile,
  // Inside a file, but read through the file it is no image: its pattern was
  // made of the end of one fragment and the bytes after it. Not to be written.
  SplitByFragment,
};

// Images found as the files of a file system, read through the file system
// rather than from the bytes that follow their first one. A run hands them
// over in the order of their first bytes' offsets in the scanned file, so
// that they are numbered among the byte-stream scan's own finds.
//
// The files may still be being found while the scan runs. Until they are all
// known, the scan's own hits wait, judged, with the bytes a writing run needs:
// once the files are known, each is taken as it would have been when found.
class FileFinds {
 public:
  virtual ~FileFinds() = default;

  // True while the files are not all known and a hit can still wait; false
  // once they are, after every waiting hit has been taken. May wait for the
  // files to be known when enough hits wait already.
  virtual bool Deferring(ExtractionRun& run, ScanSink& sink) = 0;
  // Keeps a byte-stream hit, judged but not numbered, until the files are
  // known: `bytes` are its image's bytes in a run that writes, else empty.
  virtual void Defer(FoundImage image, std::uint8_t diskType, std::vector<std::uint8_t> bytes,
                     ScanSink& sink) = 0;
  // At the end of the scan, or of the part of it a stop left: waits for the
  // files (a stopped run stops finding more), takes every waiting hit, and,
  // unless the run was stopped, every file not taken yet.
  virtual void Finish(ExtractionRun& run, ScanSink& sink) = 0;

  // Takes (numbers, judges, writes and reports) every image whose first byte
  // lies before `offset` in the scanned file and that has not been taken.
  virtual void TakeBefore(std::int64_t offset, ExtractionRun& run, ScanSink& sink) = 0;
  // What the byte-stream hit of an image whose first byte is at `offset` and
  // whose disk-type byte is `diskType` is. An image taken through a file is
  // taken now.
  virtual RawHit Claim(std::int64_t offset, std::uint8_t diskType, ExtractionRun& run,
                       ScanSink& sink) = 0;
};

}  // namespace quillmoor
