#include "file_find_queue.h"

#include "image_writer.h"
#include "trd_recogniser.h"
#include "unreadable_areas.h"

#include <algorithm>
#include <limits>

namespace quillmoor::sources {
namespace {

// The offset of a disk's first byte in the scanned file; the largest offset
// for one whose bytes are not read from it.
std::int64_t FirstByte(const DiskFile& disk) {
  const std::vector<Fragment>& fragments = disk.origin.fragments;
  if (fragments.empty() || fragments.front().sparse)
    return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(fragments.front().imageOffset);
}

// Reads a disk's bytes through its fragments. Stretches that cannot be read
// read as zeros, sector by sector, and are added to `unreadable`.
std::vector<std::uint8_t> ReadDisk(ByteSource& image, const DiskFile& disk,
                                   std::vector<ByteRange>& unreadable) {
  if (!disk.bytes.empty()) return disk.bytes;
  std::uint64_t size = 0;
  for (const Fragment& f : disk.origin.fragments) size = std::max(size, f.fileOffset + f.length);
  std::vector<std::uint8_t> bytes(size);
  const std::uint64_t sector = std::max<std::uint32_t>(image.SectorSize(), 1);
  for (const Fragment& f : disk.origin.fragments) {
    if (f.sparse) continue;
    std::uint8_t* into = bytes.data() + f.fileOffset;
    if (image.ReadAt(f.imageOffset, into, f.length) == static_cast<std::int64_t>(f.length))
      continue;
    for (std::uint64_t done = 0; done < f.length;) {
      const std::uint64_t at = f.imageOffset + done;
      const std::uint64_t step = std::min(f.length - done, sector - at % sector);
      if (image.ReadAt(at, into + done, step) != static_cast<std::int64_t>(step)) {
        std::fill_n(into + done, step, std::uint8_t{0});
        if (!unreadable.empty() && unreadable.back().end == at) {
          unreadable.back().end = at + step;
        } else {
          unreadable.push_back({at, at + step});
        }
      }
      done += step;
    }
  }
  return bytes;
}

// Merges sorted or unsorted ranges into sorted ones that do not overlap.
std::vector<ByteRange> Merged(std::vector<ByteRange> ranges) {
  std::sort(ranges.begin(), ranges.end(),
            [](const ByteRange& a, const ByteRange& b) { return a.start < b.start; });
  std::vector<ByteRange> merged;
  for (const ByteRange& r : ranges) {
    if (!merged.empty() && r.start <= merged.back().end) {
      merged.back().end = std::max(merged.back().end, r.end);
    } else {
      merged.push_back(r);
    }
  }
  return merged;
}

}  // namespace

FileFindQueue::FileFindQueue(ByteSource& image, WalkFindings findings)
    : image_(image), fragmentedStarts_(std::move(findings.fragmentedStarts)) {
  for (DiskFile& disk : findings.disks) {
    const std::int64_t start = FirstByte(disk);
    disks_.push_back({start, std::move(disk)});
  }
  // Files that share their first byte are one disk: a deleted entry left
  // pointing at clusters a later file took over, or a second name of one
  // file. A live file names it first; among deleted ones, a name that says
  // it is a disk, then the longest, since the disk that took over the clusters
  // outlasts a shorter file's remains.
  const auto better = [](const DiskFile& a, const DiskFile& b) {
    if (a.origin.deleted != b.origin.deleted) return !a.origin.deleted;
    if (a.namedAsDisk != b.namedAsDisk) return a.namedAsDisk;
    return a.origin.storedLength > b.origin.storedLength;
  };
  std::stable_sort(disks_.begin(), disks_.end(), [&better](const Pending& a, const Pending& b) {
    if (a.start != b.start) return a.start < b.start;
    return better(a.disk, b.disk);
  });
  const auto sameDisk = [](const Pending& a, const Pending& b) {
    return a.start == b.start && a.start != std::numeric_limits<std::int64_t>::max();
  };
  disks_.erase(std::unique(disks_.begin(), disks_.end(), sameDisk), disks_.end());
  std::sort(fragmentedStarts_.begin(), fragmentedStarts_.end());
}

void FileFindQueue::TakeBefore(std::int64_t offset, ExtractionRun& run, ScanSink& sink) {
  for (; next_ < disks_.size() && disks_[next_].start < offset; ++next_) {
    if (!disks_[next_].taken) Take(disks_[next_], run, sink);
  }
}

RawHit FileFindQueue::Claim(std::int64_t offset, ExtractionRun& run, ScanSink& sink) {
  auto at = std::lower_bound(disks_.begin(), disks_.end(), offset,
                             [](const Pending& p, std::int64_t o) { return p.start < o; });
  if (at != disks_.end() && at->start == offset) {
    if (!at->taken) Take(*at, run, sink);
    return RawHit::FileImage;
  }
  if (offset >= 0 && std::binary_search(fragmentedStarts_.begin(), fragmentedStarts_.end(),
                                        static_cast<std::uint64_t>(offset))) {
    return RawHit::FragmentedFileStart;
  }
  return RawHit::Unclaimed;
}

void FileFindQueue::Take(Pending& pending, ExtractionRun& run, ScanSink& sink) {
  pending.taken = true;
  FoundImage image;
  image.fileOffset = pending.start == std::numeric_limits<std::int64_t>::max() ? 0 : pending.start;
  image.layout = Layout::Plain;
  image.namedAsDisk = pending.disk.namedAsDisk;
  std::vector<ByteRange> unreadable;
  std::vector<std::uint8_t> bytes = ReadDisk(image_, pending.disk, unreadable);
  if (bytes.size() <= DiskInfoOffset) return;  // nothing left of it to read
  image.geometry = GeometryOfDiskType(bytes[DiskInfoOffset]).value_or(Geometry80Track2Side);
  // A file cut short is completed with zeros, as an emulator reads it.
  if (bytes.size() < image.geometry.ImageSize()) bytes.resize(image.geometry.ImageSize());
  // What the scan knows to be unreadable (a recovery map's areas, sectors
  // that failed) where the disk's fragments lie.
  if (run.unreadable != nullptr) {
    for (const Fragment& f : pending.disk.origin.fragments) {
      if (f.sparse) continue;
      for (const ByteRange& r : run.unreadable->Inside(f.imageOffset, f.imageOffset + f.length)) {
        unreadable.push_back(r);
      }
    }
  }
  image.unreadable = Merged(std::move(unreadable));
  image.unreadableSectors = SectorsTouched(image.unreadable, image_.SectorSize());
  image.origin = std::move(pending.disk.origin);
  pending.disk.bytes.clear();
  pending.disk.bytes.shrink_to_fit();
  TakeImage(run, image, bytes, sink);
}

}  // namespace quillmoor::sources
