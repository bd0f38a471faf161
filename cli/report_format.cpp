#include "report_format.h"

#include "catalogue_format.h"
#include "verdict_format.h"

#include <cstdint>
#include <cstdio>

namespace quillmoor::cli {
namespace {

// The length of the well-formed UTF-8 sequence that starts `text`, or 0 when
// its first byte does not start one (stray continuation bytes, overlong forms,
// surrogates and values above U+10FFFF all count as malformed).
std::size_t Utf8SequenceLength(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(0);
  std::size_t length = 0;
  std::uint8_t low = 0x80;  // the range the second byte must fall in
  std::uint8_t high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
  } else {
    return 0;
  }
  if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

std::string HexEscape(const char* prefix, std::uint8_t value) {
  char escaped[8];
  std::snprintf(escaped, sizeof escaped, "%s%02x", prefix, value);
  return escaped;
}

std::string OptionalNumber(std::optional<int> value) {
  return value ? std::to_string(*value) : "null";
}

// [[start,end],...]: file offsets, end exclusive.
std::string RangesJson(std::span<const ByteRange> ranges) {
  std::string json = "[";
  for (const ByteRange& range : ranges) {
    if (json.size() > 1) json += ',';
    json += '[';
    json += std::to_string(range.start);
    json += ',';
    json += std::to_string(range.end);
    json += ']';
  }
  return json + "]";
}

// What an image holds when nothing of it is missing: a disk's size, an
// archive's length.
std::uint64_t WholeLength(const FoundImage& image) {
  return image.kind == ImageKind::Scl ? image.wholeLength : image.geometry.ImageSize();
}

// An archive that the end of the scanned file, or of its own file, cut short.
bool CutShort(const FoundImage& image) {
  return image.kind == ImageKind::Scl && image.length < image.wholeLength;
}

// The shape of a disk other than 80 tracks on two sides, "[scl]" for an
// archive; nothing for the usual disk, so that a default run's lines stay as
// they were.
std::string ShapeText(const FoundImage& image) {
  if (image.kind == ImageKind::Scl) return " [scl]";
  const DiskGeometry& g = image.geometry;
  if (g.diskType == Geometry80Track2Side.diskType && g.tracks == Geometry80Track2Side.tracks &&
      g.sides == Geometry80Track2Side.sides) {
    return {};
  }
  return GeometryText(g);
}

// " unpacked to PATH" or " not unpacked: REASON" for an archive of a run that
// unpacks them.
std::string UnpackText(const FoundImage& image) {
  if (!image.unpackedPath.empty()) return " unpacked to " + image.unpackedPath;
  if (!image.notUnpacked.empty()) return " not unpacked: " + image.notUnpacked;
  return {};
}

// "source":null, or where a disk found as a file was stored:
// {"volume":"FAT32","path":"ZXCARD/ELITE.TRD","state":"deleted","reassembled":false,
//  "stored":255488,"fragments":[[0,1050624,4096],...]} (file offset, offset
// in the scanned file or null where the file system stores no bytes, length).
std::string SourceJson(const FoundImage& image) {
  if (!image.origin) return "null";
  const FileOrigin& origin = *image.origin;
  std::string json =
      "{\"volume\":" + JsonString(origin.volume) + ",\"path\":" + JsonString(origin.path) +
      ",\"state\":" + (origin.deleted ? "\"deleted\"" : "\"allocated\"") +
      ",\"reassembled\":" + (origin.reassembled ? "true" : "false") +
      ",\"stored\":" + std::to_string(origin.storedLength) +
      ",\"offset_in_file\":" + std::to_string(origin.offsetInFile) + ",\"fragments\":[";
  for (std::size_t i = 0; i < origin.fragments.size(); ++i) {
    const Fragment& f = origin.fragments[i];
    json += (i == 0 ? "[" : ",[") + std::to_string(f.fileOffset) + "," +
            (f.sparse ? "null" : std::to_string(f.imageOffset)) + "," + std::to_string(f.length) +
            "]";
  }
  return json + "]}";
}

// "container":null, or the names from the scanned file to the member that
// held the image: ["games.zip","DISKS.TAR","ELITE.TRD"].
std::string ContainerJson(const FoundImage& image) {
  if (image.container.empty()) return "null";
  std::string json = "[";
  for (const std::string& name : image.container) {
    if (json.size() > 1) json += ',';
    json += JsonString(name);
  }
  return json + "]";
}

}  // namespace

std::string MemberPath(const FoundImage& image) {
  std::string path;
  for (const std::string& name : image.container) path += (path.empty() ? "" : ":") + name;
  return path;
}

std::string JsonString(std::string_view bytes) {
  std::string json = "\"";
  for (std::size_t i = 0; i < bytes.size();) {
    const auto c = static_cast<std::uint8_t>(bytes[i]);
    if (c >= 0x80) {
      const std::size_t length = Utf8SequenceLength(bytes.substr(i));
      if (length == 0) {
        json += HexEscape("\\udc", c);
        ++i;
      } else {
        json.append(bytes.substr(i, length));
        i += length;
      }
      continue;
    }
    if (c == '"' || c == '\\') {
      json += '\\';
      json += static_cast<char>(c);
    } else if (c == '\n') {
      json += "\\n";
    } else if (c == '\t') {
      json += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      json += HexEscape("\\u00", c);
    } else {
      json += static_cast<char>(c);
    }
    ++i;
  }
  return json + "\"";
}

std::string OriginText(const FoundImage& image) {
  const FileOrigin& origin = *image.origin;
  std::string text = " file " + origin.path + " in " + origin.volume;
  if (origin.offsetInFile > 0)
    text += " at byte " + WithThousands(static_cast<std::int64_t>(origin.offsetInFile));
  std::string states;
  const auto add = [&states](const std::string& state) {
    states += (states.empty() ? "" : ", ") + state;
  };
  if (origin.deleted) add("deleted");
  if (origin.reassembled) add("reassembled");
  // What the file holds from where the image begins.
  const std::uint64_t held =
      origin.storedLength - std::min(origin.storedLength, origin.offsetInFile);
  const auto stored = static_cast<std::int64_t>(held);
  if (held < WholeLength(image)) {
    add("cut short: " + WithThousands(stored) + " bytes stored");
  } else if (origin.offsetInFile == 0 && held > image.length) {
    add(std::string(image.kind == ImageKind::Scl ? "longer than its archive: "
                                                 : "longer than a disk: ") +
        WithThousands(stored) + " bytes stored");
  }
  if (!states.empty()) text += " (" + states + ")";
  return text;
}

std::string ImageLine(const FoundImage& image, const ImageContext& context) {
  std::string line = std::to_string(image.number) + " " + std::to_string(image.fileOffset) + " \"" +
                     image.label + "\"";
  line += ShapeText(image);
  if (image.layout != Layout::Plain) line += " [" + std::string(LayoutName(image.layout)) + "]";
  if (image.written) line += " " + image.outputPath;
  if (image.origin) line += OriginText(image);
  if (!image.container.empty()) line += " member " + MemberPath(image);
  // Said of the file that held it, for an archive found as a file.
  if (CutShort(image) && !image.origin) {
    line +=
        " (cut short: " + WithThousands(static_cast<std::int64_t>(image.length)) + " bytes stored)";
  }
  if (context.inside) line += " (inside image " + std::to_string(*context.inside) + ")";
  line += ' ';
  line += VerdictTag(image);
  if (context.sameAs) line += " (same as " + EarlierName(*context.sameAs, context.file) + ")";
  if (!image.notWritten.empty()) line += " not written: " + image.notWritten;
  line += UnpackText(image);
  if (image.unreadableSectors > 0) {
    line += " (" + std::to_string(image.unreadableSectors) + " unreadable sectors)";
  }
  return line;
}

std::string FoundLine(const FileSummary& summary) {
  return "Found files: " + std::to_string(summary.kept) +
         HeldBackNote(summary.heldDoubtful, summary.heldRepeats);
}

std::string ImageJson(const FoundImage& image, const ImageContext& context) {
  const bool archive = image.kind == ImageKind::Scl;
  const auto optionalText = [](const std::string& text) {
    return text.empty() ? std::string("null") : JsonString(text);
  };
  return "{\"file\":" + JsonString(context.file) + ",\"number\":" + std::to_string(image.number) +
         ",\"offset\":" + std::to_string(image.fileOffset) +
         ",\"label\":" + JsonString(image.label) +
         ",\"output\":" + (image.written ? JsonString(image.outputPath) : "null") +
         ",\"inside\":" + OptionalNumber(context.inside) +
         ",\"tracks\":" + (archive ? "null" : std::to_string(image.geometry.tracks)) +
         ",\"sides\":" + (archive ? "null" : std::to_string(image.geometry.sides)) +
         ",\"files\":" + CatalogueJson(image.files) +
         ",\"layout\":" + JsonString(LayoutName(image.layout)) +
         ",\"unreadable\":" + RangesJson(image.unreadable) +
         VerdictJsonFields(image, context.sameAs) + ",\"source\":" + SourceJson(image) +
         ",\"container\":" + ContainerJson(image) +
         ",\"kind\":" + JsonString(ImageKindName(image.kind)) +
         ",\"size\":" + std::to_string(image.length) +
         ",\"cut_short\":" + (CutShort(image) ? "true" : "false") +
         ",\"unpacked\":" + optionalText(image.unpackedPath) +
         ",\"not_unpacked\":" + optionalText(image.notUnpacked) + "}";
}

std::string FileJson(const FileSummary& summary) {
  return "{\"file\":" + JsonString(summary.file) + ",\"found\":" + std::to_string(summary.kept) +
         ",\"unreadable\":" + RangesJson(summary.unreadable) +
         ",\"doubtful_not_written\":" + std::to_string(summary.heldDoubtful) +
         ",\"repeats_not_written\":" + std::to_string(summary.heldRepeats) + "}";
}

std::string UnreadableLine(std::string_view file, ByteRange range) {
  return "Cant read bytes " + std::to_string(range.start) + "-" + std::to_string(range.end) +
         " of " + std::string(file);
}

}  // namespace quillmoor::cli
