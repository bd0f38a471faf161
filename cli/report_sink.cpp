#include "report_sink.h"

#include "catalogue_format.h"
#include "report_format.h"
#include "stop_request.h"

#include <cstring>

namespace quillmoor::cli {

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
  for (EnclosingImages& images : enclosing_) images.Clear();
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
  Report(format_ == ReportFormat::Json ? FileJson(path_, found) : FoundLine(found));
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

void ReportSink::ImageFound(const FoundImage& image) {
  ++imagesSoFar_;
  if (imageObserver_) imageObserver_(image);
  const std::optional<int> inside = enclosing_[static_cast<std::size_t>(image.layout)].Add(
      image.number, StreamPositionOf(image.layout, image.fileOffset),
      static_cast<std::int64_t>(image.geometry.ImageSize()));
  // An image that could not be written has had its error line already,
  // unless it carries its reason (the target was full before it came).
  if (!image.written && !dryRun_ && image.notWritten.empty()) return;
  if (image.written && !announcedFolder_.empty()) {
    Error("Writing into " + announcedFolder_);
    announcedFolder_.clear();
  }
  Report(format_ == ReportFormat::Json ? ImageJson(path_, image, inside)
                                       : ImageLine(image, inside));
  // JSON carries the catalogue always; text only when asked, a line a file.
  if (listFiles_ && format_ == ReportFormat::Text) {
    for (const CatalogueEntry& entry : image.files) Report(CatalogueEntryLine(entry));
  }
}

void ReportSink::ChunkScanned(std::uint64_t bytesScanned, std::optional<std::uint64_t> fileLength) {
  progress_.Update(bytesScanned, fileLength, imagesSoFar_);
}

void ReportSink::OpenFailed(const std::string& path, int errorNumber) {
  failed_ = true;
  opened_ = false;
  Error("Cant open file: " + path + " (" + std::strerror(errorNumber) + ")");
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
