#pragma once

#include "byte_layout.h"
#include "byte_range.h"
#include "disk_geometry.h"
#include "disk_verdict.h"
#include "trd_catalogue.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quillmoor {

// The three fields of the window's status bar.
enum StatusField : int {
  FieldCount = 0,     // " Find: " + images so far
  FieldLabel = 1,     // the last image's label between double quotes
  FieldProgress = 2,  // percentage + "%"
};

// One stretch of a file's bytes as they lie in the scanned file: `length`
// bytes from `fileOffset` in the file stand at `imageOffset` in the scanned
// file, or read as zeros where the file system stores none (`sparse`).
struct Fragment {
  std::uint64_t fileOffset = 0;
  std::uint64_t imageOffset = 0;
  std::uint64_t length = 0;
  bool sparse = false;

  friend bool operator==(const Fragment&, const Fragment&) = default;
};

// Where an image found as a file of a file system was stored.
struct FileOrigin {
  // The file system and the volume it fills, as a report names them:
  // "FAT32", "FAT32 in partition 2", "ext4 in partition 1 of data/card.img".
  std::string volume;
  // The file's path from the file system's root, '/' between names, as stored.
  std::string path;
  bool deleted = false;
  // A deleted file whose clusters, taken one after another, crossed clusters
  // live files own: it was read on through the free clusters that follow.
  bool reassembled = false;
  // The file's own length; shorter than the image when it was cut short, and
  // the image is then completed with zeros.
  std::uint64_t storedLength = 0;
  // Where in the file the image begins: 0 for a file that is a disk, more for
  // a disk pattern the byte-stream scan found inside a file (a disk's copy of
  // its catalogue, a disk kept inside another file), read on through the file.
  std::uint64_t offsetInFile = 0;
  // Where the bytes the image was read from lie, in file order.
  std::vector<Fragment> fragments;
};

// What an image is: a TR-DOS disk, or an SCL archive of TR-DOS files (only
// when the run looks for archives, ExtractOptions::findScl).
enum class ImageKind { Trd, Scl };

// "trd" or "scl": a report's word for the kind, and the written file's extension.
inline const char* ImageKindName(ImageKind kind) {
  return kind == ImageKind::Scl ? "scl" : "trd";
}

// What the front end learns about each image a run accepts.
struct FoundImage {
  ImageKind kind = ImageKind::Trd;
  int number = 0;               // its number within the run, from 1
  std::int64_t fileOffset = 0;  // offset of its first byte in the file; negative
                                // when the image starts before the file does
  std::string label;            // the cleaned disk label; an archive's first file name
  std::string outputPath;       // where it was written; empty on a dry run or failure
  bool written = false;         // true once the whole file is in place
  // Why a run that writes did not write it, as a report says after
  // "not written: "; empty when it was written, on a dry run, and when its
  // failure has been shown as a message already.
  std::string notWritten;
  std::string sha256;             // of the image's bytes, 64 lower-case hex digits, when asked for
  Layout layout = Layout::Plain;  // how the image's bytes lie in the file
  // The disk's shape, from its disk-type byte; the image is its ImageSize() long.
  // A disk formatted with more than 80 tracks (ExtractOptions::longDisks) has
  // as many as its image holds whole cylinders. Not used for an archive.
  DiskGeometry geometry = Geometry80Track2Side;
  // The catalogue's first fileCount entries, deleted ones included, as stored;
  // an archive's headers, placed where they lie once unpacked.
  std::vector<CatalogueEntry> files;
  // Whether it looks like a real disk, and the signs that disagree.
  Verdict verdict = Verdict::Consistent;
  std::vector<std::string> reasons;
  // The parts of the image that could not be read from the file (zeros were
  // written in their place) or that a recovery map marks as not recovered,
  // as file offsets clipped to the image; empty for a sound image.
  std::vector<ByteRange> unreadable;
  std::uint64_t unreadableSectors = 0;  // the file's sectors those parts touch
  // The bytes the image holds: its geometry's size, or more for a file that
  // holds a longer disk; an archive's own length, or what its file stores of
  // it when the file ends first.
  std::uint64_t length = 0;
  // An archive's length as its headers give it, with its sum when that
  // matches: more than `length` when it was cut short. 0 for a disk.
  std::uint64_t wholeLength = 0;
  // For an archive, when the run also unpacks archives
  // (ExtractOptions::sclToTrd): where the disk it unpacks to was written, or
  // why it gave none (a message has said so). Both empty on a dry run.
  std::string unpackedPath;
  std::string notUnpacked;
  // Set for an image found as a file of a file system; nothing for one the
  // byte-stream scan found where no file begins.
  std::optional<FileOrigin> origin;
  // For an image found in a member of an archive or in a compressed file:
  // the names from the scanned file's to the member's, outermost first
  // ("games.zip", "ELITE.TRD"); `fileOffset` is then the offset in the
  // member's bytes.
  std::vector<std::string> container;
  // For an image found in a member: where the outermost archive's bytes lie
  // in the scanned file, the member among them (the archive file's
  // fragments; the whole FILE; the stretch of compressed data found by its
  // header). Empty when that stretch is not known: a gzip stream's or a ZIP
  // member's whose sizes come after its data.
  std::vector<Fragment> containerRuns;
  // The file's name says it is a disk (".trd") or an archive (".scl"):
  // evidence no chance match has, so such an image is not held back as
  // doubtful.
  bool namedAsDisk = false;
};

// Everything a run needs of whoever started it. The scanner never talks to the
// user or the platform's window in any other way.
class ScanSink {
 public:
  virtual ~ScanSink() = default;

  // Replaces the text of one status field.
  virtual void SetStatus(StatusField field, const std::string& text) = 0;
  // Gives the front end a breath between chunks.
  virtual void Pause(int milliseconds) = 0;
  // Takes exactly one pending event; true when it asks to close, which cancels
  // the run. Any other event taken here is dropped.
  virtual bool PollCloseRequest() = 0;
  // A modal message with one OK button; the run waits until it is closed.
  virtual void ShowMessage(const std::string& title, const std::string& text) = 0;

  // Optional: asked before an image is written, once its number, offset,
  // digest and verdict are known. A non-empty answer keeps it from being
  // written and becomes its `notWritten`; it keeps its number all the same.
  virtual std::string HoldBack(const FoundImage& /*image*/) { return {}; }
  // Optional: each image's bytes, just before ImageFound tells of it: what was
  // written, or what a writing run would have written. The bytes are the
  // run's own and last only for the call.
  virtual void ImageBytes(const FoundImage& /*image*/, std::span<const std::uint8_t> /*bytes*/) {}
  // Optional: after each image has been handled (written, failed, or listed on
  // a dry run).
  virtual void ImageFound(const FoundImage& /*image*/) {}
  // Optional: how many images the scan has found that wait to be numbered
  // until the files of the file systems are known (0 once they are all
  // handled); a count of images found so far may include them.
  virtual void ImagesWaiting(int /*count*/) {}
  // Optional: after each chunk, how many file bytes have been tested so far,
  // and the file's length when it is known (not for a pipe or a FIFO).
  virtual void ChunkScanned(std::uint64_t /*bytesScanned*/,
                            std::optional<std::uint64_t> /*fileLength*/) {}
  // Optional: a remark for the person running the scan that is no failure of
  // the scan (a file system that could not be read to its end, say).
  virtual void Notice(const std::string& /*text*/) {}
  // Optional: the file could not be opened; the run found nothing.
  virtual void OpenFailed(const std::string& /*path*/, int /*errorNumber*/) {}
  // Optional: bytes [start, end) of the file could not be read (zeros stood
  // in for them) or are marked as not recovered; once per merged range.
  virtual void UnreadableBytes(std::uint64_t /*start*/, std::uint64_t /*end*/) {}
  // Once at the end of a run that could not read all of its file: it met
  // unreadable sectors (`unreadableSectors` of them in all), or a read error
  // that is not the medium's ended it. The default is the window's one box; a front
  // end that has shown each range already can say it its own way.
  virtual void ReadFailed(const std::string& path, std::uint64_t unreadableSectors) {
    std::string text = "Cant read file: " + path;
    if (unreadableSectors > 0) text += "\nUnreadable sectors: " + std::to_string(unreadableSectors);
    ShowMessage("Error!", text);
  }
};

}  // namespace quillmoor
