#include "file_find_queue.h"

#include "fragment_map.h"
#include "image_writer.h"
#include "trd_recogniser.h"
#include "unreadable_areas.h"

#include <algorithm>
#include <limits>

namespace quillmoor::sources {
namespace {

constexpr std::int64_t NoOffset = std::numeric_limits<std::int64_t>::max();

// How many byte-stream hits may wait for the walk's end, and how many of
// their bytes (a writing run keeps each one's image) before the scan waits
// for the walk instead.
constexpr std::size_t MaxWaitingHits = 4096;
constexpr std::size_t MaxWaitingBytes = std::size_t{8} << 20;

constexpr const char* StoppedBeforeFilesKnown = "the stop came before its file system was read";

// The offset of a disk's first byte in the scanned file; NoOffset for one
// whose bytes are not read from it.
std::int64_t FirstByte(const DiskFile& disk) {
  const std::vector<Fragment>& fragments = disk.origin.fragments;
  if (fragments.empty() || fragments.front().sparse) return NoOffset;
  return static_cast<std::int64_t>(fragments.front().imageOffset);
}

// `size` bytes of a file from `from` on, read through its fragments.
std::vector<std::uint8_t> ReadThrough(ByteSource& image, const std::vector<Fragment>& fragments,
                                      std::uint64_t from, std::uint64_t size,
                                      UnreadableAreas& unreadable) {
  std::vector<std::uint8_t> bytes(size);
  ReadFragments(image, fragments, from, bytes.data(), bytes.size(), unreadable);
  return bytes;
}

// Numbers, judges and writes an image read through a file, with what the
// scan knows to be unreadable (a recovery map's areas, sectors that failed)
// where its fragments lie.
void TakeThroughFile(FoundImage& image, std::vector<std::uint8_t>& bytes,
                     UnreadableAreas& unreadable, std::uint32_t sectorSize, ExtractionRun& run,
                     ScanSink& sink) {
  image.layout = Layout::Plain;
  image.geometry = GeometryOfDiskType(bytes[DiskInfoOffset]).value_or(Geometry80Track2Side);
  // A file cut short is completed with zeros, as an emulator reads it.
  if (bytes.size() < image.geometry.ImageSize()) bytes.resize(image.geometry.ImageSize());
  if (run.unreadable != nullptr) {
    for (const Fragment& f : image.origin->fragments) {
      if (f.sparse) continue;
      for (const ByteRange& r : run.unreadable->Inside(f.imageOffset, f.imageOffset + f.length)) {
        unreadable.Add(r);
      }
    }
  }
  image.unreadable = unreadable.Areas();
  image.unreadableSectors = SectorsTouched(image.unreadable, sectorSize);
  TakeImage(run, image, bytes, sink);
}

}  // namespace

FileFindQueue::FileFindQueue(ByteSource& image, ChildWalk& walk) : image_(image), walk_(walk) {
}

bool FileFindQueue::Deferring(ExtractionRun& run, ScanSink& sink) {
  if (known_) return false;
  if (!walk_.Poll() && waiting_.size() < MaxWaitingHits && waitingBytes_ < MaxWaitingBytes) {
    return true;
  }
  walk_.Wait();
  Known(run, sink);
  return false;
}

void FileFindQueue::Defer(FoundImage image, std::uint8_t diskType, std::vector<std::uint8_t> bytes,
                          ScanSink& sink) {
  waitingBytes_ += bytes.size();
  waiting_.push_back({std::move(image), diskType, std::move(bytes)});
  sink.ImagesWaiting(static_cast<int>(waiting_.size()));
}

void FileFindQueue::Finish(ExtractionRun& run, ScanSink& sink) {
  if (!known_) {
    // A stopped run takes what the walk found so far, and the hits it has.
    // Where the walk was cut short, any of them may be the first fragment of
    // a file it never reached: they are reported, but not written from the
    // bytes that follow them.
    if (run.cancelled) walk_.Stop();
    walk_.Wait();
    if (walk_.Stopped()) {
      for (Waiting& hit : waiting_) {
        if (hit.image.notWritten.empty()) hit.image.notWritten = StoppedBeforeFilesKnown;
      }
    }
    Known(run, sink);
  }
  if (!run.cancelled) TakeBefore(std::numeric_limits<std::int64_t>::max(), run, sink);
}

void FileFindQueue::Known(ExtractionRun& run, ScanSink& sink) {
  known_ = true;
  WalkFindings& findings = walk_.Findings();
  for (const std::string& message : findings.messages) sink.Notice(message);
  fragmentedFiles_ = std::move(findings.fragmentedFiles);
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
    return a.start == b.start && a.start != NoOffset;
  };
  disks_.erase(std::unique(disks_.begin(), disks_.end(), sameDisk), disks_.end());

  // Every fragment of the live disks and fragmented files, by where it lies.
  // Deleted files are left out: their fragments are a guess, and their
  // clusters may hold a later file's bytes.
  const auto place = [this](const FileOrigin& file) {
    if (file.deleted) return;
    for (const Fragment& f : file.fragments) {
      if (!f.sparse) placed_.push_back({f.imageOffset, f.length, f.fileOffset, &file});
    }
  };
  for (const Pending& pending : disks_) place(pending.disk.origin);
  for (const FileOrigin& file : fragmentedFiles_) place(file);
  std::sort(placed_.begin(), placed_.end(),
            [](const Placed& a, const Placed& b) { return a.imageOffset < b.imageOffset; });

  // The hits in the order the scan found them, each as it would have been
  // taken then.
  std::vector<Waiting> waiting = std::move(waiting_);
  waiting_.clear();
  waitingBytes_ = 0;
  for (Waiting& hit : waiting) TakeRawHit(run, hit.image, hit.bytes, hit.diskType, sink);
  if (!waiting.empty()) sink.ImagesWaiting(0);
}

void FileFindQueue::TakeBefore(std::int64_t offset, ExtractionRun& run, ScanSink& sink) {
  for (; next_ < disks_.size() && disks_[next_].start < offset; ++next_) {
    if (!disks_[next_].taken) Take(disks_[next_], run, sink);
  }
}

RawHit FileFindQueue::Claim(std::int64_t offset, std::uint8_t diskType, ExtractionRun& run,
                            ScanSink& sink) {
  auto at = std::lower_bound(disks_.begin(), disks_.end(), offset,
                             [](const Pending& p, std::int64_t o) { return p.start < o; });
  if (at != disks_.end() && at->start == offset) {
    if (!at->taken) Take(*at, run, sink);
    return RawHit::TakenThroughFile;
  }
  if (offset < 0 || placed_.empty()) return RawHit::Unclaimed;
  const auto position = static_cast<std::uint64_t>(offset);
  // The last fragment that starts at or before the hit.
  auto holder =
      std::upper_bound(placed_.begin(), placed_.end(), position,
                       [](std::uint64_t o, const Placed& p) { return o < p.imageOffset; });
  if (holder == placed_.begin()) return RawHit::Unclaimed;
  --holder;
  if (position >= holder->imageOffset + holder->length) return RawHit::Unclaimed;
  return TakeInside(*holder, position, diskType, run, sink);
}

RawHit FileFindQueue::TakeInside(const Placed& fragment, std::uint64_t offset,
                                 std::uint8_t diskType, ExtractionRun& run, ScanSink& sink) {
  const std::uint64_t size =
      GeometryOfDiskType(diskType).value_or(Geometry80Track2Side).ImageSize();
  // Whole in the fragment: the scanned bytes are the file's.
  if (offset + size <= fragment.imageOffset + fragment.length) return RawHit::Unclaimed;
  const FileOrigin& file = *fragment.file;
  const std::uint64_t from = fragment.fileOffset + (offset - fragment.imageOffset);
  // Read once at the largest disk's size; the file's own bytes say which
  // disk it is, if any.
  UnreadableAreas unreadable;
  std::vector<std::uint8_t> bytes =
      ReadThrough(image_, file.fragments, from, Geometry80Track2Side.ImageSize(), unreadable);
  const std::optional<DiskGeometry> geometry = MatchAnyTrdAt(bytes, DiskInfoOffset);
  if (!geometry) return RawHit::SplitByFragment;
  bytes.resize(geometry->ImageSize());
  FoundImage image;
  image.fileOffset = static_cast<std::int64_t>(offset);
  image.origin = file;
  image.origin->offsetInFile = from;
  image.origin->fragments = FragmentsOf(file.fragments, from, geometry->ImageSize());
  TakeThroughFile(image, bytes, unreadable, image_.SectorSize(), run, sink);
  return RawHit::TakenThroughFile;
}

void FileFindQueue::Take(Pending& pending, ExtractionRun& run, ScanSink& sink) {
  pending.taken = true;
  FoundImage image;
  image.fileOffset = pending.start == NoOffset ? 0 : pending.start;
  image.namedAsDisk = pending.disk.namedAsDisk;
  UnreadableAreas unreadable;
  std::vector<std::uint8_t> bytes = std::move(pending.disk.bytes);
  if (bytes.empty()) {
    std::uint64_t size = 0;
    for (const Fragment& f : pending.disk.origin.fragments) {
      size = std::max(size, f.fileOffset + f.length);
    }
    bytes = ReadThrough(image_, pending.disk.origin.fragments, 0, size, unreadable);
  }
  if (bytes.size() <= DiskInfoOffset) return;  // nothing left of it to read
  // Copied: a byte-stream hit inside this disk is read on through its origin.
  image.origin = pending.disk.origin;
  TakeThroughFile(image, bytes, unreadable, image_.SectorSize(), run, sink);
}

}  // namespace quillmoor::sources
