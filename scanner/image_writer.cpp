#include "image_writer.h"

#include "compressed_members.h"
#include "default_output_folder.h"
#include "disk_verdict.h"
#include "image_digest.h"
#include "image_naming.h"
#include "input_file.h"
#include "output_file.h"
#include "scl_to_trd.h"
#include "scl_verdict.h"
#include "trd_catalogue.h"
#include "trd_long_disk.h"
#include "trd_recogniser.h"
#include "unreadable_areas.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace quillmoor {
namespace {

bool IsEnterableFolder(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

// Decides where this run's images go. Beside the file: a folder named after
// it, created if missing; when it can neither be created nor entered, the
// dropped file's own folder. A device or a stream: a folder named after it in
// the current folder, never in its own (/dev). An explicit output folder is
// created with its parents. Where no fallback applies and the folder cannot be
// made, the failure shows on each file.
void SettleTargetFolder(ExtractionRun& run) {
  run.folderReady = true;
  if (!run.options.outputDir.empty()) {
    std::error_code ignored;
    std::filesystem::create_directories(run.options.outputDir, ignored);
    run.targetDir = run.options.outputDir;
    if (!IsPathSeparator(run.targetDir.back())) run.targetDir += '/';
    return;
  }
  const std::string folder = DefaultOutputFolder(run.path);
  ::mkdir(folder.c_str(), 0777);  // an existing folder is simply used
  if (!WritesBesideSource(run.path)) {
    run.targetDir = folder + "/";
    return;
  }
  run.targetDir = IsEnterableFolder(folder) ? folder + "/" : FolderOf(run.path);
}

// The run's count and the status bar's label, as each image is taken.
void CountImage(ExtractionRun& run, FoundImage& image, ScanSink& sink) {
  run.found += 1;
  if (image.container.empty()) {
    image.container = run.container;
    if (!run.container.empty()) image.containerRuns = run.containerRuns;
  }
  sink.SetStatus(FieldLabel, "\"" + image.label + "\"");
  sink.SetStatus(FieldCount, " Find: " + std::to_string(run.found));
  image.number = run.found;
}

// Hashes an image once judged, as the run asks.
void HashImage(const ExtractionRun& run, FoundImage& image, std::span<const std::uint8_t> bytes) {
  // A file named as a disk is kept whatever its verdict, so it is hashed as
  // one that can be a disk.
  const bool canBeDisk = image.verdict != Verdict::Doubtful || image.namedAsDisk;
  if (run.options.digests == DigestChoice::All ||
      (run.options.digests == DigestChoice::NotDoubtful && canBeDisk)) {
    image.sha256 = Sha256Hex(bytes);
  }
}

// Writes one file of the run's folder; its path, or nothing after a failure
// that a box has shown.
std::optional<std::string> WriteImageFile(ExtractionRun& run, const std::string& fileName,
                                          std::span<const std::uint8_t> bytes, ScanSink& sink) {
  if (!run.folderReady) SettleTargetFolder(run);
  const std::string target = run.targetDir + fileName;
  switch (WriteWholeFile(target, bytes)) {
    case WriteOutcome::Written:
      run.written += 1;
      return target;
    case WriteOutcome::CannotCreate:
      sink.ShowMessage("Error!", "Cant create file: " + fileName);
      break;
    case WriteOutcome::CannotWrite:
      sink.ShowMessage("Error!", "Cant write file: " + fileName);
      break;
    case WriteOutcome::NoSpace:
      // One box for a full target, not one per image still to come: the
      // scan goes on and lists them, but nothing more is written.
      run.outOfSpace = true;
      sink.ShowMessage("Error!", "Cant write file: " + fileName);
      break;
  }
  return std::nullopt;
}

// Lets the front end hold a judged image back, and writes it unless held back.
void KeepImage(ExtractionRun& run, FoundImage& image, std::span<const std::uint8_t> bytes,
               ScanSink& sink) {
  // A reason given beforehand stands; otherwise the front end may hold the
  // image back, in a dry run too, so that a dry run reports what a writing
  // run would write.
  if (image.notWritten.empty()) image.notWritten = sink.HoldBack(image);
  if (!run.options.dryRun && image.notWritten.empty() && run.outOfSpace) {
    // The target filled up earlier in this run: its one box has been shown.
    image.notWritten = "no space";
  } else if (!run.options.dryRun && image.notWritten.empty()) {
    const std::string fileName =
        OutputFileName(image.number, image.label, ImageKindName(image.kind));
    if (std::optional<std::string> target = WriteImageFile(run, fileName, bytes, sink)) {
      image.outputPath = std::move(*target);
      image.written = true;
    }
  }
}

// Writes the disk an archive kept whole unpacks to, beside it. An archive
// held back is not unpacked either; a dry run only says what would not be.
void UnpackArchive(ExtractionRun& run, FoundImage& image, const ArchiveBytes& found,
                   std::span<const std::uint8_t> bytes, ScanSink& sink) {
  if (!image.written && !(run.options.dryRun && image.notWritten.empty())) return;
  const std::string diskName = OutputFileName(image.number, image.label, "trd");
  if (found.stored < found.archive.Length()) {
    // Its missing sectors would have to be made up.
    image.notUnpacked = "cut short";
  } else if (!found.archive.FitsDisk()) {
    image.notUnpacked = SclUnpackErrorText(SclUnpackError::TooLarge);
  }
  if (!image.notUnpacked.empty()) {
    if (!run.options.dryRun)
      sink.Notice("Cant unpack " + OutputFileName(image.number, image.label, "scl") +
                  " into a disk: " + image.notUnpacked);
    return;
  }
  if (run.options.dryRun || run.outOfSpace) return;
  std::vector<std::uint8_t> disk(TrdImageSize);
  SclToTrd(bytes, found.archive, disk);
  if (std::optional<std::string> target = WriteImageFile(run, diskName, disk, sink)) {
    image.unpackedPath = std::move(*target);
  }
}

}  // namespace

void JudgeImage(const ExtractionRun& run, FoundImage& image, std::span<const std::uint8_t> bytes) {
  image.label = CleanLabel(ReadLabel(bytes.subspan(LabelOffset, LabelLength)));
  image.kind = ImageKind::Trd;
  image.length = bytes.size();
  Catalogue catalogue = ReadCatalogue(bytes);
  // A disk formatted with more tracks than 80 is judged with the tracks its
  // free count names, and shown with those its bytes hold.
  std::optional<LongDisk> longDisk;
  if (run.options.longDisks && bytes.size() > TrdImageSize) {
    longDisk = MatchLongTrdAt(bytes, DiskInfoOffset);
  }
  DiskVerdict verdict =
      longDisk ? JudgeDisk(bytes, catalogue, longDisk->formatted) : JudgeDisk(bytes, catalogue);
  if (longDisk) {
    const auto cylinders = static_cast<int>((bytes.size() + CylinderSize - 1) / CylinderSize);
    image.geometry = DiskGeometry{DiskType80Track2Side, cylinders, 2};
  }
  image.files = std::move(catalogue.entries);
  image.verdict = verdict.verdict;
  image.reasons = std::move(verdict.reasons);
  HashImage(run, image, bytes);
}

void CommitImage(ExtractionRun& run, FoundImage& image, std::span<const std::uint8_t> bytes,
                 ScanSink& sink) {
  CountImage(run, image, sink);
  KeepImage(run, image, bytes, sink);
  if (!bytes.empty()) sink.ImageBytes(image, bytes);
  sink.ImageFound(image);
}

void TakeImage(ExtractionRun& run, FoundImage& image, std::span<const std::uint8_t> bytes,
               ScanSink& sink) {
  JudgeImage(run, image, bytes);
  CommitImage(run, image, bytes, sink);
}

ArchiveBytes MeasureArchive(std::span<const std::uint8_t> bytes, const SclArchive& archive) {
  ArchiveBytes found;
  found.archive = archive;
  found.sum = CheckSclSum(bytes, archive);
  found.wholeLength = SclLength(archive, found.sum);
  found.stored = std::min<std::uint64_t>(found.wholeLength, bytes.size());
  return found;
}

void JudgeArchive(const ExtractionRun& run, FoundImage& image, const ArchiveBytes& found,
                  std::span<const std::uint8_t> bytes) {
  const std::span<const std::uint8_t> name =
      bytes.subspan(SclHeadersOffset, std::min(LabelLength, EntryNameLength));
  image.label = CleanLabel(ReadLabel(name));
  image.kind = ImageKind::Scl;
  image.length = bytes.size();
  image.wholeLength = found.wholeLength;
  image.files = ReadSclEntries(bytes, found.archive);
  DiskVerdict verdict = JudgeScl(found.archive, found.sum);
  image.verdict = verdict.verdict;
  image.reasons = std::move(verdict.reasons);
  HashImage(run, image, bytes);
}

void CommitArchive(ExtractionRun& run, FoundImage& image, const ArchiveBytes& found,
                   std::span<const std::uint8_t> bytes, ScanSink& sink) {
  CountImage(run, image, sink);
  KeepImage(run, image, bytes, sink);
  if (run.options.sclToTrd) UnpackArchive(run, image, found, bytes, sink);
  sink.ImageFound(image);
}

void TakeArchive(ExtractionRun& run, FoundImage& image, const ArchiveBytes& found,
                 std::span<const std::uint8_t> bytes, ScanSink& sink) {
  JudgeArchive(run, image, found, bytes);
  CommitArchive(run, image, found, bytes, sink);
}

std::size_t FoundImageSize(const ExtractionRun& run, std::span<const std::uint8_t> buffer,
                           std::size_t p) {
  // Longer disks only in the file's own bytes: a disk is formatted with more
  // tracks on a drive that steps past track 79, not on a hard disk's
  // interface.
  if (run.options.longDisks && run.layout == Layout::Plain) {
    if (const std::optional<LongDisk> disk = MatchLongTrdAt(buffer, p)) return disk->ImageSize();
  }
  return GeometryOfDiskType(buffer[p]).value_or(Geometry80Track2Side).ImageSize();
}

namespace {

// What a recovery map or the medium left unreadable in an image's `span`
// file bytes from its first one.
void NoteUnreadable(const ExtractionRun& run, FoundImage& image, std::uint64_t span) {
  if (run.unreadable == nullptr) return;
  const std::int64_t end = image.fileOffset + static_cast<std::int64_t>(span);
  image.unreadable = run.unreadable->Inside(
      static_cast<std::uint64_t>(std::max<std::int64_t>(image.fileOffset, 0)),
      static_cast<std::uint64_t>(std::max<std::int64_t>(end, 0)));
  image.unreadableSectors = SectorsTouched(image.unreadable, run.sectorSize);
}

// How many byte-stream hits may wait for the files to be known, and how many
// of their bytes (a writing run keeps each one's image) before the scan
// waits for the files instead.
constexpr std::size_t MaxWaitingHits = 4096;
constexpr std::size_t MaxWaitingBytes = std::size_t{8} << 20;

// Whether a hit that waits keeps its image's bytes: a run that writes, or
// whose front end takes them.
bool KeepsImageBytes(const ExtractionRun& run) {
  return !run.options.dryRun || run.options.imageBytes;
}

// Hands a byte-stream hit to the images found as files. False when a file
// has taken it.
bool OfferToFiles(ExtractionRun& run, FoundImage& image, const RawFind& find, ScanSink& sink) {
  FileFinds* files = run.options.fileFinds;
  if (files == nullptr) return true;
  // Images found as files that begin before this one take their numbers first.
  files->TakeBefore(image.fileOffset, run, sink);
  if (run.layout != Layout::Plain) return true;
  switch (files->Claim(image.fileOffset, find, run, sink)) {
    case RawHit::Unclaimed:
      break;
    case RawHit::TakenThroughFile:
      return false;
    case RawHit::SplitByFragment:
      image.notWritten = "its bytes run on into another file";
      break;
  }
  return true;
}

// Takes the hits that waited, in the order the scan found them, each as it
// would have been taken then.
void TakeWaitingHits(ExtractionRun& run, ScanSink& sink) {
  run.filesKnown = true;
  std::vector<WaitingHit> waiting = std::move(run.waiting);
  run.waiting.clear();
  run.waitingBytes = 0;
  run.waitingImages = 0;
  for (WaitingHit& hit : waiting) {
    RawFind find = hit.find;
    if (!find.compressed) {
      find.judged = &hit.image;
      find.bytes = hit.bytes;
    }
    if (OfferToFiles(run, hit.image, find, sink)) hit.commit(run, hit.image, hit.bytes, sink);
  }
  if (!waiting.empty()) sink.ImagesWaiting(0);
}

// Takes a byte-stream hit: judged and committed once no file has taken it.
// While the files are still being found, the hit is judged at once and
// waits, with its bytes in a run that writes, up to a bound; then the run
// waits for the files.
void TakeHit(ExtractionRun& run, FoundImage& image, const RawFind& find,
             std::span<const std::uint8_t> bytes, const WaitingHit::Judge& judge,
             const WaitingHit::Commit& commit, ScanSink& sink, bool keepBytes) {
  FileFinds* files = run.options.fileFinds;
  if (files != nullptr && !run.filesKnown) {
    if (!files->Known(sink) && run.waiting.size() < MaxWaitingHits &&
        run.waitingBytes < MaxWaitingBytes) {
      judge(run, image, bytes);
      WaitingHit hit{std::move(image), find, {}, commit};
      if (keepBytes) hit.bytes.assign(bytes.begin(), bytes.end());
      run.waitingBytes += hit.bytes.size();
      run.waiting.push_back(std::move(hit));
      // Compressed data is no image until it is unpacked.
      if (!find.compressed) sink.ImagesWaiting(++run.waitingImages);
      return;
    }
    files->WaitKnown(false, sink);
    TakeWaitingHits(run, sink);
  }
  if (!OfferToFiles(run, image, find, sink)) return;
  judge(run, image, bytes);
  commit(run, image, bytes, sink);
}

}  // namespace

void FinishFileFinds(ExtractionRun& run, ScanSink& sink) {
  FileFinds* files = run.options.fileFinds;
  if (files == nullptr) return;
  if (!run.filesKnown) {
    // A stopped run takes what was found so far, and the hits it has. Where
    // the stop cut the search for files short, any hit may be the first
    // fragment of a file never found: it is reported, but not written from
    // the bytes that follow it.
    if (!files->WaitKnown(run.cancelled, sink)) {
      for (WaitingHit& hit : run.waiting) {
        if (hit.image.notWritten.empty()) {
          hit.image.notWritten = "the stop came before its file system was read";
        }
      }
    }
    TakeWaitingHits(run, sink);
  }
  if (!run.cancelled) files->TakeBefore(std::numeric_limits<std::int64_t>::max(), run, sink);
}

void WriteFoundImage(ExtractionRun& run, std::span<const std::uint8_t> buffer, std::size_t p,
                     std::size_t size, ScanSink& sink) {
  const std::size_t start = p - DiskInfoOffset;
  FoundImage image;
  image.fileOffset = FileOffsetOf(run.layout, run.bufferStart + static_cast<std::int64_t>(start));
  image.layout = run.layout;
  // Only the recogniser's disk types get here; other geometries than 80 tracks
  // on two sides only when the run asked for them.
  image.geometry = GeometryOfDiskType(buffer[p]).value_or(Geometry80Track2Side);
  // The scan has read up to the image's end, so the list is complete. An
  // image of a half-rate layout spans twice its size in the file.
  NoteUnreadable(run, image, FileBytesPerStreamByte(image.layout) * size);
  TakeHit(run, image, RawFind{.kind = ImageKind::Trd, .length = size}, buffer.subspan(start, size),
          JudgeImage, CommitImage, sink, KeepsImageBytes(run));
}

void WriteFoundArchive(ExtractionRun& run, std::int64_t fileOffset, const SclArchive& archive,
                       std::span<const std::uint8_t> bytes, ScanSink& sink,
                       const std::string& notWritten) {
  const ArchiveBytes found = MeasureArchive(bytes, archive);
  FoundImage image;
  image.fileOffset = fileOffset;
  image.notWritten = notWritten;
  image.layout = Layout::Plain;
  NoteUnreadable(run, image, found.stored);
  TakeHit(
      run, image, RawFind{.kind = ImageKind::Scl, .length = found.stored},
      bytes.first(found.stored),
      [found](const ExtractionRun& r, FoundImage& i, std::span<const std::uint8_t> b) {
        JudgeArchive(r, i, found, b);
      },
      [found](ExtractionRun& r, FoundImage& i, std::span<const std::uint8_t> b, ScanSink& s) {
        CommitArchive(r, i, found, b, s);
      },
      sink, KeepsImageBytes(run));
}

namespace {

// The bytes of a file from `start` on, up to `length` of them, read out of
// turn.
class FileRange : public ByteSource {
 public:
  FileRange(InputFile& file, std::uint64_t start, std::uint64_t length)
      : file_(file), start_(start), length_(length) {}
  std::uint64_t Length() const override { return length_; }
  std::uint32_t SectorSize() const override { return file_.SectorSize(); }
  std::int64_t ReadAt(std::uint64_t offset, std::uint8_t* into, std::size_t size) override {
    if (offset >= length_) return 0;
    size = static_cast<std::size_t>(std::min<std::uint64_t>(size, length_ - offset));
    return file_.ReadAt(start_ + offset, into, size);
  }

 private:
  InputFile& file_;
  std::uint64_t start_;
  std::uint64_t length_;
};

// Bytes held in memory.
class HeldRange : public ByteSource {
 public:
  explicit HeldRange(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint64_t Length() const override { return bytes_.size(); }
  std::int64_t ReadAt(std::uint64_t offset, std::uint8_t* into, std::size_t size) override {
    if (offset >= bytes_.size()) return 0;
    const std::size_t n = std::min<std::size_t>(size, bytes_.size() - offset);
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), n, into);
    return static_cast<std::int64_t>(n);
  }

 private:
  std::span<const std::uint8_t> bytes_;
};

}  // namespace

void WriteFoundCompressed(ExtractionRun& run, std::int64_t fileOffset,
                          const CompressedHeader& header, InputFile& file,
                          std::span<const std::uint8_t> bytes, ScanSink& sink) {
  FoundImage image;
  image.fileOffset = fileOffset;
  image.layout = Layout::Plain;
  // A file that can be read out of turn is read again when the hit's turn
  // comes, as far as the header says the member reaches; a stream's bytes
  // are what the scan held.
  InputFile* const readAgain = file.Length() ? &file : nullptr;
  TakeHit(
      run, image, RawFind{.kind = ImageKind::Trd, .length = 0, .compressed = true}, bytes,
      [](const ExtractionRun&, FoundImage&, std::span<const std::uint8_t>) {},
      [header, readAgain](ExtractionRun& r, FoundImage& i, std::span<const std::uint8_t> b,
                          ScanSink& s) {
        // A hit that waited for the files when the run was stopped is said,
        // not unpacked: unpacking can take long, and the stop asked for none.
        if (r.cancelled) {
          s.Notice(CompressedPlaceName(header.kind, i.fileOffset) +
                   " is not unpacked: the scan was stopped first");
          return;
        }
        const auto start = static_cast<std::uint64_t>(i.fileOffset);
        if (readAgain != nullptr) {
          const std::uint64_t left = *readAgain->Length() - std::min(start, *readAgain->Length());
          FileRange source(*readAgain, start, std::min(left, header.extent.value_or(left)));
          r.options.compressedMembers->Take(r, header, i.fileOffset, source, s);
        } else {
          HeldRange source(
              b.first(std::min<std::uint64_t>(b.size(), header.extent.value_or(b.size()))));
          r.options.compressedMembers->Take(r, header, i.fileOffset, source, s);
        }
      },
      sink, readAgain == nullptr);
}

}  // namespace quillmoor
