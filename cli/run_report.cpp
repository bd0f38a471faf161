/*
 * Gathers each scanned file and each image found into two lists, tying every image to the file
 * that was current when it arrived, and counts them on demand for the summary.
 */
#include "run_report.h"

namespace quillmoor::cli {

void RunReport::AddSource(const std::string& path) {
  sources_.push_back({path, 0, true, 0});
}

void RunReport::EndSource(std::uint64_t length, bool opened, std::size_t unreadableAreas) {
  if (sources_.empty()) return;
  Source& source = sources_.back();
  source.length = length;
  source.opened = opened;
  source.unreadableAreas = unreadableAreas;
}

void RunReport::AddImage(const FoundImage& image) {
  entries_.push_back({CurrentSource(), image});
}

RunReport::Summary RunReport::Totals(bool dryRun) const {
  Summary summary;
  for (const Source& source : sources_) {
    if (source.opened) ++summary.filesScanned;
    summary.unreadableAreas += source.unreadableAreas;
  }
  for (const Entry& entry : entries_) {
    ++summary.disksFound;
    // An image with a reason for not being written counts as held back even in a dry run, never
    // also as written.
    if (!entry.image.notWritten.empty()) {
      ++summary.heldBack;
    } else if (entry.image.written || dryRun) {
      ++summary.written;
    }
  }
  return summary;
}

}  // namespace quillmoor::cli
