// quillmoor-scan and SCL archives and longer disks: archives from the shared
// corpus placed in files made here (at chunk boundaries, at both ends of a
// file, cut short, between disks), each written byte for byte and numbered
// among the disks; --list, --unique and --scl-to-trd on them; and disks of 83
// tracks made from a corpus disk.
#include "image_digest.h"
#include "json_lines.h"
#include "run_program.h"
#include "scan_buffer.h"
#include "test_support.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quillmoor {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::Json;
using testing::MakeTrdImage;
using testing::PlaceAt;
using testing::ReadJsonLines;

constexpr std::size_t T = TrdImageSize;  // file bytes one chunk of the scan tests
constexpr std::size_t Sector = 256;

testing::ProgramResult Scan(const std::vector<std::string>& arguments,
                            const testing::TempDir& work) {
  return testing::RunProgram(QUILLMOOR_SCAN_PROGRAM, arguments, work.path());
}

// The report's image objects, without the per-FILE summary.
std::vector<Json> Images(const std::string& output) {
  std::vector<Json> images;
  for (Json& line : ReadJsonLines(output)) {
    if (line.Has("number")) images.push_back(std::move(line));
  }
  return images;
}

// One archive of the corpus, with what its provenance row says of it.
struct CorpusArchive {
  std::string name;
  Bytes bytes;
  int files = 0;
  int sectors = 0;
  // The archive's own length: headers and files, and the sum where it matches
  // (4 bytes that are not the sum belong to whatever follows).
  std::size_t length = 0;
  std::string firstName;  // its first file's name without the padding

  std::size_t DataOffset() const { return 9 + 14 * static_cast<std::size_t>(files); }
};

std::vector<CorpusArchive> CorpusArchives() {
  std::vector<CorpusArchive> archives;
  const fs::path corpus = testing::SclCorpusDir();
  if (corpus.empty()) return archives;
  // file size sha256 files sectors checksum ...
  for (const std::vector<std::string>& row : testing::ProvenanceRows(corpus, 6)) {
    CorpusArchive a;
    a.name = row[0];
    a.bytes = testing::ReadFileBytes(corpus / row[0]);
    a.files = std::stoi(row[3]);
    a.sectors = std::stoi(row[4]);
    a.length = a.DataOffset() + Sector * static_cast<std::size_t>(a.sectors) +
               (row[5] == "matches" ? 4 : 0);
    a.firstName = std::string(a.bytes.begin() + 9, a.bytes.begin() + 17);
    a.firstName.erase(a.firstName.find_last_not_of(' ') + 1);
    archives.push_back(std::move(a));
  }
  return archives;
}

const CorpusArchive* Named(const std::vector<CorpusArchive>& archives, const std::string& name) {
  const auto found = std::find_if(archives.begin(), archives.end(),
                                  [&](const CorpusArchive& a) { return a.name == name; });
  return found == archives.end() ? nullptr : &*found;
}

Bytes First(const Bytes& bytes, std::size_t count) {
  return Bytes(bytes.begin(), bytes.begin() + static_cast<long>(std::min(count, bytes.size())));
}

// --- Archives in the byte stream ----------------------------------------------

// What a case puts into its file: a corpus archive or a disk of MakeTrdImage.
struct Placed {
  std::size_t offset;
  std::string archive;  // a corpus file name; empty: the disk `label`
  std::string label;
};

struct StreamCase {
  const char* name;
  std::size_t fileSize;  // the file ends here, cutting short what runs past it
  std::vector<Placed> placed;
};

void PrintTo(const StreamCase& c, std::ostream* out) {
  *out << c.name;
}

// The archives are of different sizes: a few sectors (rdfont, whose last four
// bytes are not its sum), 100 sectors of four files (winboot), and 377
// sectors, larger than a quarter chunk (slideshow).
std::vector<StreamCase> StreamCases() {
  const std::string small = "pentevo_test_rdfont.scl";
  const std::string four = "ip_winboot.scl";
  const std::string large = "zxevo_slideshow.scl";
  return {
      {"AtTheFileStart", 100'000, {{0, four, ""}}},
      {"EndingWithTheFile", 125'669, {{100'000, four, ""}}},
      // It starts in the last 2,275 positions, which the scan tests for
      // archives once it knows the file ends there.
      {"InTheFileLastBytes", 3 * T + 2'071, {{3 * T, small, ""}}},
      {"CutShortByTheFileEnd", 300'000 + 10'000, {{300'000, four, ""}}},
      {"HeadersAloneLeft", 50'000 + 9 + 14 * 4, {{50'000, four, ""}}},
      // A chunk's last positions, and across into the next one.
      {"AcrossTheFirstChunkBoundary", 2 * T, {{T - 1'000, four, ""}}},
      {"StartingInTheLastLookbackOfAChunk", 2 * T, {{T - 100, small, ""}}},
      {"JustAfterAChunkBoundary", 2 * T, {{T + 1, small, ""}}},
      {"LargeAcrossTheSecondChunkBoundary", 3 * T, {{2 * T - 50'000, large, ""}}},
      {"AcrossAReadPiece", T, {{256 * 1024 - 3, four, ""}}},
      // Numbered by their first bytes among the disks: an archive between
      // two disks, one inside the 2,275 bytes before a disk's type byte, and
      // one right after a disk.
      {"BetweenDisks",
       3 * T,
       {{1'000, "", "FIRST"},
        {T + 5'000, four, ""},
        {T + 40'000, "", "SECOND"},
        {T + 40'000 + T, small, ""}}},
      {"JustBeforeADisk", 2 * T, {{T - 3'000, small, ""}, {T - 3'000 + 2'075, "", "NEXT"}}},
  };
}

class ArchiveInStream : public ::testing::TestWithParam<StreamCase> {};

TEST_P(ArchiveInStream, IsWrittenByteForByteAndNumberedByItsFirstByte) {
  const std::vector<CorpusArchive> archives = CorpusArchives();
  if (archives.empty()) GTEST_SKIP() << "the shared SCL corpus is not present";
  const StreamCase& c = GetParam();
  testing::TempDir work;

  // Whatever lies between: bytes that hold neither signature.
  Bytes file(c.fileSize + 2 * T, 0xE5);
  struct Expected {
    std::size_t offset;
    bool archive;
    std::string label;
    Bytes bytes;  // as written
    bool cutShort;
  };
  std::vector<Expected> expected;
  for (const Placed& p : c.placed) {
    if (p.archive.empty()) {
      const Bytes disk = MakeTrdImage(p.label);
      PlaceAt(file, p.offset, disk);
      expected.push_back({p.offset, false, p.label, disk, false});
      continue;
    }
    const CorpusArchive* a = Named(archives, p.archive);
    ASSERT_NE(a, nullptr) << p.archive;
    PlaceAt(file, p.offset, a->bytes);
    const std::size_t held = c.fileSize - p.offset;
    expected.push_back({p.offset, true, a->firstName, First(a->bytes, std::min(a->length, held)),
                        held < a->length});
  }
  file.resize(c.fileSize);
  for (Expected& e : expected) {
    // A disk cut short by the file's end is completed with zeros.
    if (!e.archive && e.offset + T > c.fileSize) {
      std::fill(e.bytes.begin() + static_cast<long>(c.fileSize - e.offset), e.bytes.end(), 0);
    }
  }
  testing::WriteFileBytes(work / "hdd.img", file);

  const auto result = Scan({"--json", "-o", "out", "hdd.img"}, work);
  ASSERT_EQ(result.status, 0) << result.errors;
  const std::vector<Json> images = Images(result.output);
  ASSERT_EQ(images.size(), expected.size()) << result.output;
  std::vector<std::string> names;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const Expected& e = expected[i];
    const Json& image = images[i];
    SCOPED_TRACE(e.label + " at " + std::to_string(e.offset));
    const std::string number = std::to_string(i + 1);
    EXPECT_EQ(image["number"].number, static_cast<std::int64_t>(i + 1));
    EXPECT_EQ(image["offset"].number, static_cast<std::int64_t>(e.offset));
    EXPECT_EQ(image["kind"].text, e.archive ? "scl" : "trd");
    EXPECT_EQ(image["label"].text, e.label);
    EXPECT_EQ(image["size"].number, static_cast<std::int64_t>(e.bytes.size()));
    EXPECT_EQ(image["cut_short"].boolean, e.cutShort);
    const std::string name = number + "_" + e.label + (e.archive ? ".scl" : ".trd");
    EXPECT_EQ(image["output"].text, "out/" + name);
    names.push_back(name);
    EXPECT_TRUE(testing::ReadFileBytes(work / "out" / name) == e.bytes) << name;
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(testing::ListFolder(work / "out"), names);
}

INSTANTIATE_TEST_SUITE_P(Places, ArchiveInStream, ::testing::ValuesIn(StreamCases()),
                         [](const ::testing::TestParamInfo<StreamCase>& c) {
                           return std::string(c.param.name);
                         });

// Every corpus archive, alone in a file between other bytes, comes back as
// it is, with its files from its headers.
TEST(ArchiveInStream, EveryCorpusArchiveComesBackWithItsFiles) {
  const std::vector<CorpusArchive> archives = CorpusArchives();
  if (archives.empty()) GTEST_SKIP() << "the shared SCL corpus is not present";
  for (const CorpusArchive& a : archives) {
    SCOPED_TRACE(a.name);
    testing::TempDir work;
    Bytes file(12'345 + a.bytes.size() + 7'000, 0x20);
    std::fill(file.begin(), file.begin() + 12'345, 0);
    PlaceAt(file, 12'345, a.bytes);
    testing::WriteFileBytes(work / "hdd.img", file);
    const auto result = Scan({"--json", "-o", "out", "hdd.img"}, work);
    ASSERT_EQ(result.status, 0) << result.errors;
    const std::vector<Json> images = Images(result.output);
    ASSERT_EQ(images.size(), 1u) << result.output;
    EXPECT_EQ(images[0]["kind"].text, "scl");
    EXPECT_NE(images[0]["verdict"].text, "doubtful");
    ASSERT_EQ(images[0]["files"].items.size(), static_cast<std::size_t>(a.files));
    int sectors = 0;
    for (const Json& f : images[0]["files"].items) sectors += static_cast<int>(f["sectors"].number);
    EXPECT_EQ(sectors, a.sectors);
    // Named by its first file, cleaned as a label is ("UMTv2.3>" gives "UMTv2.3").
    EXPECT_EQ(images[0]["output"].text, "out/1_" + images[0]["label"].text + ".scl");
    EXPECT_EQ(images[0]["label"].text.substr(0, 4), a.firstName.substr(0, 4));
    EXPECT_TRUE(testing::ReadFileBytes(work / images[0]["output"].text) ==
                First(a.bytes, a.length));
  }
}

// --list lists an archive's files as a disk's catalogue, where they lie once
// unpacked; the line marks it [scl].
TEST(ArchiveReport, ListShowsItsFilesAndRepeatsAreHeldBack) {
  const std::vector<CorpusArchive> archives = CorpusArchives();
  const CorpusArchive* a = Named(archives, "ip_winboot.scl");
  if (a == nullptr) GTEST_SKIP() << "the shared SCL corpus is not present";
  testing::TempDir work;
  Bytes file(1'000, 0);
  PlaceAt(file, 1'000, a->bytes);
  PlaceAt(file, 500'000, a->bytes);  // the same archive again
  testing::WriteFileBytes(work / "hdd.img", file);

  const auto list = Scan({"-n", "--list", "hdd.img"}, work);
  EXPECT_EQ(list.status, 0) << list.errors;
  const std::string files =
      "    boot     B start 140 length 140 sectors 1 track 1 sector 0\n"
      "    boot     C start 28000 length 4521 sectors 18 track 1 sector 1\n"
      "    DCU      C start 50035 length 12466 sectors 49 track 2 sector 3\n"
      "    distr    C start 50000 length 8000 sectors 32 track 5 sector 4\n";
  EXPECT_EQ(list.output, "1 1000 \"boot\" [scl] [consistent]\n" + files +
                             "2 500000 \"boot\" [scl] [consistent] (same as image 1)\n" + files +
                             "Found files: 2\n");

  const auto unique = Scan({"--unique", "hdd.img"}, work);
  EXPECT_EQ(unique.status, 0) << unique.errors;
  EXPECT_EQ(unique.output,
            "1 1000 \"boot\" [scl] hdd_extract/1_boot.scl [consistent]\n"
            "2 500000 \"boot\" [scl] [consistent] (same as image 1) not written: same as image 1\n"
            "Found files: 1 (1 repeat, not written)\n");
  EXPECT_EQ(testing::ListFolder(work / "hdd_extract"), std::vector<std::string>{"1_boot.scl"});
}

// --- --scl-to-trd --------------------------------------------------------------

// Reads a little-endian word.
int Word(const Bytes& b, std::size_t at) {
  return b[at] | b[at + 1] << 8;
}

// Every corpus archive unpacks to a disk whose catalogue lists its files with
// their sectors, and that disk, scanned in turn, is consistent.
TEST(SclToTrd, EveryCorpusArchiveUnpacksToAConsistentDiskOfItsFiles) {
  const std::vector<CorpusArchive> archives = CorpusArchives();
  if (archives.empty()) GTEST_SKIP() << "the shared SCL corpus is not present";
  for (const CorpusArchive& a : archives) {
    SCOPED_TRACE(a.name);
    testing::TempDir work;
    Bytes file(3'000, 0xE5);
    PlaceAt(file, 3'000, a.bytes);
    testing::WriteFileBytes(work / "hdd.img", file);
    const auto result = Scan({"--json", "--scl-to-trd", "-o", "out", "hdd.img"}, work);
    ASSERT_EQ(result.status, 0) << result.errors;
    const std::vector<Json> images = Images(result.output);
    ASSERT_EQ(images.size(), 1u);
    const std::string diskName = "out/1_" + images[0]["label"].text + ".trd";
    ASSERT_EQ(images[0]["unpacked"].text, diskName);
    EXPECT_TRUE(images[0]["not_unpacked"].IsNull());
    const Bytes disk = testing::ReadFileBytes(work / diskName);
    ASSERT_EQ(disk.size(), T);

    EXPECT_EQ(disk[2'276], a.files);  // the file count
    std::size_t data = a.DataOffset();
    for (int i = 0; i < a.files; ++i) {
      SCOPED_TRACE("file " + std::to_string(i));
      const std::size_t entry = 16 * static_cast<std::size_t>(i);
      const std::size_t header = 9 + 14 * static_cast<std::size_t>(i);
      EXPECT_TRUE(std::equal(disk.begin() + static_cast<long>(entry),
                             disk.begin() + static_cast<long>(entry + 14),
                             a.bytes.begin() + static_cast<long>(header)));
      const std::size_t sectors = a.bytes[header + 13];
      const std::size_t at = (disk[entry + 15] * 16u + disk[entry + 14]) * Sector;
      ASSERT_LE(at + sectors * Sector, disk.size());
      EXPECT_TRUE(std::equal(disk.begin() + static_cast<long>(at),
                             disk.begin() + static_cast<long>(at + sectors * Sector),
                             a.bytes.begin() + static_cast<long>(data)));
      data += sectors * Sector;
    }
    EXPECT_EQ(Word(disk, 2'277), 2'544 - a.sectors);  // the free count

    const auto again = Scan({"-n", diskName}, work);
    EXPECT_EQ(again.status, 0) << again.errors;
    EXPECT_NE(again.output.find("[consistent]"), std::string::npos) << again.output;
  }
}

// An archive too large for a disk, and one cut short, give one message each
// and no disk; a dry run writes nothing.
TEST(SclToTrd, AnArchiveThatGivesNoDiskIsSaidOnceAndNothingIsInvented) {
  std::vector<testing::SclFile> large(11, testing::SclFile{"BIG", 255});  // 2,805 sectors
  for (std::size_t i = 0; i < large.size(); ++i) large[i].name = "BIG" + std::to_string(i);
  const Bytes tooLarge = testing::MakeSclArchive(large);
  const Bytes cut = testing::MakeSclArchive({{"CUT", 40}});
  testing::TempDir work;
  // Found near a chunk's end, the large one runs on past what the scan holds
  // and is read on from the file.
  Bytes file(T - 1'000, 0);
  PlaceAt(file, T - 1'000, tooLarge);
  file.resize(1'500'000, 0);
  PlaceAt(file, 1'500'000, First(cut, 5'000));  // cut by the file's end
  testing::WriteFileBytes(work / "hdd.img", file);

  const auto result = Scan({"--all", "--scl-to-trd", "-o", "out", "hdd.img"}, work);
  EXPECT_EQ(result.status, 0) << result.errors;
  EXPECT_EQ(result.errors,
            "Cant unpack 1_BIG0.scl into a disk: the files need more sectors than a disk has\n"
            "Cant unpack 2_CUT.scl into a disk: cut short\n");
  EXPECT_NE(result.output.find("out/1_BIG0.scl"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("(cut short: 5,000 bytes stored)"), std::string::npos)
      << result.output;
  EXPECT_EQ(testing::ListFolder(work / "out"),
            (std::vector<std::string>{"1_BIG0.scl", "2_CUT.scl"}));
  EXPECT_TRUE(testing::ReadFileBytes(work / "out/1_BIG0.scl") == tooLarge);
  EXPECT_TRUE(testing::ReadFileBytes(work / "out/2_CUT.scl") == First(cut, 5'000));

  const auto dry = Scan({"-n", "--scl-to-trd", "--json", "hdd.img"}, work);
  EXPECT_EQ(dry.status, 0) << dry.errors;
  EXPECT_EQ(testing::ListFolder(work.path()), (std::vector<std::string>{"hdd.img", "out"}));
}

// --- Disks of more than 80 tracks ------------------------------------------------

// A corpus disk with a file added after its last one that ends on logical
// track 165, and the free count of an 83-track disk: 679,936 bytes. Empty
// when no corpus disk has room for it in one file of at most 255 sectors.
Bytes MakeLongDisk() {
  const fs::path corpus = testing::CorpusDir();
  if (corpus.empty()) return {};
  for (const std::vector<std::string>& row : testing::ProvenanceRows(corpus, 1)) {
    Bytes disk = testing::ReadFileBytes(corpus / row[0]);
    if (disk.size() != T || disk[2'275] != 22) continue;
    const int files = disk[2'276];
    const int firstFree = disk[2'274] * 16 + disk[2'273];
    const int end = 166 * 16;  // the new file's last sector is on track 165
    if (files >= 127 || firstFree < 160 * 16 - 200 || firstFree >= 160 * 16 ||
        end - firstFree > 255) {
      continue;
    }
    int used = 0;
    for (int i = 0; i < files; ++i) used += disk[16 * static_cast<std::size_t>(i) + 13];
    // Only a disk whose files end where its first free sector is.
    if (16 + used != firstFree) continue;
    disk.resize(83 * 8'192, 0);
    const int sectors = end - firstFree;
    testing::PlaceFile(disk, files, firstFree, sectors);
    disk[2'276] = static_cast<std::uint8_t>(files + 1);
    disk[2'273] = 0;
    disk[2'274] = 166;
    testing::SetFreeSectors(disk, 83 * 32 - 16 - used - sectors);
    for (std::size_t i = static_cast<std::size_t>(firstFree) * Sector; i < disk.size(); ++i) {
      disk[i] = static_cast<std::uint8_t>(i / Sector);
    }
    return disk;
  }
  return {};
}

struct LongCase {
  const char* name;
  std::size_t offset;
};

class LongDisk : public ::testing::TestWithParam<LongCase> {};

TEST_P(LongDisk, IsWrittenAtTheSizeItsLastTrackNeeds) {
  const Bytes disk = MakeLongDisk();
  if (disk.empty()) GTEST_SKIP() << "the shared TRD corpus is not present or has no fitting disk";
  testing::TempDir work;
  Bytes file(GetParam().offset + disk.size() + 10'000, 0xE5);
  PlaceAt(file, GetParam().offset, disk);
  testing::WriteFileBytes(work / "hdd.img", file);

  const auto json = Scan({"-n", "--json", "hdd.img"}, work);
  const std::vector<Json> images = Images(json.output);
  ASSERT_EQ(images.size(), 1u) << json.output;
  EXPECT_EQ(images[0]["tracks"].number, 83);
  EXPECT_EQ(images[0]["size"].number, 679'936);
  EXPECT_NE(images[0]["verdict"].text, "doubtful");

  const auto result = Scan({"-o", "out", "hdd.img"}, work);
  ASSERT_EQ(result.status, 0) << result.errors;
  const std::string name = "out/1_" + images[0]["label"].text + ".trd";
  const std::string start = "1 " + std::to_string(GetParam().offset) + " \"" +
                            images[0]["label"].text + "\" [83 tracks, 2 sides] " + name + " [";
  EXPECT_EQ(result.output.substr(0, start.size()), start) << result.output;
  EXPECT_TRUE(testing::ReadFileBytes(work / name) == disk);
}

INSTANTIATE_TEST_SUITE_P(Places, LongDisk,
                         ::testing::Values(LongCase{"InAFile", 1'000},
                                           // Its disk-type byte is the last position the first
                                           // chunk tests, so its end lies furthest into the buffer.
                                           LongCase{"TypeByteLastInAChunk", T - 1 - 2'275},
                                           LongCase{"AcrossAChunkBoundary", T - 300'000}),
                         [](const ::testing::TestParamInfo<LongCase>& c) {
                           return std::string(c.param.name);
                         });

}  // namespace
}  // namespace quillmoor

namespace quillmoor {
namespace {

// Through a file system: a file longer than 655,360 bytes holding such a
// disk is written whole, and one cut short before its last track is
// completed with zeros to the size the disk needs.
TEST(LongDiskFile, IsWrittenWholeThroughItsFileSystem) {
  const Bytes disk = MakeLongDisk();
  if (disk.empty()) GTEST_SKIP() << "the shared TRD corpus is not present or has no fitting disk";
  const fs::path mkfs = "/usr/sbin/mkfs.vfat";  // as tests/fs_fixtures uses them
  const fs::path mcopy = "/usr/bin/mcopy";
  if (!fs::exists(mkfs) || !fs::exists(mcopy)) {
    GTEST_SKIP() << "mkfs.vfat or mcopy (dosfstools, mtools) is not installed";
  }
  testing::TempDir work;
  testing::WriteFileBytes(work / "long.trd", disk);
  testing::WriteFileBytes(work / "cut.trd", First(disk, 670'000));
  testing::WriteFileBytes(work / "fat.img", Bytes(16 << 20, 0));
  ASSERT_EQ(testing::RunProgram(mkfs, {"fat.img"}, work.path()).status, 0);
  for (const char* name : {"long.trd", "cut.trd"}) {
    ASSERT_EQ(
        testing::RunProgram(mcopy, {"-i", "fat.img", name, std::string("::/") + name}, work.path())
            .status,
        0);
  }
  const auto result = Scan({"--json", "-o", "out", "fat.img"}, work);
  ASSERT_EQ(result.status, 0) << result.errors;
  // VFAT keeps the names as written.
  std::map<std::string, Bytes> expected{{"long.trd", disk}, {"cut.trd", First(disk, 670'000)}};
  expected["cut.trd"].resize(disk.size(), 0);
  std::size_t seen = 0;
  for (const Json& image : Images(result.output)) {
    if (image["source"].IsNull()) continue;
    const std::string path = image["source"]["path"].text;
    SCOPED_TRACE(path);
    ASSERT_TRUE(expected.contains(path));
    EXPECT_EQ(image["tracks"].number, 83);
    EXPECT_TRUE(testing::ReadFileBytes(work / image["output"].text) == expected[path]);
    ++seen;
  }
  EXPECT_EQ(seen, 2u) << result.output;
}

}  // namespace
}  // namespace quillmoor
