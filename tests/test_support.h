#pragma once

#include "byte_layout.h"
#include "scan_sink.h"

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace quillmoor {

// Failures show a range as [start, end).
void PrintTo(const ByteRange& range, std::ostream* out);

}  // namespace quillmoor

namespace quillmoor::testing {

using Bytes = std::vector<std::uint8_t>;

// A freshly formatted 80-track double-sided TRD image with the given label
// and `files` catalogue entries named "FILE0000", "FILE0001", ..., one sector
// each, one after another from track 1, with the free count they leave.
Bytes MakeTrdImage(const std::string& label, int files = 0);

// Makes catalogue entry `entry` of `image` a file of `sectors` sectors from
// the logical sector `sector` (track sector / 16, sector sector % 16).
void PlaceFile(Bytes& image, int entry, int sector, int sectors);

// Writes the disk-information sector's free-sector count of `image`.
void SetFreeSectors(Bytes& image, int count);

// Copies `image` into `into` so that its first byte lands at `offset`,
// growing `into` as needed.
void PlaceAt(Bytes& into, std::size_t offset, const Bytes& image);

// Puts `stream` into `into` as `layout` keeps a disk's bytes, from file offset
// `at` (even): the other byte of each pair keeps what `into` holds there.
// Grows `into` as needed with `fill`.
void PlaceInLayout(Bytes& into, std::size_t at, const Bytes& stream, Layout layout,
                   std::uint8_t fill = 0);

Bytes ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, const Bytes& bytes);

// Real TR-DOS images from the shared corpus; empty when it is not there.
std::filesystem::path CorpusDir();
// Real SCL archives from the shared corpus; empty when it is not there.
std::filesystem::path SclCorpusDir();

// The rows of a corpus folder's PROVENANCE.tsv, a field each, for the files
// that are there and whose rows have at least `columns` fields; the first
// field names the file.
std::vector<std::vector<std::string>> ProvenanceRows(const std::filesystem::path& corpus,
                                                     std::size_t columns);

// One file of a synthetic SCL archive.
struct SclFile {
  std::string name;  // up to 8 bytes, padded with spaces
  int sectors = 1;
  std::uint8_t type = 'C';
  int length = -1;  // the length word; -1: the file fills its sectors to the last byte
};

// An SCL archive of `files`, each file's sectors filled with bytes that differ
// from sector to sector (so that a sector copied to the wrong place shows),
// followed by its 32-bit sum when `withSum`.
Bytes MakeSclArchive(const std::vector<SclFile>& files, bool withSum = true);

// A folder of its own for one test, removed with everything in it afterwards.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// The names of the files in a folder, sorted; hidden files too.
std::vector<std::string> ListFolder(const std::filesystem::path& folder);

// A ScanSink that records every call, in order, as text:
//   "status 1 \"GAMES\"", "pause 1", "poll", "message Error! | Cant create file: 1_X.trd"
class RecordingSink : public ScanSink {
 public:
  void SetStatus(StatusField field, const std::string& text) override;
  void Pause(int milliseconds) override;
  bool PollCloseRequest() override;
  void ShowMessage(const std::string& title, const std::string& text) override;
  void ImageFound(const FoundImage& image) override;
  void UnreadableBytes(std::uint64_t start, std::uint64_t end) override;

  std::vector<std::string> calls;
  std::vector<FoundImage> images;
  std::vector<ByteRange> unreadable;  // as reported, in order
  std::string status[3];
  int polls = 0;
  // The poll with this number (from 1) answers with a close request.
  int closeOnPoll = 0;
};

}  // namespace quillmoor::testing
