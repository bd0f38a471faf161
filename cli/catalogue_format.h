#pragma once

#include "disk_geometry.h"
#include "trd_catalogue.h"

#include <string>
#include <vector>

namespace quillmoor::cli {

// Catalogue bytes for a terminal: printable ASCII stays, every other byte, and
// the backslash that would make the form ambiguous, becomes \xNN (upper-case
// hexadecimal).
std::string PrintableBytes(const std::uint8_t* bytes, std::size_t count);

// One file of a disk's catalogue as TR-DOS lists it, indented under its image:
//   "    GAMES    B start 23773 length 6912 sectors 27 track 1 sector 0"
// name (8 characters) and type letter, the start and length words, the size
// in sectors, the first track and sector, and " deleted" for a name that
// starts with byte 1.
std::string CatalogueEntryLine(const CatalogueEntry& entry);

// The catalogue as a JSON array of objects:
//   [{"name":"GAMES   ","type":"B","start":23773,"length":6912,"sectors":27,
//     "track":1,"sector":0,"deleted":false}]
// Names and types are the stored bytes, escaped as JsonString does.
std::string CatalogueJson(const std::vector<CatalogueEntry>& files);

// " [40 tracks, 2 sides]": the disk's shape, for a line of text.
std::string GeometryText(const DiskGeometry& geometry);

}  // namespace quillmoor::cli
