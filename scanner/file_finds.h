#pragma once

#include <cstdint>

namespace quillmoor {

class ScanSink;
struct ExtractionRun;

// What a byte-stream hit is to the images found as files.
enum class RawHit {
  Unclaimed,            // no file begins there: the hit is written from the scanned bytes
  FileImage,            // the first byte of an image found as a file: that find stands for it
  FragmentedFileStart,  // the first byte of a file whose bytes do not lie in one piece
};

// Images found as the files of a file system, read through the file system
// rather than from the bytes that follow their first one. A run hands them
// over in the order of their first bytes' offsets in the scanned file, so
// that they are numbered among the byte-stream scan's own finds.
class FileFinds {
 public:
  virtual ~FileFinds() = default;

  // Takes (numbers, judges, writes and reports) every image whose first byte
  // lies before `offset` in the scanned file and that has not been taken.
  virtual void TakeBefore(std::int64_t offset, ExtractionRun& run, ScanSink& sink) = 0;
  // What the byte-stream hit of an image whose first byte is at `offset` is.
  // An image found as a file there is taken now.
  virtual RawHit Claim(std::int64_t offset, ExtractionRun& run, ScanSink& sink) = 0;
};

}  // namespace quillmoor
