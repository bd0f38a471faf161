#pragma once

#include "scan_sink.h"

#include <cstdint>
#include <span>

namespace quillmoor {

struct ExtractionRun;

// What the byte-stream scan found at a position, for the files to claim.
struct RawFind {
  ImageKind kind = ImageKind::Trd;
  // The bytes it spans from its first one: a disk's image size, an archive's
  // length.
  std::uint64_t length = 0;
  // Not an image but the header of compressed data (CompressedMembers):
  // an archive found as a file claims the headers it holds, whose members
  // it reads through its file system.
  bool compressed = false;
  // A hit judged while it waited for the files: the image as judged, and
  // its bytes when the run kept them. A file whose stored bytes are exactly
  // these takes the judgement (label, verdict, digest) rather than reading
  // and judging the same bytes again.
  const FoundImage* judged = nullptr;
  std::span<const std::uint8_t> bytes = {};
};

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
// The files may still be being found while the scan runs: until they are all
// known, the run keeps its own hits waiting (see TakeHit).
class FileFinds {
 public:
  virtual ~FileFinds() = default;

  // True once every file is known; never waits. Says on `sink` what the
  // search for them had to tell, once.
  virtual bool Known(ScanSink& sink) = 0;
  // Waits until every file is known; `stop` ends the search first, keeping
  // what it found. False when a stop cut the search short.
  virtual bool WaitKnown(bool stop, ScanSink& sink) = 0;
  // Takes (numbers, judges, writes and reports) every image whose first byte
  // lies before `offset` in the scanned file and that has not been taken.
  virtual void TakeBefore(std::int64_t offset, ExtractionRun& run, ScanSink& sink) = 0;
  // What the byte-stream hit `find` whose first byte is at `offset` is. An
  // image taken through a file is taken now.
  virtual RawHit Claim(std::int64_t offset, const RawFind& find, ExtractionRun& run,
                       ScanSink& sink) = 0;
};

}  // namespace quillmoor
