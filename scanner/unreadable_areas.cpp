#include "unreadable_areas.h"

#include <algorithm>

namespace quillmoor {

std::uint64_t SectorsTouched(std::span<const ByteRange> ranges, std::uint32_t sectorSize) {
  std::uint64_t sectors = 0;
  std::uint64_t counted = 0;  // sectors before this one are counted already
  for (const ByteRange& range : ranges) {
    if (range.end <= range.start) continue;
    const std::uint64_t first = std::max(range.start / sectorSize, counted);
    const std::uint64_t last = (range.end - 1) / sectorSize;
    if (last >= first) sectors += last - first + 1;
    counted = std::max(counted, last + 1);
  }
  return sectors;
}

void UnreadableAreas::Add(ByteRange range) {
  if (range.end <= range.start) return;
  // The first area that ends at or after the new one starts, and the first
  // that starts beyond its end: everything in between merges with it.
  auto from =
      std::lower_bound(areas_.begin(), areas_.end(), range.start,
                       [](const ByteRange& area, std::uint64_t at) { return area.end < at; });
  auto to =
      std::upper_bound(from, areas_.end(), range.end,
                       [](std::uint64_t at, const ByteRange& area) { return at < area.start; });
  if (from != to) {
    range.start = std::min(range.start, from->start);
    range.end = std::max(range.end, std::prev(to)->end);
  }
  const std::size_t index = static_cast<std::size_t>(from - areas_.begin());
  areas_.insert(areas_.erase(from, to), range);
  // An area reported already is never merged into: they all end before what
  // has been read, and new areas start at or beyond it.
  reported_ = std::min(reported_, index);
}

void UnreadableAreas::ReportBefore(std::uint64_t readTo, ScanSink& sink) {
  while (reported_ < areas_.size() && areas_[reported_].end < readTo) {
    sink.UnreadableBytes(areas_[reported_].start, areas_[reported_].end);
    ++reported_;
  }
}

void UnreadableAreas::Finish(std::uint64_t readTo, ScanSink& sink) {
  while (!areas_.empty() && areas_.back().start >= readTo) areas_.pop_back();
  if (!areas_.empty()) areas_.back().end = std::min(areas_.back().end, readTo);
  reported_ = std::min(reported_, areas_.size());
  for (; reported_ < areas_.size(); ++reported_) {
    sink.UnreadableBytes(areas_[reported_].start, areas_[reported_].end);
  }
}

std::vector<ByteRange> UnreadableAreas::Inside(std::uint64_t start, std::uint64_t end) const {
  std::vector<ByteRange> inside;
  for (const ByteRange& area : areas_) {
    if (area.end <= start) continue;
    if (area.start >= end) break;
    inside.push_back({std::max(area.start, start), std::min(area.end, end)});
  }
  return inside;
}

}  // namespace quillmoor
