#include "image_writer.h"

#include "default_output_folder.h"
#include "disk_verdict.h"
#include "image_digest.h"
#include "image_naming.h"
#include "output_file.h"
#include "trd_catalogue.h"
#include "trd_recogniser.h"
#include "unreadable_areas.h"

#include <algorithm>
#include <filesystem>
#include <utility>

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

}  // namespace

void TakeImage(ExtractionRun& run, FoundImage& image, std::span<const std::uint8_t> bytes,
               ScanSink& sink) {
  const std::string name = CleanLabel(ReadLabel(bytes.subspan(LabelOffset, LabelLength)));
  run.found += 1;
  sink.SetStatus(FieldLabel, "\"" + name + "\"");
  sink.SetStatus(FieldCount, " Find: " + std::to_string(run.found));

  image.number = run.found;
  image.label = name;
  image.length = bytes.size();
  Catalogue catalogue = ReadCatalogue(bytes);
  DiskVerdict verdict = JudgeDisk(bytes, catalogue);
  image.files = std::move(catalogue.entries);
  image.verdict = verdict.verdict;
  image.reasons = std::move(verdict.reasons);
  // A file named as a disk is kept whatever its verdict, so it is hashed as
  // one that can be a disk.
  const bool canBeDisk = image.verdict != Verdict::Doubtful || image.namedAsDisk;
  if (run.options.digests == DigestChoice::All ||
      (run.options.digests == DigestChoice::NotDoubtful && canBeDisk)) {
    image.sha256 = Sha256Hex(bytes);
  }
  // A reason given beforehand stands; otherwise the front end may hold the
  // image back, in a dry run too, so that a dry run reports what a writing
  // run would write.
  if (image.notWritten.empty()) image.notWritten = sink.HoldBack(image);
  if (!run.options.dryRun && image.notWritten.empty() && run.outOfSpace) {
    // The target filled up earlier in this run: its one box has been shown.
    image.notWritten = "no space";
  } else if (!run.options.dryRun && image.notWritten.empty()) {
    if (!run.folderReady) SettleTargetFolder(run);
    const std::string fileName = OutputFileName(run.found, name);
    const std::string target = run.targetDir + fileName;
    switch (WriteWholeFile(target, bytes)) {
      case WriteOutcome::Written:
        image.outputPath = target;
        image.written = true;
        run.written += 1;
        break;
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
  }
  sink.ImageBytes(image, bytes);
  sink.ImageFound(image);
}

void WriteFoundImage(ExtractionRun& run, std::span<const std::uint8_t> buffer, std::size_t p,
                     ScanSink& sink) {
  const std::size_t start = p - DiskInfoOffset;
  FoundImage image;
  image.fileOffset = FileOffsetOf(run.layout, run.bufferStart + static_cast<std::int64_t>(start));
  image.layout = run.layout;
  if (FileFinds* files = run.options.fileFinds; files != nullptr) {
    // Images found as files that begin before this one take their numbers first.
    files->TakeBefore(image.fileOffset, run, sink);
    if (run.layout == Layout::Plain) {
      switch (files->Claim(image.fileOffset, buffer[p], run, sink)) {
        case RawHit::Unclaimed:
          break;
        case RawHit::TakenThroughFile:
          return;
        case RawHit::SplitByFragment:
          image.notWritten = "its bytes run on into another file";
          break;
      }
    }
  }
  // Only the recogniser's disk types get here; other geometries than 80 tracks
  // on two sides only when the run asked for them.
  image.geometry = GeometryOfDiskType(buffer[p]).value_or(Geometry80Track2Side);
  const std::span<const std::uint8_t> imageBytes =
      buffer.subspan(start, image.geometry.ImageSize());
  if (run.unreadable != nullptr) {
    // The scan has read up to the image's end, so the list is complete. An
    // image of a half-rate layout spans twice its size in the file.
    const std::int64_t end =
        image.fileOffset + static_cast<std::int64_t>(FileBytesPerStreamByte(image.layout) *
                                                     image.geometry.ImageSize());
    image.unreadable = run.unreadable->Inside(
        static_cast<std::uint64_t>(std::max<std::int64_t>(image.fileOffset, 0)),
        static_cast<std::uint64_t>(std::max<std::int64_t>(end, 0)));
    image.unreadableSectors = SectorsTouched(image.unreadable, run.sectorSize);
  }
  TakeImage(run, image, imageBytes, sink);
}

}  // namespace quillmoor
