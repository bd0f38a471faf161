#include "file_find_queue.h"

#include "archive_scan.h"
#include "fragment_map.h"
#include "image_writer.h"
#include "scl_archive.h"
#include "trd_long_disk.h"
#include "trd_recogniser.h"
#include "unreadable_areas.h"

#include <algorithm>
#include <array>
#include <limits>

namespace quillmoor::sources {
namespace {

constexpr std::int64_t NoOffset = std::numeric_limits<std::int64_t>::max();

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

// What the scan knows to be unreadable (a recovery map's areas, sectors that
// failed) where a file's fragments lie, with what failed as it was read.
void NoteUnreadable(FoundImage& image, UnreadableAreas& unreadable, std::uint32_t sectorSize,
                    const ExtractionRun& run) {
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
}

// Numbers, judges and writes an image read through a file, with what the
// scan knows to be unreadable where its fragments lie.
void TakeThroughFile(FoundImage& image, std::vector<std::uint8_t>& bytes,
                     UnreadableAreas& unreadable, std::uint32_t sectorSize, ExtractionRun& run,
                     ScanSink& sink) {
  image.layout = Layout::Plain;
  image.geometry = GeometryOfDiskType(bytes[DiskInfoOffset]).value_or(Geometry80Track2Side);
  // A file cut short is completed with zeros, as an emulator reads it.
  if (bytes.size() < image.geometry.ImageSize()) bytes.resize(image.geometry.ImageSize());
  // So is a disk of more than 80 tracks, to the cylinder its last file needs.
  if (run.options.longDisks) {
    if (const std::optional<LongDisk> disk = MatchLongTrdAt(bytes, DiskInfoOffset)) {
      if (bytes.size() < disk->ImageSize()) bytes.resize(disk->ImageSize());
    }
  }
  NoteUnreadable(image, unreadable, sectorSize, run);
  TakeImage(run, image, bytes, sink);
}

// The archive a file's bytes start with, when the run looks for archives.
std::optional<SclArchive> ArchiveIn(std::span<const std::uint8_t> bytes, const ExtractionRun& run) {
  if (!run.options.findScl) return std::nullopt;
  return MatchSclAt(bytes, 0);
}

// The same for an archive: written as long as it is, or as much of it as
// its file stores.
void TakeArchiveThroughFile(FoundImage& image, const SclArchive& archive,
                            std::vector<std::uint8_t>& bytes, UnreadableAreas& unreadable,
                            std::uint32_t sectorSize, ExtractionRun& run, ScanSink& sink) {
  image.layout = Layout::Plain;
  const ArchiveBytes found = MeasureArchive(bytes, archive);
  bytes.resize(found.stored);
  NoteUnreadable(image, unreadable, sectorSize, run);
  TakeArchive(run, image, found, bytes, sink);
}

}  // namespace

void FileFindQueue::TakeArchiveFile(const FileOrigin& file, ExtractionRun& run, ScanSink& sink) {
  // Read where its fragments lie, as the archive's format asks, seeking too.
  FileBytes bytes(image_, file.fragments, file.storedLength);
  ScanArchiveInto(run, bytes, file.path, file.fragments, sink);
}

FileFindQueue::FileFindQueue(ByteSource& image, ChildWalk& walk) : image_(image), walk_(walk) {
}

bool FileFindQueue::Known(ScanSink& sink) {
  if (!known_ && walk_.Poll()) Order(sink);
  return known_;
}

bool FileFindQueue::WaitKnown(bool stop, ScanSink& sink) {
  if (!known_) {
    if (stop) walk_.Stop();
    walk_.Wait();
    Order(sink);
  }
  return !walk_.Stopped();
}

void FileFindQueue::Order(ScanSink& sink) {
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

  // The archives' own bytes: compressed data found there is their members,
  // read through their files.
  // Merged where they overlap, so that one search finds the run a header
  // lies in.
  std::vector<ByteRange> runs;
  for (const Pending& pending : disks_) {
    if (!pending.disk.archive) continue;
    for (const Fragment& f : pending.disk.origin.fragments) {
      if (!f.sparse) runs.push_back({f.imageOffset, f.imageOffset + f.length});
    }
  }
  std::sort(runs.begin(), runs.end(),
            [](const ByteRange& a, const ByteRange& b) { return a.start < b.start; });
  for (const ByteRange& run : runs) {
    if (!archiveRuns_.empty() && run.start <= archiveRuns_.back().end) {
      archiveRuns_.back().end = std::max(archiveRuns_.back().end, run.end);
    } else {
      archiveRuns_.push_back(run);
    }
  }
}

void FileFindQueue::TakeBefore(std::int64_t offset, ExtractionRun& run, ScanSink& sink) {
  for (; next_ < disks_.size() && disks_[next_].start < offset; ++next_) {
    if (!disks_[next_].taken) Take(disks_[next_], run, sink);
  }
}

RawHit FileFindQueue::Claim(std::int64_t offset, const RawFind& find, ExtractionRun& run,
                            ScanSink& sink) {
  auto at = std::lower_bound(disks_.begin(), disks_.end(), offset,
                             [](const Pending& p, std::int64_t o) { return p.start < o; });
  if (at != disks_.end() && at->start == offset) {
    if (!at->taken && !TakeJudged(*at, find, run, sink)) Take(*at, run, sink);
    return RawHit::TakenThroughFile;
  }
  if (offset < 0) return RawHit::Unclaimed;
  const auto position = static_cast<std::uint64_t>(offset);
  if (find.compressed) {
    // The last run that starts at or before the header.
    const auto after =
        std::upper_bound(archiveRuns_.begin(), archiveRuns_.end(), position,
                         [](std::uint64_t o, const ByteRange& r) { return o < r.start; });
    const bool inArchive = after != archiveRuns_.begin() && position < std::prev(after)->end;
    return inArchive ? RawHit::TakenThroughFile : RawHit::Unclaimed;
  }
  if (placed_.empty()) return RawHit::Unclaimed;
  // The last fragment that starts at or before the hit.
  auto holder =
      std::upper_bound(placed_.begin(), placed_.end(), position,
                       [](std::uint64_t o, const Placed& p) { return o < p.imageOffset; });
  if (holder == placed_.begin()) return RawHit::Unclaimed;
  --holder;
  if (position >= holder->imageOffset + holder->length) return RawHit::Unclaimed;
  return TakeInside(*holder, position, find, run, sink);
}

RawHit FileFindQueue::TakeInside(const Placed& fragment, std::uint64_t offset, const RawFind& find,
                                 ExtractionRun& run, ScanSink& sink) {
  // Whole in the fragment: the scanned bytes are the file's.
  if (offset + find.length <= fragment.imageOffset + fragment.length) return RawHit::Unclaimed;
  const FileOrigin& file = *fragment.file;
  const std::uint64_t from = fragment.fileOffset + (offset - fragment.imageOffset);
  FoundImage image;
  image.fileOffset = static_cast<std::int64_t>(offset);
  image.origin = file;
  image.origin->offsetInFile = from;
  UnreadableAreas unreadable;
  if (find.kind == ImageKind::Scl) {
    // The headers first, then the archive they describe.
    std::vector<std::uint8_t> bytes =
        ReadThrough(image_, file.fragments, from, SclMatchReach, unreadable);
    const std::optional<SclArchive> archive = MatchSclAt(bytes, 0);
    if (!archive) return RawHit::SplitByFragment;
    const std::uint64_t wanted = std::min<std::uint64_t>(
        archive->Length() + SclSumSize, file.storedLength - std::min(file.storedLength, from));
    bytes = ReadThrough(image_, file.fragments, from, wanted, unreadable);
    image.origin->fragments = FragmentsOf(file.fragments, from, wanted);
    TakeArchiveThroughFile(image, *archive, bytes, unreadable, image_.SectorSize(), run, sink);
    return RawHit::TakenThroughFile;
  }
  // Read once at the largest disk's size; the file's own bytes say which
  // disk it is, if any.
  const std::uint64_t largest =
      run.options.longDisks ? LongestTrdImageSize : Geometry80Track2Side.ImageSize();
  std::vector<std::uint8_t> bytes = ReadThrough(image_, file.fragments, from, largest, unreadable);
  const std::optional<DiskGeometry> geometry = MatchAnyTrdAt(bytes, DiskInfoOffset);
  std::optional<LongDisk> longDisk;
  if (run.options.longDisks) longDisk = MatchLongTrdAt(bytes, DiskInfoOffset);
  if (!geometry && !longDisk) return RawHit::SplitByFragment;
  const std::size_t size = longDisk ? longDisk->ImageSize() : geometry->ImageSize();
  bytes.resize(size);
  image.origin->fragments = FragmentsOf(file.fragments, from, size);
  TakeThroughFile(image, bytes, unreadable, image_.SectorSize(), run, sink);
  return RawHit::TakenThroughFile;
}

bool FileFindQueue::TakeJudged(Pending& pending, const RawFind& find, ExtractionRun& run,
                               ScanSink& sink) {
  // The same bytes: a disk stored whole in one run of clusters that starts
  // at the hit, no longer and no shorter than the disk the hit found.
  const DiskFile& disk = pending.disk;
  const std::vector<Fragment>& fragments = disk.origin.fragments;
  const bool same = find.judged != nullptr && find.kind == ImageKind::Trd && !disk.archive &&
                    disk.bytes.empty() && fragments.size() == 1 && !fragments[0].sparse &&
                    fragments[0].fileOffset == 0 &&
                    static_cast<std::int64_t>(fragments[0].imageOffset) == pending.start &&
                    disk.origin.storedLength == find.length && fragments[0].length >= find.length;
  if (!same) return false;
  pending.taken = true;
  FoundImage image = *find.judged;
  image.origin = disk.origin;
  image.namedAsDisk = disk.namedAsDisk;
  // Read through its file, the disk is written whatever stopped the search
  // for the others.
  image.notWritten.clear();
  CommitImage(run, image, find.bytes, sink);
  return true;
}

void FileFindQueue::Take(Pending& pending, ExtractionRun& run, ScanSink& sink) {
  pending.taken = true;
  if (pending.disk.archive) {
    TakeArchiveFile(pending.disk.origin, run, sink);
    return;
  }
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
  // A disk first: the first name in its catalogue may be "SINCLAIR".
  if (!StartsAsDisk(bytes, run.options.longDisks)) {
    // An archive, unless the run takes none.
    if (const std::optional<SclArchive> archive = ArchiveIn(bytes, run)) {
      TakeArchiveThroughFile(image, *archive, bytes, unreadable, image_.SectorSize(), run, sink);
    }
    return;
  }
  TakeThroughFile(image, bytes, unreadable, image_.SectorSize(), run, sink);
}

}  // namespace quillmoor::sources
