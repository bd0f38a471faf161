// quillmoor-scan over dumps of disks used through other interfaces: images
// kept in every other byte or in swapped byte pairs, and hard-disk images in
// the HDF format in both its forms.
#include "byte_layout.h"
#include "run_program.h"
#include "scan_buffer.h"
#include "test_support.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quillmoor {
namespace {

using testing::Bytes;
using testing::MakeTrdImage;

// The dumps' filler where no disk is.
constexpr std::uint8_t Filler = 0xE5;

// The start of an HDF hard-disk image: its signature, version 1.0, whether it
// is halved (only the data byte of each word stored), and its data from byte
// 128 on.
Bytes HdfHeader(bool halved) {
  Bytes header(128, 0);
  const std::string signature = "RS-IDE\x1a";
  std::copy(signature.begin(), signature.end(), header.begin());
  header[7] = 0x10;            // version
  header[8] = halved ? 1 : 0;  // flags: bit 0, halved
  header[9] = 128;             // the data's offset, a little-endian word
  return header;
}

// An 8-bit interface's disk as a PC reads it: each sector's data in the even
// bytes, the odd ones zero. With an HDF header in front when `hdf`.
Bytes EightBitDump(const Bytes& before) {
  Bytes file = before;
  const std::size_t data = file.size();
  // Filler data before the disk, so the file's start shows the layout.
  Bytes filler(300'000);
  for (std::size_t i = 0; i < filler.size(); ++i)
    filler[i] = static_cast<std::uint8_t>(i * 37 + 11);
  testing::PlaceInLayout(file, data, filler, Layout::Even, Filler);
  testing::PlaceInLayout(file, data + 2 * filler.size(), MakeTrdImage("GAMES", 3), Layout::Even,
                         Filler);
  for (std::size_t i = data + 1; i < file.size(); i += 2) file[i] = 0;
  return file;
}

struct LayoutCase {
  const char* name;
  Bytes (*make)();
  std::vector<std::string> arguments;
  std::string output;
  std::string errors;
  int status;
};

void PrintTo(const LayoutCase& testCase, std::ostream* out) {
  *out << testCase.name;
}

Bytes EvenDump() {
  return EightBitDump({});
}

Bytes HdfFull() {
  return EightBitDump(HdfHeader(false));
}

// The halved form keeps only the data bytes: the disk lies in it as it is.
Bytes HdfHalved() {
  Bytes file = HdfHeader(true);
  testing::PlaceAt(file, 128 + 150'000, MakeTrdImage("GAMES", 3));
  return file;
}

// A 16-bit interface that stores each word's bytes the other way round.
Bytes SwappedDump() {
  Bytes file(1'500'000, 0xE5);
  testing::PlaceInLayout(file, 400'000, MakeTrdImage("WORK", 2), Layout::Swapped, Filler);
  return file;
}

// A plain disk early on and an odd-byte disk later: one pass finds both,
// numbered in the order of their places in the file. A disk whose first free
// track is below 129 also passes the recogniser read as swapped pairs, one
// byte earlier (the same test decides in every layout); its verdict keeps it
// from being written.
Bytes PlainAndOdd() {
  Bytes file(3'000'000, 0xE5);
  testing::PlaceInLayout(file, 1'400'000, MakeTrdImage("ODD", 1), Layout::Odd, Filler);
  testing::PlaceAt(file, 10'000, MakeTrdImage("PLAIN", 2));
  return file;
}

// Why the plain disk read as swapped pairs is no disk: its catalogue and
// disk-information sector come out scrambled.
const std::string Twin =
    "first free track 0 sector 2, expected track 1 sector 1; free count 750, expected 2543; "
    "unprintable name in 1 of 1 files; bytes 2280-2281 not zero";

const LayoutCase kCases[] = {
    {"EvenDumpFindsNothingPlainAndSaysWhatToTry",
     EvenDump,
     {"-n", "dump.img"},
     "Found files: 0\n",
     "dump.img: no image found, but its data lie in every other byte, as a disk used through an "
     "8-bit interface leaves them; try --layout even\n",
     0},
    {"EvenDump",
     EvenDump,
     {"--layout", "even", "dump.img"},
     "1 600000 \"GAMES\" [even] dump_extract/1_GAMES.trd [consistent]\nFound files: 1\n",
     "",
     0},
    {"HdfFullFormAsEven",
     HdfFull,
     {"--layout", "even", "dump.img"},
     "1 600128 \"GAMES\" [even] dump_extract/1_GAMES.trd [consistent]\nFound files: 1\n",
     "",
     0},
    {"HdfHalvedFormAsItIs",
     HdfHalved,
     {"dump.img"},
     "1 150128 \"GAMES\" dump_extract/1_GAMES.trd [consistent]\nFound files: 1\n",
     "",
     0},
    {"SwappedDumpAsJson",
     SwappedDump,
     {"-n", "--json", "--layout", "swapped", "dump.img"},
     R"({"file":"dump.img","number":1,"offset":400000,"label":"WORK","output":null,"inside":null,"tracks":80,"sides":2,"files":[{"name":"FILE0000","type":"C","start":0,"length":0,"sectors":1,"track":1,"sector":0,"deleted":false},{"name":"FILE0001","type":"C","start":0,"length":0,"sectors":1,"track":1,"sector":1,"deleted":false}],"layout":"swapped","unreadable":[],"verdict":"consistent","reasons":[],"written":false,"sha256":"7ea07818df8897a869252d37e54ca7dbce0f4f3c5d0764205bbca089b91046b3","same_as":null,"same_as_file":null,"source":null,"container":null,"kind":"trd","size":655360,"cut_short":false,"unpacked":null,"not_unpacked":null})"
     "\n"
     R"({"file":"dump.img","found":1,"unreadable":[],"doubtful_not_written":0,"repeats_not_written":0})"
     "\n",
     "",
     0},
    {"AllLayoutsInOnePass",
     PlainAndOdd,
     {"--layout", "all", "dump.img"},
     "1 9999 \"P\" [swapped] [doubtful: " + Twin + "] not written: doubtful (" + Twin +
         ")\n"
         "2 10000 \"PLAIN\" dump_extract/2_PLAIN.trd [consistent]\n"
         "3 1400001 \"ODD\" [odd] dump_extract/3_ODD.trd [consistent]\n"
         "Found files: 2 (1 doubtful, not written)\n",
     "",
     0},
    {"LayoutsPickedOneByOne",
     PlainAndOdd,
     {"-n", "--layout", "odd", "--layout", "even", "dump.img"},
     "1 1400001 \"ODD\" [odd] [consistent]\nFound files: 1\n",
     "",
     0},
    {"GeometryAnyReadsTheFileAsItIs",
     EvenDump,
     {"--geometry", "any", "--layout", "even", "dump.img"},
     "",
     "quillmoor-scan: --geometry any reads FILE as it is; it cannot go with --layout\n"
     "Usage: quillmoor-scan [OPTIONS] FILE...\nRun 'quillmoor-scan --help' for more.\n",
     2},
    {"UnknownLayout",
     EvenDump,
     {"--layout", "halved", "dump.img"},
     "",
     "quillmoor-scan: --layout: halved not in {plain,even,odd,swapped,all}\n"
     "Usage: quillmoor-scan [OPTIONS] FILE...\nRun 'quillmoor-scan --help' for more.\n",
     2},
};

class LayoutCommand : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutCommand, ReportsExactly) {
  testing::TempDir work;
  testing::WriteFileBytes(work / "dump.img", GetParam().make());
  const testing::ProgramResult result =
      testing::RunProgram(QUILLMOOR_SCAN_PROGRAM, GetParam().arguments, work.path());
  EXPECT_EQ(result.output, GetParam().output);
  EXPECT_EQ(result.errors, GetParam().errors);
  EXPECT_EQ(result.status, GetParam().status);
}

INSTANTIATE_TEST_SUITE_P(Cases, LayoutCommand, ::testing::ValuesIn(kCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// The one image file in `folder` that bears `label`.
Bytes WrittenWithLabel(const std::filesystem::path& folder, const std::string& label) {
  std::vector<std::string> names;
  for (const std::string& name : testing::ListFolder(folder)) {
    if (name.ends_with("_" + label + ".trd")) names.push_back(name);
  }
  if (names.size() != 1) ADD_FAILURE() << names.size() << " files for " << label;
  return names.empty() ? Bytes{} : testing::ReadFileBytes(folder / names.front());
}

// What is written is the disk as its computer saw it, whatever the layout.
TEST(LayoutCommandOutput, WritesEachDiskAsItsComputerSawIt) {
  testing::TempDir work;
  testing::WriteFileBytes(work / "even.img", HdfFull());
  testing::WriteFileBytes(work / "mixed.img", PlainAndOdd());
  testing::WriteFileBytes(work / "swapped.img", SwappedDump());
  const auto result =
      testing::RunProgram(QUILLMOOR_SCAN_PROGRAM,
                          {"--layout", "all", "even.img", "mixed.img", "swapped.img"}, work.path());
  ASSERT_EQ(result.status, 0) << result.errors;
  EXPECT_EQ(WrittenWithLabel(work / "even_extract", "GAMES"), MakeTrdImage("GAMES", 3));
  EXPECT_EQ(WrittenWithLabel(work / "mixed_extract", "PLAIN"), MakeTrdImage("PLAIN", 2));
  EXPECT_EQ(WrittenWithLabel(work / "mixed_extract", "ODD"), MakeTrdImage("ODD", 1));
  EXPECT_EQ(WrittenWithLabel(work / "swapped_extract", "WORK"), MakeTrdImage("WORK", 2));
}

}  // namespace
}  // namespace quillmoor
