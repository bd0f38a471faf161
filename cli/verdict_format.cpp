/*
 * Turns an image's verdict, its reasons and an earlier image with the same bytes into text and
 * JSON fragments for report lines, and formats counts with thousands separators for the note on
 * images held back.
 */
#include "verdict_format.h"

#include "report_format.h"

namespace quillmoor::cli {

std::string JoinedReasons(const FoundImage& image) {
  std::string joined;
  for (const std::string& reason : image.reasons) {
    if (!joined.empty()) joined += "; ";
    joined += reason;
  }
  return joined;
}

std::string VerdictTag(const FoundImage& image) {
  std::string tag = "[";
  tag += VerdictName(image.verdict);
  if (!image.reasons.empty()) {
    tag += ": ";
    tag += JoinedReasons(image);
  }
  tag += ']';
  return tag;
}

std::string EarlierName(const EarlierImage& earlier, std::string_view file) {
  std::string name = "image " + std::to_string(earlier.number);
  // The file is named only when the earlier image came from another scanned file.
  if (earlier.file != file) name += " of " + earlier.file;
  return name;
}

std::string VerdictJsonFields(const FoundImage& image, const std::optional<EarlierImage>& sameAs) {
  std::string reasons;
  for (const std::string& reason : image.reasons) {
    if (!reasons.empty()) reasons += ',';
    reasons += JsonString(reason);
  }
  return std::string(",\"verdict\":\"") + VerdictName(image.verdict) + "\",\"reasons\":[" +
         reasons + "],\"written\":" + (image.written ? "true" : "false") +
         ",\"sha256\":" + JsonString(image.sha256) +
         ",\"same_as\":" + (sameAs ? std::to_string(sameAs->number) : "null") +
         ",\"same_as_file\":" + (sameAs ? JsonString(sameAs->file) : "null");
}

std::string WithThousands(std::int64_t n) {
  const std::string digits = std::to_string(n);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    const std::size_t left = digits.size() - i;  // digits from here to the end
    // A comma goes before each digit that starts a group of three counted from the right, never
    // first and never right after the sign: -1234567 gives -1,234,567.
    if (i > 0 && digits[i - 1] != '-' && left % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

std::string HeldBackNote(int doubtful, int repeats) {
  if (doubtful == 0 && repeats == 0) return {};
  std::string note = " (";
  if (doubtful > 0) note += WithThousands(doubtful) + " doubtful, ";
  // Each nonzero count ends with ", " and the note closes with "not written)": 1 doubtful and 2
  // repeats give " (1 doubtful, 2 repeats, not written)".
  if (repeats > 0) note += WithThousands(repeats) + (repeats == 1 ? " repeat, " : " repeats, ");
  return note + "not written)";
}

}  // namespace quillmoor::cli
