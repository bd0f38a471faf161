#pragma once

#include "image_repeats.h"
#include "scan_sink.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quillmoor::cli {

// What a report says of an image beyond the image itself.
struct ImageContext {
  std::string_view file;               // the FILE it was found in
  std::optional<int> inside;           // the earliest earlier image holding its first byte
  std::optional<EarlierImage> sameAs;  // the first image with the same bytes
};

// The text line for one image, for people reading a terminal:
//   1 2048 "GAMES" hdd_extract/1_GAMES.trd [consistent]
//   2 102048 "GAMES" hdd_extract/2_GAMES.trd (inside image 1) [consistent]
//   3 900000 "DEMO" [40 tracks, 1 side] [odd] [plausible: files out of order]
//       not written: same as image 1 (2 unreadable sectors)
//   4 1200000 "BOOT" [scl] hdd_extract/4_BOOT.scl [consistent] unpacked to hdd_extract/4_BOOT.trd
//   5 0 "ELITE" games_extract/5_ELITE.trd member games.zip:ELITE.TRD [consistent]
// Number, the offset of the image's first byte in the file, the cleaned label
// between double quotes (a cleaned label never holds one, and an empty label
// stays visible; an archive's first file name), the shape of a disk other
// than 80 tracks on two sides or "[scl]" for an archive, the layout unless
// plain, the output path (none when not written), where a file held it, the
// member of an archive that held it (its offset is then in the member), how
// much of an archive the file's end left, the enclosing image, the verdict,
// an earlier image with the same bytes, why it was not written, where its
// unpacked disk went or why there is none, and its unreadable sectors.
std::string ImageLine(const FoundImage& image, const ImageContext& context);

// Where a disk found as a file was stored, as ImageLine says it (image.origin
// must be set): " file ZXCARD/ELITE.TRD in FAT32 (deleted, reassembled, cut
// short: 255,488 bytes stored)".
std::string OriginText(const FoundImage& image);

// The names from the scanned file to the member of an archive that held the
// image, joined with ':' ("games.zip:DISKS/ELITE.TRD"); empty for an image
// found in the scanned file's own bytes.
std::string MemberPath(const FoundImage& image);

// What a report says of one FILE once it is scanned.
struct FileSummary {
  std::string_view file;
  int kept = 0;  // images found, less those held back
  int heldDoubtful = 0;
  int heldRepeats = 0;
  std::span<const ByteRange> unreadable;  // every unreadable range of the FILE
};

// The closing line of one file: "Found files: " + the count kept, and those
// held back in brackets: "Found files: 14 (1,013 doubtful, not written)".
std::string FoundLine(const FileSummary& summary);

// The same as one JSON object a line, for scripts:
//   {"file":"hdd.img","number":1,"offset":2048,"label":"GAMES",
//    "output":"hdd_extract/1_GAMES.trd","inside":null,"tracks":80,"sides":2,
//    "files":[{"name":"GAMES   ","type":"B",...}],"layout":"plain","unreadable":[]}
// "output" is null when nothing was written (a dry run); "files" is the
// catalogue, or an archive's headers, as CatalogueJson gives it ("tracks" and
// "sides" are null for an archive). "unreadable" lists the parts of the
// image, or of the whole file, that could not be read, as [start,end] file
// offsets, end exclusive.
// The verdict, writing and repeat fields follow (see VerdictJsonFields),
// then "source", "container" (the names from the scanned file to the member
// of an archive that held the image, or null), and last "kind" ("trd" or "scl"), "size" (the bytes
// written: a disk's size, an archive's length), "cut_short" (an archive whose file ended first),
// "unpacked" (the disk written from an archive, or null) and "not_unpacked" (why it gave none, or
// null); a FILE's object has "file", "found", "unreadable", "doubtful_not_written" and
// "repeats_not_written".
std::string ImageJson(const FoundImage& image, const ImageContext& context);
std::string FileJson(const FileSummary& summary);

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
