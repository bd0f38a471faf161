/*
 * Builds inputs for tests: synthetic TRD images and SCL archives, byte placement into larger
 * buffers, either plain or through a `Layout`, and binary file I/O. It also finds corpus folders,
 * manages temporary folders and lists folder contents. `RecordingSink` turns every `ScanSink` call
 * into text and fields that tests compare afterwards. The generators fill data areas with
 * position-dependent bytes, so a sector copied from the wrong place changes what a test sees.
 */
#include "test_support.h"

#include "scan_buffer.h"
#include "trd_recogniser.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include <unistd.h>

namespace quillmoor {

void PrintTo(const ByteRange& range, std::ostream* out) {
  *out << '[' << range.start << ", " << range.end << ')';
}

}  // namespace quillmoor

namespace quillmoor::testing {
Bytes MakeTrdImage(const std::string& label, int files) {
  Bytes image(TrdImageSize, 0);
  for (int i = 0; i < files; ++i) {
    // The catalogue starts at byte 0 of the image, so entry `i` lies at `i * CatalogueEntrySize`.
    std::uint8_t* entry = image.data() + i * CatalogueEntrySize;
    // The number is zero-padded to four digits, so `i` = 7 gives "FILE0007".
    const std::string name =
        "FILE" + std::string(4 - std::to_string(i).size(), '0') + std::to_string(i);
    std::copy(name.begin(), name.end(), entry);
    entry[8] = 'C';
    entry[13] = 1;                                      // length in sectors
    // File `i` sits at logical sector 16 + `i`. For example, `i` = 17 gives sector 1 of track 2.
    entry[14] = static_cast<std::uint8_t>(i % 16);      // first sector
    entry[15] = static_cast<std::uint8_t>(1 + i / 16);  // first track
  }
  // The first free sector follows the last file, so three files give track 1, sector 3.
  image[FirstFreeSectorOffset] = static_cast<std::uint8_t>(files % 16);
  image[FirstFreeTrackOffset] = static_cast<std::uint8_t>(1 + files / 16);
  image[DiskInfoOffset] = DiskType80Track2Side;
  image[FileCountOffset] = static_cast<std::uint8_t>(files);
  // Free sectors: the disk's 2,544 from track 1 on, less one for each file.
  SetFreeSectors(image, Geometry80Track2Side.FileSectors() - files);
  image[TrDosIdOffset] = TrDosId;
  std::copy_n(label.begin(), std::min(label.size(), LabelLength), image.begin() + LabelOffset);
  // Some file data, so that a copy from the wrong place shows.
  for (std::size_t i = 4096; i < image.size(); ++i) {
    // The data area starts at track 1, byte 4096 (16 × 256). Each value lies in 1..251 and is
    // never zero, and it changes with the label length.
    image[i] = static_cast<std::uint8_t>((i * 7 + label.size()) % 251 + 1);
  }
  return image;
}

void PlaceAt(Bytes& into, std::size_t offset, const Bytes& image) {
  // The buffer grows with zeros and never shrinks.
  if (into.size() < offset + image.size()) into.resize(offset + image.size(), 0);
  std::copy(image.begin(), image.end(), into.begin() + static_cast<std::ptrdiff_t>(offset));
}

void PlaceFile(Bytes& image, int entry, int sector, int sectors) {
  std::uint8_t* at = image.data() + entry * CatalogueEntrySize;
  at[EntrySectorsOffset] = static_cast<std::uint8_t>(sectors);
  at[EntryFirstSectorOffset] = static_cast<std::uint8_t>(sector % 16);
  // Sector 163 × 16 + 4 becomes track 163, sector 4. The entry's name and type are left as they
  // were.
  at[EntryFirstTrackOffset] = static_cast<std::uint8_t>(sector / 16);
}

void SetFreeSectors(Bytes& image, int count) {
  // The count is stored low byte first, so 2,541 is written as 0xED, 0x09.
  image[FreeSectorsOffset] = static_cast<std::uint8_t>(count & 0xFF);
  image[FreeSectorsOffset + 1] = static_cast<std::uint8_t>((count >> 8) & 0xFF);
}

void PlaceInLayout(Bytes& into, std::size_t at, const Bytes& stream, Layout layout,
                   std::uint8_t fill) {
  const std::size_t ratio = FileBytesPerStreamByte(layout);
  // The buffer is grown to `ratio` file bytes per stream byte from `at`. New bytes take `fill`,
  // and bytes that already exist are kept.
  if (into.size() < at + ratio * stream.size()) into.resize(at + ratio * stream.size(), fill);
  // This is the stream position of file offset `at`. Stream byte `i` goes wherever `FileByteOf`
  // places position `first + i`.
  const auto first = static_cast<std::int64_t>(at / ratio);
  for (std::size_t i = 0; i < stream.size(); ++i) {
    const std::int64_t q = first + static_cast<std::int64_t>(i);
    into[static_cast<std::size_t>(FileByteOf(layout, q))] = stream[i];
  }
}

Bytes ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  // The stream is opened in binary and the whole file is read, with no newline translation.
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteFileBytes(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // This is checked after the write, so a failed open and a failed write both throw.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::filesystem::path CorpusDir() {
#ifdef QUILLMOOR_CORPUS_DIR
  const std::filesystem::path dir = QUILLMOOR_CORPUS_DIR;
  // The compile-time path is used only when the folder exists. Otherwise the empty path tells
  // tests to skip.
  if (std::filesystem::is_directory(dir)) return dir;
#endif
  return {};
}

std::filesystem::path SclCorpusDir() {
#ifdef QUILLMOOR_SCL_CORPUS_DIR
  const std::filesystem::path dir = QUILLMOOR_SCL_CORPUS_DIR;
  if (std::filesystem::is_directory(dir)) return dir;
#endif
  return {};
}

Bytes MakeSclArchive(const std::vector<SclFile>& files, bool withSum) {
  const std::string signature = "SINCLAIR";
  Bytes archive(signature.begin(), signature.end());
  archive.push_back(static_cast<std::uint8_t>(files.size()));
  for (const SclFile& file : files) {
    std::string name = file.name;
    // The name is cut or padded to exactly 8 bytes, so every header is 14 bytes long.
    name.resize(8, ' ');
    archive.insert(archive.end(), name.begin(), name.end());
    // By default the length fills the file's sectors, capped at 0xFFFF. Three sectors give 768,
    // and 256 sectors give 65,535 rather than 65,536.
    const int length = file.length >= 0 ? file.length : std::min(file.sectors * 256, 0xFFFF);
    archive.push_back(file.type);
    archive.push_back(0x00), archive.push_back(0x80);  // start 32768
    archive.push_back(static_cast<std::uint8_t>(length & 0xFF));
    archive.push_back(static_cast<std::uint8_t>(length >> 8));
    archive.push_back(static_cast<std::uint8_t>(file.sectors));
  }
  // The sector number runs across the whole archive, so a second file's sectors continue from
  // where the first file's stop.
  int sector = 0;
  for (const SclFile& file : files) {
    for (int s = 0; s < file.sectors; ++s, ++sector) {
      // Byte `i` of sector `s` is (s × 13 + i) mod 256, so sector 1 begins with 13.
      for (int i = 0; i < 256; ++i) archive.push_back(static_cast<std::uint8_t>(sector * 13 + i));
    }
  }
  if (withSum) {
    std::uint32_t sum = 0;
    // Every byte so far is summed, the signature and headers included. The sum wraps at 2³², and
    // the loop below appends it low byte first.
    for (std::uint8_t b : archive) sum += b;
    for (int k = 0; k < 4; ++k) archive.push_back(static_cast<std::uint8_t>(sum >> (8 * k)));
  }
  return archive;
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quillmoor-test-XXXXXX").string();
  // `mkdtemp` replaces the XXXXXX in the buffer itself, which is why `pattern` is mutable and then
  // becomes the path.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Restore permissions a test may have taken away, so removal works.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    // Owner permissions are added before `increment` descends into the folder, so a folder a test
    // locked is opened up before it is entered. Symlinks are skipped, so nothing is changed
    // through a link.
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
    }
  }
  // The iterator never visits the root folder itself, so its permissions are restored here.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  // Every error is swallowed through `ignored`, so the destructor never throws.
  std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> ListFolder(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  // Sorting makes the result independent of the order the directory returns.
  std::sort(names.begin(), names.end());
  return names;
}

void RecordingSink::SetStatus(StatusField field, const std::string& text) {
  status[field] = text;
  calls.push_back("status " + std::to_string(field) + " " + text);
}

void RecordingSink::Pause(int milliseconds) {
  calls.push_back("pause " + std::to_string(milliseconds));
}

bool RecordingSink::PollCloseRequest() {
  calls.push_back("poll");
  // Polls are counted from 1. A `closeOnPoll` of 0 never matches, while 2 makes only the second
  // poll request a close.
  return ++polls == closeOnPoll;
}

void RecordingSink::ShowMessage(const std::string& title, const std::string& text) {
  calls.push_back("message " + title + " | " + text);
}

void RecordingSink::ImageFound(const FoundImage& image) {
  images.push_back(image);
}

void RecordingSink::UnreadableBytes(std::uint64_t start, std::uint64_t end) {
  unreadable.push_back({start, end});
}

std::vector<std::vector<std::string>> ProvenanceRows(const std::filesystem::path& corpus,
                                                     std::size_t columns) {
  std::ifstream table(corpus / "PROVENANCE.tsv");
  std::vector<std::vector<std::string>> rows;
  std::string line;
  std::getline(table, line);  // the column names
  while (std::getline(table, line)) {
    std::vector<std::string> fields;
    std::stringstream text(line);
    for (std::string field; std::getline(text, field, '\t');) fields.push_back(field);
    // Short rows and rows naming files that are absent are dropped, so a partial corpus still
    // yields the rows it can.
    if (fields.size() < columns || !std::filesystem::exists(corpus / fields[0])) continue;
    rows.push_back(std::move(fields));
  }
  return rows;
}

}  // namespace quillmoor::testing
