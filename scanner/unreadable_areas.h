#pragma once

#include "byte_range.h"
#include "scan_sink.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quillmoor {

// The parts of a file that could not be read (or that a recovery map marks as
// not recovered), sorted and merged, as the scan comes to them. Areas are only
// ever added at or beyond what has been read so far, so an area that ends
// before that point is final and can be reported.
class UnreadableAreas {
 public:
  // Adds [start, end), merging it with any area it overlaps or touches.
  void Add(ByteRange range);

  // Reports through `sink` each area that ends before `readTo`, once.
  void ReportBefore(std::uint64_t readTo, ScanSink& sink);
  // The run is over and the file was read up to `readTo`: drops what lies
  // beyond it and reports every area not reported yet.
  void Finish(std::uint64_t readTo, ScanSink& sink);

  // The areas inside [start, end), clipped to it.
  std::vector<ByteRange> Inside(std::uint64_t start, std::uint64_t end) const;
  const std::vector<ByteRange>& Areas() const { return areas_; }

 private:
  std::vector<ByteRange> areas_;
  std::size_t reported_ = 0;  // areas_[0, reported_) have been reported
};

}  // namespace quillmoor
