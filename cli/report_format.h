#pragma once

#include "scan_sink.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quillmoor::cli {

// The text line for one image, for people reading a terminal:
//   1 2048 "GAMES" hdd_extract/1_GAMES.trd
//   2 102048 "GAMES" hdd_extract/2_GAMES.trd (inside image 1)
//   3 4000001 "WORK" [odd] hdd_extract/3_WORK.trd
// Number, the offset of the image's first byte in the file, the cleaned label
// between double quotes (a cleaned label never holds one, and an empty label
// stays visible), the layout unless plain, and the output path; a dry run has
// no path. A disk of other than 80 tracks on two sides has its shape after the
// label:
//   3 900000 "DEMO" [40 tracks, 1 side] hdd_extract/3_DEMO.trd
std::string ImageLine(const FoundImage& image, std::optional<int> inside);

// The closing line of one file: "Found files: " + count.
std::string FoundLine(int found);

// The same as one JSON object a line, for scripts:
//   {"file":"hdd.img","number":1,"offset":2048,"label":"GAMES",
//    "output":"hdd_extract/1_GAMES.trd","inside":null,"tracks":80,"sides":2,
//    "files":[{"name":"GAMES   ","type":"B",...}],"layout":"plain","unreadable":[]}
// "output" is null when nothing was written (a dry run); "files" is the
// catalogue as CatalogueJson gives it. "unreadable" lists the parts of the
// image, or of the whole file, that could not be read, as [start,end] file
// offsets, end exclusive.
std::string ImageJson(std::string_view file, const FoundImage& image, std::optional<int> inside);
std::string FileJson(std::string_view file, int found, std::span<const ByteRange> unreadable = {});

// The error line for bytes [start, end) of `file` that could not be read:
//   Cant read bytes 1024-1536 of hdd.img
std::string UnreadableLine(std::string_view file, ByteRange range);

// `bytes` as a JSON string with its quotes. Quote, backslash and control
// characters are escaped; well-formed UTF-8 passes through unchanged. A path
// need not be UTF-8, so each byte that is not part of a well-formed sequence
// becomes the lone surrogate \udcXX (XX its value): the line stays valid UTF-8
// and the exact bytes can be recovered (Python: os.fsencode(json.loads(line)[...])).
std::string JsonString(std::string_view bytes);

}  // namespace quillmoor::cli
