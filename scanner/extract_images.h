#pragma once

#include "byte_layout.h"
#include "byte_source.h"
#include "byte_stream.h"
#include "disk_geometry.h"
#include "file_finds.h"
#include "scan_buffer.h"
#include "scan_sink.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quillmoor {

class CompressedMembers;
class InputFile;

class UnreadableAreas;

enum class DigestChoice {
  None,
  NotDoubtful,  // every image that can be a disk
  All,
};

// How a front end wants a run carried out. The window uses the defaults.
struct ExtractOptions {
  // Where the images go. Empty: a folder named after the file, beside it.
  std::string outputDir;
  // Recognise and report only: no folder, no file.
  bool dryRun = false;
  // The byte streams the file is read as, each once in one pass.
  std::vector<Layout> layouts{Layout::Plain};
  // Which disk geometries are recognised; each image is written at its own size.
  GeometryChoice geometry = GeometryChoice::Only80Track2Side;
  // Parts of the file known not to hold what the disk held (say, areas a
  // recovery map marks as not recovered): reported as unreadable whatever the
  // file holds there. File offsets, sorted or not.
  std::vector<ByteRange> knownUnreadable = {};
  // Which images get a SHA-256 (FoundImage::sha256). The command line reports
  // it and finds repeats by it; the window has no use for it. Hashing costs:
  // ordinary PC data holds some 500 chance matches a gigabyte, and hashing
  // each would take longer than reading the gigabyte.
  DigestChoice digests = DigestChoice::None;
  // Images found as files, numbered and written among the scan's own finds;
  // none for the window, which reads the file as bytes alone.
  FileFinds* fileFinds = nullptr;
  // The command line's finds beyond the window's, off for the window:
  // SCL archives found in the file's bytes as it is (the plain layout) and as
  // files, each written at its own length as "N_NAME.scl" and numbered among
  // the disks.
  bool findScl = false;
  // With findScl: each archive that fits a disk is also written as the disk
  // it unpacks to, "N_NAME.trd" beside it.
  bool sclToTrd = false;
  // 80-track double-sided disks whose catalogue reaches past the 80th
  // cylinder, up to 86 tracks (MatchLongTrdAt), written at the size their
  // last used track needs in whole cylinders. In the plain layout and in files.
  bool longDisks = false;
  // The front end takes each disk's bytes (ScanSink::ImageBytes), in a dry
  // run too: a hit that waits for the files of the file systems keeps them.
  bool imageBytes = false;
  // Compressed data found by its header in the plain layout (a deleted
  // ZIP's members, a gzip stream), unpacked where it can hold a disk; none
  // for the window.
  CompressedMembers* compressedMembers = nullptr;
};

// The record of one run.
struct ExtractionRun;

// A byte-stream hit, judged, that waits for the files of the file systems to
// be known before it is numbered and taken.
struct WaitingHit {
  using Judge =
      std::function<void(const ExtractionRun&, FoundImage&, std::span<const std::uint8_t>)>;
  using Commit =
      std::function<void(ExtractionRun&, FoundImage&, std::span<const std::uint8_t>, ScanSink&)>;
  FoundImage image;
  RawFind find;
  std::vector<std::uint8_t> bytes;  // the image's, in a run that writes
  Commit commit;
};

struct ExtractionRun {
  std::string path;                // the file being scanned
  int found = 0;                   // images accepted so far
  bool folderReady = false;        // the output folder has been settled this run
  std::string targetDir;           // where this run's images are written, once settled
  std::uint64_t bytesScanned = 0;  // file positions tested so far
  // The file's length, taken when the run starts; nothing for a stream (a
  // pipe, a FIFO, a character device), which is read to its end.
  std::optional<std::uint64_t> fileLength;
  // The position in the layout's byte stream (the file offset, for the plain
  // layout) that buffer position 0 stands for; negative while the buffer
  // still holds room before the stream's first byte.
  std::int64_t bufferStart = 0;
  Layout layout = Layout::Plain;  // the stream the buffer holds
  ExtractOptions options;
  int written = 0;          // images whose files are in place
  bool outOfSpace = false;  // the target filled up: nothing more is written
  bool cancelled = false;   // a poll asked the run to stop
  // What could not be read so far, and the sector size it is counted in.
  const UnreadableAreas* unreadable = nullptr;
  std::uint32_t sectorSize = 512;
  // With images found as files: whether they are all known yet, and the
  // hits that wait until they are, with the bytes those keep.
  bool filesKnown = false;
  std::vector<WaitingHit> waiting;
  std::size_t waitingBytes = 0;
  int waitingImages = 0;  // those of them that are images
  // For a run over the members of an archive: the names from the archive
  // file to the member being scanned, given to each image it takes.
  std::vector<std::string> container;
  // With a container: where the outermost archive's bytes lie in the scanned
  // file (FoundImage::containerRuns).
  std::vector<Fragment> containerRuns;
  // Compressed data whose header lies before this offset is not taken: it
  // lies among the bytes of an archive read already.
  std::int64_t compressedFrom = 0;
};

// Scans the file at `path` for TR-DOS disk images and writes each one found.
// Every byte position of the file is tested once as the place of a disk-type
// byte; positions outside the file read as zero. Status texts, the per-chunk
// pause and event poll, and error boxes go through `sink`. A sector the medium
// cannot read does not end the run: it reads as zeros, and the run goes on to
// the end of the file and reports what it could not read. Returns the number
// of images accepted (0 when the file cannot be opened).
int ExtractImages(const std::string& path, ScanSink& sink, ScanBuffer& buffer,
                  const ExtractOptions& options = {});
// The same over `file`, opened already (a pipe whose first bytes have been
// looked at and put back).
int ExtractImages(InputFile& file, const std::string& path, ScanSink& sink, ScanBuffer& buffer,
                  const ExtractOptions& options = {});
// The same over the bytes of `source` (the disk inside a container file);
// `path` names the container for folders and messages.
int ExtractImages(ByteSource& source, const std::string& path, ScanSink& sink, ScanBuffer& buffer,
                  const ExtractOptions& options = {});

// Scans `stream` (one member of an archive, or the dump inside a compressed
// file) within `run`, which the caller has set up (path,
// options, no images found as files) and finishes: the images it finds are
// numbered after the run's earlier ones, at offsets in the stream, with the
// run's container. Progress counts the bytes of every stream the run has
// scanned. False when the stream could not be read to its end.
bool ScanStreamInto(ExtractionRun& run, ByteStream& stream, ScanSink& sink, ScanBuffer& buffer);
// The same over `file` from its position on (the bytes of a file after the
// archive it starts with, say), its images at their offsets in the file; the
// bytes before that position read as zeros. Progress goes on from the run's.
bool ScanInto(ExtractionRun& run, InputFile& file, ScanSink& sink, ScanBuffer& buffer);

// After each chunk of a run: reports the unreadable areas read so far, adds
// `tested` file bytes to the run's progress, and gives the front end its
// pause, progress text and one event poll. True when that poll asks to close.
bool FinishChunk(ExtractionRun& run, InputFile& file, std::size_t tested, ScanSink& sink);

}  // namespace quillmoor
