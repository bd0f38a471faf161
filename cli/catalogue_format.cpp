/*
 * Turns TR-DOS catalogue entries into text: one indented line per file for a terminal, one JSON
 * array for a whole catalogue, and a bracketed note of a disk's tracks and sides. The terminal
 * line escapes name and type through PrintableBytes, while the JSON form hands the raw stored
 * bytes to JsonString, so the two forms escape the same name differently.
 */
#include "catalogue_format.h"

#include "report_format.h"

#include <cstdio>
#include <string_view>

namespace quillmoor::cli {
namespace {

// Space through tilde, the printable ASCII range; every byte outside it is written as an escape.
constexpr std::uint8_t FirstPrintable = 0x20;
constexpr std::uint8_t LastPrintable = 0x7E;

// Views the stored bytes as characters without copying them, so that JsonString does all the
// escaping for the JSON form.
std::string_view AsText(const std::uint8_t* bytes, std::size_t count) {
  return {reinterpret_cast<const char*>(bytes), count};
}

}  // namespace

std::string PrintableBytes(const std::uint8_t* bytes, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t c = bytes[i];
    // The backslash is escaped too, as \x5C, so a name that really holds the four characters \x41
    // cannot be read back as the single byte 0x41.
    if (c >= FirstPrintable && c <= LastPrintable && c != '\\') {
      text += static_cast<char>(c);
    } else {
      // Eight bytes hold the four characters of \xNN and the terminating zero, with room to spare.
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      text += escaped;
    }
  }
  return text;
}

std::string CatalogueEntryLine(const CatalogueEntry& entry) {
  std::string line = "    " + PrintableBytes(entry.name.data(), entry.name.size()) + " " +
                     PrintableBytes(&entry.type, 1) + " start " + std::to_string(entry.start) +
                     " length " + std::to_string(entry.length) + " sectors " +
                     std::to_string(entry.sectors) + " track " + std::to_string(entry.firstTrack) +
                     " sector " + std::to_string(entry.firstSector);
  if (entry.Deleted()) line += " deleted";
  return line;
}

std::string CatalogueJson(const std::vector<CatalogueEntry>& files) {
  std::string json = "[";
  for (const CatalogueEntry& entry : files) {
    // A comma goes before every object but the first: the string is longer than its opening
    // bracket only once an object has been added.
    if (json.size() > 1) json += ",";
    json += "{\"name\":" + JsonString(AsText(entry.name.data(), entry.name.size())) +
            ",\"type\":" + JsonString(AsText(&entry.type, 1)) +
            ",\"start\":" + std::to_string(entry.start) +
            ",\"length\":" + std::to_string(entry.length) +
            ",\"sectors\":" + std::to_string(entry.sectors) +
            ",\"track\":" + std::to_string(entry.firstTrack) +
            ",\"sector\":" + std::to_string(entry.firstSector) +
            ",\"deleted\":" + (entry.Deleted() ? "true" : "false") + "}";
  }
  return json + "]";
}

std::string GeometryText(const DiskGeometry& geometry) {
  // The singular is used only for exactly one side, so a geometry of 0 sides reads "0 sides]".
  return " [" + std::to_string(geometry.tracks) + " tracks, " + std::to_string(geometry.sides) +
         (geometry.sides == 1 ? " side]" : " sides]");
}

}  // namespace quillmoor::cli
