// quillmoor-scan on sources it cannot read in whole: a real failing source
// (a FUSE file whose reads fail with EIO on chosen ranges) and images that
// come with a GNU ddrescue mapfile. Exact report, errors and exit status.
#include "failing_mount.h"
#include "run_program.h"
#include "scan_buffer.h"
#include "test_support.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quillmoor {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::MakeTrdImage;
using testing::PlaceAt;

// One disk image's byte count, used to cut the GAMES image out of the backing bytes for
// comparison.
constexpr std::size_t T = TrdImageSize;

// The two lines that follow every usage error (exit status 2) on the error stream, appended to
// each such expected message below.
const std::string Usage =
    "Usage: quillmoor-scan [OPTIONS] FILE...\nRun 'quillmoor-scan --help' for more.\n";

// Two disks with data in every byte of their data tracks, so that a zero in
// place of a bad sector shows.
Bytes TwoDisks() {
  // Filler outside the disks; GAMES spans 1,000 to 656,360 and WORK starts at 1,300,000, leaving a
  // gap between them for a bad range that touches no disk.
  Bytes file(2'000'000, 0xE5);
  for (const auto& [offset, label] : {std::pair{1'000, "GAMES"}, {1'300'000, "WORK"}}) {
    Bytes disk = MakeTrdImage(label);
    // From byte 4,096 on, every byte is i % 7 + 1, a value from 1 to 7, so any zero in a written
    // image can only come from an unreadable range.
    for (std::size_t i = 16 * 256; i < disk.size(); ++i)
      disk[i] = static_cast<std::uint8_t>(i % 7 + 1);
    PlaceAt(file, static_cast<std::size_t>(offset), disk);
  }
  return file;
}

// One run against the FUSE file: the byte ranges whose reads fail, the options, and the exact
// stdout and stderr expected.
struct FailingCase {
  const char* name;
  std::vector<ByteRange> bad;
  std::vector<std::string> arguments;  // before the file
  std::string output;
  std::string errors;
};

// Gives gtest the case name when it prints a parameter, instead of a dump of the struct's bytes.
void PrintTo(const FailingCase& c, std::ostream* out) {
  *out << c.name;
}

class FailingSourceCommand : public ::testing::TestWithParam<FailingCase> {};

TEST_P(FailingSourceCommand, ReportsEachUnreadableRangeAndFails) {
  const FailingCase& c = GetParam();
  testing::TempDir work;
  const Bytes file = TwoDisks();
  testing::WriteFileBytes(work / "backing.img", file);
  // The mount serves backing.img as mnt/disk.img, failing reads inside c.bad; it reports why when
  // FUSE cannot be used here.
  const testing::FailingMount mount(work / "backing.img", work.path(), "disk.img", c.bad);
  if (!mount.unavailable().empty()) GTEST_SKIP() << mount.unavailable();

  std::vector<std::string> arguments = c.arguments;
  // Every case writes into out, so the expected text can name out/1_GAMES.trd.
  arguments.insert(arguments.end(), {"-o", "out", "mnt/disk.img"});
  const testing::ProgramResult result =
      testing::RunProgram(QUILLMOOR_SCAN_PROGRAM, arguments, work.path());
  EXPECT_EQ(result.output, c.output);
  EXPECT_EQ(result.errors, c.errors);
  // Each case has at least one unreadable range, and the scan exits with 1 even when it found and
  // wrote its images.
  EXPECT_EQ(result.status, 1);
  // Only checked when GAMES was found; with everything unreadable nothing is written.
  if (fs::exists(work / "out/1_GAMES.trd")) {
    Bytes games(file.begin() + 1'000, file.begin() + 1'000 + T);
    for (const ByteRange& bad : c.bad) {
      // Bad ranges that do not touch GAMES leave its expected bytes alone; 900,096 lies in the gap
      // between the disks.
      if (bad.end <= 1'000 || bad.start >= 1'000 + T) continue;
      // A written image holds zeros where the source could not be read, so the expected bytes are
      // zeroed over the same span.
      std::fill(games.begin() + (bad.start - 1'000), games.begin() + (bad.end - 1'000), 0);
    }
    EXPECT_TRUE(testing::ReadFileBytes(work / "out/1_GAMES.trd") == games);
  }
}

// One error line per bad range, in file order, whether or not a disk covers it.
const std::string Damaged =
    "Cant read bytes 300032-301056 of mnt/disk.img\nCant read bytes 900096-901120 of "
    "mnt/disk.img\n";

// The text report counts unreadable bytes in units of 512: 1,024 bytes give "2 unreadable
// sectors". In JSON, an image lists only the ranges inside it, while the per-file summary lists
// all of them.
const FailingCase kFailingCases[] = {
    {"DamagedImageAsText",
     {{300'032, 301'056}, {900'096, 901'120}},
     {},
     "1 1000 \"GAMES\" out/1_GAMES.trd [consistent] (2 unreadable sectors)\n"
     "2 1300000 \"WORK\" out/2_WORK.trd [consistent]\n"
     "Found files: 2\n",
     Damaged},
    {"DamagedImageAsJson",
     {{300'032, 301'056}, {900'096, 901'120}},
     {"--json"},
     R"({"file":"mnt/disk.img","number":1,"offset":1000,"label":"GAMES","output":"out/1_GAMES.trd","inside":null,"tracks":80,"sides":2,"files":[],"layout":"plain","unreadable":[[300032,301056]],"verdict":"consistent","reasons":[],"written":true,"sha256":"43229e3c960acf3a6151df4461e2f3c2c9ea622b2ad2ea8fe8022553f7c464c3","same_as":null,"same_as_file":null,"source":null,"container":null,"kind":"trd","size":655360,"cut_short":false,"unpacked":null,"not_unpacked":null})"
     "\n"
     R"({"file":"mnt/disk.img","number":2,"offset":1300000,"label":"WORK","output":"out/2_WORK.trd","inside":null,"tracks":80,"sides":2,"files":[],"layout":"plain","unreadable":[],"verdict":"consistent","reasons":[],"written":true,"sha256":"a12adec6a2bb5e25cc58e2563d1df208d4ee64bab059335c99c0ccd47ad4b69c","same_as":null,"same_as_file":null,"source":null,"container":null,"kind":"trd","size":655360,"cut_short":false,"unpacked":null,"not_unpacked":null})"
     "\n"
     R"({"file":"mnt/disk.img","found":2,"unreadable":[[300032,301056],[900096,901120]],"doubtful_not_written":0,"repeats_not_written":0})"
     "\n",
     Damaged},
    {"NothingReadable",
     {{0, 2'000'000}},
     {},
     "Found files: 0\n",
     "Cant read bytes 0-2000000 of mnt/disk.img\n"},
};

INSTANTIATE_TEST_SUITE_P(Cases, FailingSourceCommand, ::testing::ValuesIn(kFailingCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// Like FailingCase, but with the mapfile's text and an expected exit status, since some cases stop
// with a usage error.
struct MapfileCase {
  const char* name;
  std::string map;
  std::vector<std::string> arguments;
  std::string output;
  std::string errors;
  int status;
};

// Gives gtest the case name when it prints a parameter.
void PrintTo(const MapfileCase& c, std::ostream* out) {
  *out << c.name;
}

// Every status a block can have: only '+' is recovered. Two ranges not
// recovered lie inside GAMES (1,000 to 656,360), one between the disks.
const std::string EachStatus =
    "# Mapfile. Created by GNU ddrescue\n"
    "# current_pos  current_status  current_pass\n"
    "0x00100000     -               2\n"
    "#      pos        size  status\n"
    "0x00000000  0x00040000  +\n"
    "0x00040000  0x00000200  ?\n"
    "0x00040200  0x00000200  *\n"
    "0x00040400  0x00001000  +\n"
    "0x00041400  0x00000200  /\n"
    "0x00041600  0x000BEA00  +\n"
    "1048576  512  -\n"
    "1049088  950912  +\n";

// The '?' and '*' blocks at 262,144 and 262,656 are adjacent, so they are reported as one range of
// 1,024 bytes; with the '/' block this gives GAMES 3 sectors of 512. Hex and decimal positions
// both parse, and the last block ends at 2,000,000.
const std::string EachStatusErrors =
    "Cant read bytes 262144-263168 of hdd.img\n"
    "Cant read bytes 267264-267776 of hdd.img\n"
    "Cant read bytes 1048576-1049088 of hdd.img\n";

const MapfileCase kMapfileCases[] = {
    {"EachStatusCharacter",
     EachStatus,
     {"--mapfile", "hdd.map", "hdd.img"},
     "1 1000 \"GAMES\" hdd_extract/1_GAMES.trd [consistent] (3 unreadable sectors)\n"
     "2 1300000 \"WORK\" hdd_extract/2_WORK.trd [consistent]\n"
     "Found files: 2\n",
     EachStatusErrors,
     1},
    {"EachStatusCharacterAsJson",
     EachStatus,
     {"--json", "-n", "--mapfile", "hdd.map", "hdd.img"},
     R"({"file":"hdd.img","number":1,"offset":1000,"label":"GAMES","output":null,"inside":null,"tracks":80,"sides":2,"files":[],"layout":"plain","unreadable":[[262144,263168],[267264,267776]],"verdict":"consistent","reasons":[],"written":false,"sha256":"daf21507c2cd4bd32d562af27a212c177571df64e29d40516298417232a12fa7","same_as":null,"same_as_file":null,"source":null,"container":null,"kind":"trd","size":655360,"cut_short":false,"unpacked":null,"not_unpacked":null})"
     "\n"
     R"({"file":"hdd.img","number":2,"offset":1300000,"label":"WORK","output":null,"inside":null,"tracks":80,"sides":2,"files":[],"layout":"plain","unreadable":[],"verdict":"consistent","reasons":[],"written":false,"sha256":"a12adec6a2bb5e25cc58e2563d1df208d4ee64bab059335c99c0ccd47ad4b69c","same_as":null,"same_as_file":null,"source":null,"container":null,"kind":"trd","size":655360,"cut_short":false,"unpacked":null,"not_unpacked":null})"
     "\n"
     R"({"file":"hdd.img","found":2,"unreadable":[[262144,263168],[267264,267776],[1048576,1049088]],"doubtful_not_written":0,"repeats_not_written":0})"
     "\n",
     EachStatusErrors,
     1},
    {"AllFinished",
     "0x1E8480 +\n0x0 0x1E8480 +\n",
     {"-n", "--mapfile", "hdd.map", "hdd.img"},
     "1 1000 \"GAMES\" [consistent]\n2 1300000 \"WORK\" [consistent]\nFound files: 2\n",
     "",
     0},
    {"MapThatDoesNotParse",
     "# Mapfile\n0x0 ?\n0x0 0x1000 +\n0x1000 0x1E7480 x\n",
     {"--mapfile", "hdd.map", "hdd.img"},
     "",
     "quillmoor-scan: mapfile hdd.map line 4: expected a block \"POS SIZE STATUS\"\n" + Usage,
     2},
    {"MapOfAnotherSize",
     "0x0 +\n0x0 0x100000 +\n0x100000 0x100000 -\n",
     {"--mapfile", "hdd.map", "hdd.img"},
     "",
     "quillmoor-scan: mapfile hdd.map line 3: its blocks end at 2097152, but hdd.img holds "
     "2000000 bytes\n" +
         Usage,
     2},
    {"MapWithSeveralFiles",
     EachStatus,
     {"--mapfile", "hdd.map", "hdd.img", "hdd.img"},
     "",
     "quillmoor-scan: --mapfile takes exactly one FILE\n" + Usage,
     2},
    {"MissingMap",
     EachStatus,
     {"--mapfile", "gone.map", "hdd.img"},
     "",
     "quillmoor-scan: cannot read mapfile gone.map\n" + Usage,
     2},
};

// Runs quillmoor-scan on a readable hdd.img that comes with a mapfile.
class MapfileCommand : public ::testing::TestWithParam<MapfileCase> {};

TEST_P(MapfileCommand, CountsWhatTheMapDoesNotMarkFinished) {
  const MapfileCase& c = GetParam();
  testing::TempDir work;
  const Bytes file = TwoDisks();
  testing::WriteFileBytes(work / "hdd.img", file);
  // The mapfile's text is written as raw bytes; "MissingMap" names gone.map, which is never
  // written.
  testing::WriteFileBytes(work / "hdd.map", Bytes(c.map.begin(), c.map.end()));
  // Without -o the images go to hdd_extract, named after the input file.
  const testing::ProgramResult result =
      testing::RunProgram(QUILLMOOR_SCAN_PROGRAM, c.arguments, work.path());
  EXPECT_EQ(result.output, c.output);
  EXPECT_EQ(result.errors, c.errors);
  EXPECT_EQ(result.status, c.status);
  // What the file holds in the areas not recovered is kept as it is.
  if (fs::exists(work / "hdd_extract/1_GAMES.trd")) {
    // Unlike the FUSE case, the bytes were read, so the image matches the file with no zeros put
    // in.
    EXPECT_TRUE(testing::ReadFileBytes(work / "hdd_extract/1_GAMES.trd") ==
                Bytes(file.begin() + 1'000, file.begin() + 1'000 + T));
  }
}

// Each case's name becomes its test name.
INSTANTIATE_TEST_SUITE_P(Cases, MapfileCommand, ::testing::ValuesIn(kMapfileCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace quillmoor
