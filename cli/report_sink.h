#pragma once

#include "enclosing_images.h"
#include "image_repeats.h"
#include "progress_bar.h"
#include "scan_sink.h"

#include <cstdio>
#include <functional>
#include <iterator>
#include <span>
#include <string>
#include <vector>

namespace quillmoor::cli {

enum class ReportFormat { Text, Json };

// Which images a run that writes keeps back. By default none: every image
// is written, as the window writes them.
struct HoldBackRules {
  bool doubtful = false;  // images whose verdict is doubtful
  bool repeats = false;   // images with the same bytes as one written before
};

// Carries a run's events to a terminal or a script: a line per image and per
// file on `report`, errors on `errors`, and the progress bar. Never pauses; a
// run is cancelled only once SIGINT or SIGTERM has arrived (StopRequested).
class ReportSink : public ScanSink {
 public:
  ReportSink(std::FILE* report, std::FILE* errors, ProgressBar& progress, ReportFormat format,
             bool dryRun, bool fileHeadings);

  // Text reports list each image's catalogue under its line.
  void ListFiles(bool list) { listFiles_ = list; }

  // Also hands every image found to `observer`, whether it was written or not.
  void ObserveImages(std::function<void(const FoundImage&)> observer) {
    imageObserver_ = std::move(observer);
  }

  // Also hands every image's bytes to `observer`, just before the image
  // itself; the bytes last only for the call.
  void ObserveImageBytes(
      std::function<void(const FoundImage&, std::span<const std::uint8_t>)> observer) {
    bytesObserver_ = std::move(observer);
  }

  // Set before the first file.
  void SetHoldBack(HoldBackRules rules) { rules_ = rules; }

  // Call around each file's run.
  void BeginFile(const std::string& path);
  void EndFile(int found);
  // How much of the current file the run saw: its length when known
  // beforehand, else what was read of it (a pipe's whole length at its end).
  std::uint64_t LengthSeen() const { return lengthSeen_; }
  // Whether the current file could be opened, and its unreadable ranges.
  bool Opened() const { return opened_; }
  std::span<const ByteRange> UnreadableSeen() const { return unreadable_; }
  // A line for the reader on the error stream that is no failure; nothing
  // for an empty text.
  void Notice(const std::string& text) override;
  // The folder the current file's images go to, when the report must say so
  // (a device or a stream, whose images do not go beside it): "Writing into
  // FOLDER" on `errors` before its first image written.
  void AnnounceFolder(const std::string& folder) { announcedFolder_ = folder; }

  // True once any file could not be opened or read (in part, too), or any
  // image could not be created or written.
  bool HadFailure() const { return failed_; }

  void SetStatus(StatusField field, const std::string& text) override;
  void Pause(int milliseconds) override;
  bool PollCloseRequest() override;
  void ShowMessage(const std::string& title, const std::string& text) override;
  std::string HoldBack(const FoundImage& image) override;
  void ImageBytes(const FoundImage& image, std::span<const std::uint8_t> bytes) override;
  void ImageFound(const FoundImage& image) override;
  void ImagesWaiting(int count) override { imagesWaiting_ = count; }
  void ChunkScanned(std::uint64_t bytesScanned, std::optional<std::uint64_t> fileLength) override;
  void OpenFailed(const std::string& path, int errorNumber) override;
  void UnreadableBytes(std::uint64_t start, std::uint64_t end) override;
  void ReadFailed(const std::string& path, std::uint64_t unreadableSectors) override;

 private:
  void Report(const std::string& line);
  void Error(const std::string& line);

  std::FILE* report_;
  std::FILE* errors_;
  ProgressBar& progress_;
  ReportFormat format_;
  bool dryRun_;
  bool fileHeadings_;  // several files in text: a "FILE:" line before each
  bool firstFile_ = true;
  bool failed_ = false;
  bool listFiles_ = false;
  std::function<void(const FoundImage&)> imageObserver_;
  std::function<void(const FoundImage&, std::span<const std::uint8_t>)> bytesObserver_;
  std::string path_;
  std::vector<std::string> container_;  // the member the last image came from
  bool opened_ = false;
  int imagesSoFar_ = 0;
  int imagesWaiting_ = 0;  // found by the scan, numbered once the files are known
  // Images contain only images of their own layout.
  EnclosingImages enclosing_[std::size(AllLayouts)];
  EnclosingImages memberEnclosing_[std::size(AllLayouts)];  // of the member container_
  std::uint64_t lengthSeen_ = 0;
  std::string announcedFolder_;  // cleared once said
  HoldBackRules rules_;
  ImageRepeats repeats_;  // across every file of the command
  int heldDoubtful_ = 0;  // of the current file
  int heldRepeats_ = 0;
  std::vector<ByteRange> unreadable_;  // this file's, as reported
};

}  // namespace quillmoor::cli
