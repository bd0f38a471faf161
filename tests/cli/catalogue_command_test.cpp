// quillmoor-scan's --list and --geometry, run on files in a temporary folder.
#include "disk_geometry.h"
#include "json_lines.h"
#include "run_program.h"
#include "test_support.h"
#include "trd_recogniser.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quillmoor {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::MakeTrdImage;
using testing::PlaceAt;

testing::ProgramResult Scan(const std::vector<std::string>& arguments,
                            const testing::TempDir& work) {
  return testing::RunProgram(QUILLMOOR_SCAN_PROGRAM, arguments, work.path());
}

// The listing of one catalogue entry, worked out here from the entry's 16
// bytes: the name and type with unprintable bytes and '\' as \xNN, the words
// at 9 and 11, the sectors, the first track (15) and sector (14).
std::string ExpectedEntryLine(const std::uint8_t* entry) {
  std::string text = "    ";
  for (int i = 0; i < 9; ++i) {
    if (i == 8) text += ' ';
    const std::uint8_t c = entry[i];
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      text += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      text += hex;
    }
  }
  text += " start " + std::to_string(entry[9] | entry[10] << 8);
  text += " length " + std::to_string(entry[11] | entry[12] << 8);
  text += " sectors " + std::to_string(entry[13]) + " track " + std::to_string(entry[15]) +
          " sector " + std::to_string(entry[14]);
  if (entry[0] == 1) text += " deleted";
  return text;
}

// Each real disk the recogniser takes, alone in a file: the lines under its
// image are its catalogue's first N entries (N from offset 2,276), as read
// from its bytes here.
TEST(ListCommand, ListsEachRealDisksCatalogueAsItsBytesHoldIt) {
  const fs::path corpus = testing::CorpusDir();
  if (corpus.empty()) GTEST_SKIP() << "the shared TRD corpus is not present; skipping";
  int listed = 0;
  for (const auto& item : fs::directory_iterator(corpus)) {
    if (item.path().extension() != ".trd") continue;
    const Bytes disk = testing::ReadFileBytes(item.path());
    if (disk.size() != TrdImageSize || !MatchTrdAt(disk, DiskInfoOffset)) continue;
    SCOPED_TRACE(item.path().filename().string());
    testing::TempDir work;
    testing::WriteFileBytes(work / "disk.img", disk);
    const testing::ProgramResult result = Scan({"-n", "--list", "disk.img"}, work);
    ASSERT_EQ(result.status, 0) << result.errors;

    std::vector<std::string> expected;
    for (int j = 0; j < disk[FileCountOffset]; ++j) {
      expected.push_back(ExpectedEntryLine(disk.data() + j * CatalogueEntrySize));
    }
    const std::vector<std::string> lines = testing::TextLines(result.output);
    ASSERT_GE(lines.size(), expected.size() + 2);
    EXPECT_EQ(lines[0].rfind("1 0 \"", 0), 0u) << lines[0];
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1,
                                       lines.begin() + 1 + static_cast<long>(expected.size())),
              expected);
    // Then the next image (a copy of a catalogue inside the data) or the end.
    EXPECT_NE(lines[1 + expected.size()].rfind("    ", 0), 0u);
    ++listed;
  }
  EXPECT_GT(listed, 20);
}

// A disk whose catalogue holds a deleted file, a name with bytes that do not
// print (control, DEL, high, and '\', which would make \xNN ambiguous) and a
// file whose start and length use both bytes of their words.
Bytes OddCatalogue() {
  Bytes disk = MakeTrdImage("ODD", 3);
  disk[0] = 1;  // FILE0000 deleted
  const std::uint8_t name[] = {'A', 0x05, 0x7F, '\\', 0xFF, ' ', ' ', 'Z'};
  std::copy(std::begin(name), std::end(name), disk.begin() + 16);
  disk[16 + 8] = 0x90;                         // type
  disk[32 + 9] = 0x34, disk[32 + 10] = 0x12;   // start 0x1234
  disk[32 + 11] = 0xFF, disk[32 + 12] = 0xFF;  // length 65535
  disk[DeletedCountOffset] = 1;
  Bytes file(300'000, 0xE5);
  PlaceAt(file, 4'096, disk);
  return file;
}

TEST(ListCommand, ShowsDeletedFilesAndUnprintableBytes) {
  testing::TempDir work;
  testing::WriteFileBytes(work / "odd.img", OddCatalogue());
  const auto text = Scan({"-n", "--list", "odd.img"}, work);
  EXPECT_EQ(text.status, 0) << text.errors;
  EXPECT_EQ(text.output,
            "1 4096 \"ODD\" [plausible: unprintable name in 1 of 3 files]\n"
            "    \\x01ILE0000 C start 0 length 0 sectors 1 track 1 sector 0 deleted\n"
            "    A\\x05\\x7F\\x5C\\xFF  Z \\x90 start 0 length 0 sectors 1 track 1 sector 1\n"
            "    FILE0002 C start 4660 length 65535 sectors 1 track 1 sector 2\n"
            "Found files: 1\n");

  // JSON carries the same with or without --list, as the stored bytes.
  const auto json = Scan({"-n", "--json", "odd.img"}, work);
  EXPECT_EQ(
      json.output,
      R"({"file":"odd.img","number":1,"offset":4096,"label":"ODD","output":null,)"
      R"("inside":null,"tracks":80,"sides":2,"files":[)"
      R"({"name":"\u0001ILE0000","type":"C","start":0,"length":0,"sectors":1,"track":1,)"
      R"("sector":0,"deleted":true},)"
      R"({"name":"A\u0005\u007f\\\udcff  Z","type":"\udc90","start":0,"length":0,)"
      R"("sectors":1,"track":1,"sector":1,"deleted":false},)"
      R"({"name":"FILE0002","type":"C","start":4660,"length":65535,"sectors":1,"track":1,)"
      R"("sector":2,"deleted":false}],"layout":"plain","unreadable":[],)"
      R"("verdict":"plausible","reasons":["unprintable name in 1 of 3 files"],)"
      R"("written":false,)"
      R"("sha256":"ea9fad5f3069664f2220edc682fd43cdc5346121efb30dfb9cd4d60788a37a43",)"
      R"("same_as":null,"same_as_file":null,"source":null,"container":null,"kind":"trd","size":655360,"cut_short":false,"unpacked":null,"not_unpacked":null})"
      "\n"
      R"({"file":"odd.img","found":1,"unreadable":[],"doubtful_not_written":0,)"
      R"("repeats_not_written":0})"
      "\n");
  EXPECT_EQ(Scan({"-n", "--json", "--list", "odd.img"}, work).output, json.output);
}

// A disk of `geometry`, cut to its size, with one file and its free count.
Bytes SmallDisk(const DiskGeometry& geometry, const std::string& label) {
  Bytes disk = MakeTrdImage(label, 1);
  disk[DiskInfoOffset] = geometry.diskType;
  testing::SetFreeSectors(disk, geometry.FileSectors() - 1);
  disk.resize(geometry.ImageSize());
  return disk;
}

// One disk of each geometry other than the usual one, then an 80-track one.
Bytes MixedDisks() {
  Bytes file(100, 0xE5);
  PlaceAt(file, 100, SmallDisk(Geometry40Track2Side, "FORTY"));
  PlaceAt(file, file.size(), SmallDisk(Geometry80Track1Side, "ONESIDE"));
  PlaceAt(file, file.size(), SmallDisk(Geometry40Track1Side, "SMALL"));
  PlaceAt(file, file.size(), MakeTrdImage("USUAL"));
  return file;
}

TEST(GeometryCommand, AnyFindsEveryGeometryAndSaysWhichEachIs) {
  testing::TempDir work;
  testing::WriteFileBytes(work / "hdd.img", MixedDisks());
  const auto result = Scan({"--geometry", "any", "hdd.img"}, work);
  EXPECT_EQ(result.status, 0) << result.errors;
  EXPECT_EQ(result.output,
            "1 100 \"FORTY\" [40 tracks, 2 sides] hdd_extract/1_FORTY.trd [consistent]\n"
            "2 327780 \"ONESIDE\" [80 tracks, 1 side] hdd_extract/2_ONESIDE.trd [consistent]\n"
            "3 655460 \"SMALL\" [40 tracks, 1 side] hdd_extract/3_SMALL.trd [consistent]\n"
            "4 819300 \"USUAL\" hdd_extract/4_USUAL.trd [consistent]\n"
            "Found files: 4\n");
  EXPECT_EQ(testing::ReadFileBytes(work / "hdd_extract/1_FORTY.trd"),
            SmallDisk(Geometry40Track2Side, "FORTY"));
  EXPECT_EQ(testing::ReadFileBytes(work / "hdd_extract/2_ONESIDE.trd"),
            SmallDisk(Geometry80Track1Side, "ONESIDE"));
  EXPECT_EQ(testing::ReadFileBytes(work / "hdd_extract/3_SMALL.trd"),
            SmallDisk(Geometry40Track1Side, "SMALL"));
  EXPECT_EQ(testing::ReadFileBytes(work / "hdd_extract/4_USUAL.trd"), MakeTrdImage("USUAL"));

  const auto json = Scan({"-n", "--json", "--geometry", "ANY", "hdd.img"}, work);
  const std::vector<std::string> lines = testing::TextLines(json.output);
  ASSERT_EQ(lines.size(), 5u) << json.output;
  const char* shapes[] = {R"("tracks":40,"sides":2)", R"("tracks":80,"sides":1)",
                          R"("tracks":40,"sides":1)", R"("tracks":80,"sides":2)"};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_NE(lines[i].find(shapes[i]), std::string::npos) << lines[i];
  }
}

// Without --geometry, or with trd, only the 80-track double-sided disk is
// found; a kind that does not exist is a usage error.
TEST(GeometryCommand, TheDefaultFindsOnlyTheUsualDisk) {
  testing::TempDir work;
  testing::WriteFileBytes(work / "hdd.img", MixedDisks());
  const std::string usual = "1 819300 \"USUAL\" [consistent]\nFound files: 1\n";
  EXPECT_EQ(Scan({"-n", "hdd.img"}, work).output, usual);
  EXPECT_EQ(Scan({"-n", "--geometry", "trd", "hdd.img"}, work).output, usual);
  const auto bad = Scan({"-n", "--geometry", "40x1", "hdd.img"}, work);
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.output, "");
  EXPECT_EQ(bad.errors.rfind("quillmoor-scan: --geometry: ", 0), 0u) << bad.errors;
}

}  // namespace
}  // namespace quillmoor
