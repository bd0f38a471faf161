#include "report_sink.h"

#include "catalogue_format.h"
#include "report_format.h"
#include "stop_request.h"
#include "verdict_format.h"

#include <cstring>

namespace quillmoor::cli {
namespace {

// How many bytes from its first one an image's bytes lie in, one after
// another, in the scanned file: its size in its layout's bytes (twice that in
// the file for a half-rate one), or a file's first fragment.
std::int64_t SpanInFile(const FoundImage& image) {
  if (image.origin) {
    const std::vector<Fragment>& fragments = image.origin->fragments;
    return fragments.empty() || fragments.front().sparse
               ? 0
               : static_cast<std::int64_t>(fragments.front().length);
  }
  if (image.kind == ImageKind::Scl) return static_cast<std::int64_t>(image.length);
  return static_cast<std::int64_t>(FileBytesPerStreamByte(image.layout) *
                                   image.geometry.ImageSize());
}

}  // namespace

ReportSink::ReportSink(std::FILE* report, std::FILE* errors, ProgressBar& progress,
                       ReportFormat format, bool dryRun, bool fileHeadings)
    : report_(report),
      errors_(errors),
      progress_(progress),
      format_(format),
      dryRun_(dryRun),
      fileHeadings_(fileHeadings && format == ReportFormat::Text) {
}

void ReportSink::BeginFile(const std::string& path) {
  path_ = path;
  opened_ = true;
  imagesSoFar_ = 0;
  imagesWaiting_ = 0;
  lengthSeen_ = 0;
  heldDoubtful_ = 0;
  heldRepeats_ = 0;
  for (EnclosingImages& images : enclosing_) images.Clear();
  container_.clear();
  for (EnclosingImages& images : memberEnclosing_) images.Clear();
  unreadable_.clear();
  progress_.Start();
  // JSON lines name their file; text lines need a heading to tell files apart.
  if (fileHeadings_) Report((firstFile_ ? "" : "\n") + path + ":");
  firstFile_ = false;
}

void ReportSink::EndFile(int found) {
  progress_.Clear();
  // A file that could not be opened was not scanned: its error says so, and a
  // count would suggest otherwise.
  if (!opened_) return;
  // The count is of the images worth keeping; those held back are counted
  // beside it.
  const FileSummary summary{path_, found - heldDoubtful_ - heldRepeats_, heldDoubtful_,
                            heldRepeats_, unreadable_};
  Report(format_ == ReportFormat::Json ? FileJson(summary) : FoundLine(summary));
}

void ReportSink::Notice(const std::string& text) {
  if (!text.empty()) Error(text);
}

// The status bar's texts say nothing the report lines do not.
void ReportSink::SetStatus(StatusField /*field*/, const std::string& /*text*/) {
}

void ReportSink::Pause(int /*milliseconds*/) {
}

bool ReportSink::PollCloseRequest() {
  return StopRequested();
}

// Every box a run raises is an "Error!" box, and its text names the failure.
void ReportSink::ShowMessage(const std::string& /*title*/, const std::string& text) {
  failed_ = true;
  Error(text);
}

// A doubtful image first: its repeats are doubtful too.
std::string ReportSink::HoldBack(const FoundImage& image) {
  // A file whose name says it is a disk is one, whatever chance could make of
  // its catalogue.
  if (rules_.doubtful && image.verdict == Verdict::Doubtful && !image.namedAsDisk) {
    ++heldDoubtful_;
    return "doubtful (" + JoinedReasons(image) + ")";
  }
  if (rules_.repeats && !image.sha256.empty()) {
    if (const std::optional<EarlierImage> written = repeats_.Written(image.sha256)) {
      ++heldRepeats_;
      return "same as " + EarlierName(*written, path_);
    }
  }
  return {};
}

void ReportSink::ImageBytes(const FoundImage& image, std::span<const std::uint8_t> bytes) {
  if (bytesObserver_) bytesObserver_(image, bytes);
}

void ReportSink::ImageFound(const FoundImage& image) {
  ++imagesSoFar_;
  if (imageObserver_) imageObserver_(image);
  // Compared within one layout, where an image spans its size in the layout's
  // bytes: twice that in the file for a half-rate one.
  // An image in a member of an archive is compared with the images of the
  // same member only: offsets in one member say nothing of where the file's
  // own images or another member's lie.
  EnclosingImages* enclosing = enclosing_;
  if (!image.container.empty()) {
    if (image.container != container_) {
      for (EnclosingImages& images : memberEnclosing_) images.Clear();
      container_ = image.container;
    }
    enclosing = memberEnclosing_;
  }
  ImageContext context{path_, {}, {}};
  context.inside = enclosing[static_cast<std::size_t>(image.layout)].Add(
      image.number, image.fileOffset, SpanInFile(image));
  if (!image.sha256.empty()) context.sameAs = repeats_.First(image.sha256);
  // A dry run counts what a writing run would write.
  const bool kept = image.written || (dryRun_ && image.notWritten.empty());
  if (!image.sha256.empty()) repeats_.Record(image.sha256, {path_, image.number}, kept);
  // An image that could not be written has had its error line already,
  // unless it carries its reason (held back, or the target was full).
  if (!image.written && !dryRun_ && image.notWritten.empty()) return;
  if (image.written && !announcedFolder_.empty()) {
    Error("Writing into " + announcedFolder_);
    announcedFolder_.clear();
  }
  if (format_ == ReportFormat::Json) {
    Report(ImageJson(image, context));
    return;
  }
  Report(ImageLine(image, context));
  // The catalogue under the line, a file a line, when asked; JSON always
  // carries it.
  if (listFiles_) {
    for (const CatalogueEntry& entry : image.files) Report(CatalogueEntryLine(entry));
  }
}

void ReportSink::ChunkScanned(std::uint64_t bytesScanned, std::optional<std::uint64_t> fileLength) {
  lengthSeen_ = fileLength.value_or(bytesScanned);
  progress_.Update(bytesScanned, fileLength, imagesSoFar_ + imagesWaiting_);
}

void ReportSink::OpenFailed(const std::string& path, int errorNumber) {
  failed_ = true;
  opened_ = false;
  Error("Cant open file: " + path + " (" + std::strerror(errorNumber) + ")");
}

void ReportSink::UnreadableBytes(std::uint64_t start, std::uint64_t end) {
  failed_ = true;
  unreadable_.push_back({start, end});
  Error(UnreadableLine(path_, {start, end}));
}

// Each unreadable range has had its line; the window's summary box would say
// it again. A run stopped by an error with nothing to show for it says so.
void ReportSink::ReadFailed(const std::string& path, std::uint64_t /*unreadableSectors*/) {
  failed_ = true;
  if (unreadable_.empty()) Error("Cant read file: " + path);
}

void ReportSink::Report(const std::string& line) {
  progress_.Clear();
  std::fputs(line.c_str(), report_);
  std::fputc('\n', report_);
  // A script reading the lines as they come sees each image at once.
  std::fflush(report_);
}

void ReportSink::Error(const std::string& line) {
  progress_.Clear();
  std::fputs(line.c_str(), errors_);
  std::fputc('\n', errors_);
  std::fflush(errors_);
}

}  // namespace quillmoor::cli
