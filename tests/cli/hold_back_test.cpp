// The built quillmoor-scan deciding what to write: doubtful images held back
// by default and written with --all, repeats held back with --unique, and the
// SHA-256 of each image in the report.
#include "extract_images.h"
#include "image_digest.h"
#include "run_program.h"
#include "scan_buffer.h"
#include "test_support.h"
#include "trd_recogniser.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quillmoor {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::MakeTrdImage;
using testing::PlaceAt;

constexpr std::size_t T = TrdImageSize;

// A disk-type byte and an identifier four bytes later among zeros: what zero
// runs with stray bytes give by chance. The recogniser takes it for an empty
// disk whose first free track and free count are zero. `mark`, in its file
// data, keeps its bytes apart from another's.
void PlaceChanceMatch(Bytes& file, std::size_t p, std::uint8_t mark = 0) {
  file[p] = DiskType80Track2Side;
  file[p + 4] = TrDosId;
  file[p + 4'000] = mark;
}

const std::string ChanceReasons =
    "first free track 0 sector 0, expected track 1 sector 0; free count 0, expected 2544";

// Two disks among three chance matches, none inside another's bytes; the
// last chance match's image runs past the end of the file.
Bytes DisksAmongChanceMatches() {
  Bytes file(2'800'000, 0);
  PlaceChanceMatch(file, 10'000, 1);
  PlaceAt(file, 700'000, MakeTrdImage("GAMES", 3));
  PlaceChanceMatch(file, 1'400'000, 2);
  PlaceAt(file, 2'060'000, MakeTrdImage("WORK"));
  PlaceChanceMatch(file, 2'760'000, 3);
  return file;
}

std::string Doubtful(const std::string& line) {
  return line + " [doubtful: " + ChanceReasons + "]";
}

std::string HeldBack(const std::string& line) {
  return Doubtful(line) + " not written: doubtful (" + ChanceReasons + ")";
}

class HoldBack : public ::testing::Test {
 protected:
  testing::ProgramResult Run(const std::vector<std::string>& arguments) {
    return testing::RunProgram(QUILLMOOR_SCAN_PROGRAM, arguments, work_.path());
  }
  Bytes Read(const std::string& name) { return testing::ReadFileBytes(work_ / name); }

  testing::TempDir work_;
};

TEST_F(HoldBack, ByDefaultOnlyTheDisksAreWrittenUnderTheirNumbers) {
  testing::WriteFileBytes(work_ / "hdd.img", DisksAmongChanceMatches());
  const auto result = Run({"hdd.img"});
  EXPECT_EQ(result.status, 0) << result.errors;
  EXPECT_EQ(result.errors, "");
  EXPECT_EQ(result.output, HeldBack("1 7725 \"\"") + "\n" +
                               "2 700000 \"GAMES\" hdd_extract/2_GAMES.trd [consistent]\n" +
                               HeldBack("3 1397725 \"\"") + "\n" +
                               "4 2060000 \"WORK\" hdd_extract/4_WORK.trd [consistent]\n" +
                               HeldBack("5 2757725 \"\"") + "\n" +
                               "Found files: 2 (3 doubtful, not written)\n");
  EXPECT_EQ(testing::ListFolder(work_ / "hdd_extract"),
            (std::vector<std::string>{"2_GAMES.trd", "4_WORK.trd"}));
  EXPECT_EQ(Read("hdd_extract/2_GAMES.trd"), MakeTrdImage("GAMES", 3));
  EXPECT_EQ(Read("hdd_extract/4_WORK.trd"), MakeTrdImage("WORK"));
}

TEST_F(HoldBack, AllWritesEveryImageUnderTheSameNumbers) {
  testing::WriteFileBytes(work_ / "hdd.img", DisksAmongChanceMatches());
  const auto result = Run({"--all", "hdd.img"});
  EXPECT_EQ(result.status, 0) << result.errors;
  EXPECT_EQ(result.output, Doubtful("1 7725 \"\" hdd_extract/1_.trd") + "\n" +
                               "2 700000 \"GAMES\" hdd_extract/2_GAMES.trd [consistent]\n" +
                               Doubtful("3 1397725 \"\" hdd_extract/3_.trd") + "\n" +
                               "4 2060000 \"WORK\" hdd_extract/4_WORK.trd [consistent]\n" +
                               Doubtful("5 2757725 \"\" hdd_extract/5_.trd") + "\n" +
                               "Found files: 5\n");
}

// What --all leaves is what the window leaves for the same file: the same
// names, byte for byte the same files.
TEST_F(HoldBack, AllWritesExactlyWhatTheWindowWrites) {
  const fs::path hdd = work_ / "hdd.img";
  testing::WriteFileBytes(hdd, DisksAmongChanceMatches());
  ASSERT_EQ(Run({"--all", "-o", "cli", "hdd.img"}).status, 0);
  ScanBuffer buffer;
  testing::RecordingSink window;  // the window's sink keeps every default
  ExtractImages(hdd.string(), window, buffer, {(work_ / "window").string(), false});

  const std::vector<std::string> names = testing::ListFolder(work_ / "window");
  ASSERT_EQ(names.size(), 5u);
  EXPECT_EQ(testing::ListFolder(work_ / "cli"), names);
  for (const std::string& name : names) {
    EXPECT_EQ(Read("cli/" + name), Read("window/" + name)) << name;
  }
}

// "Found files" means the same in a dry run as in a writing run: the images
// that are (or would be) written, those held back counted in brackets. Once a
// dry run said "Found files: 292" where the writing run said "Found files: 0
// (292 doubtful, not written)".
TEST_F(HoldBack, ADryRunHoldsBackWhatAWritingRunWould) {
  testing::WriteFileBytes(work_ / "hdd.img", DisksAmongChanceMatches());
  const auto result = Run({"-n", "hdd.img"});
  EXPECT_EQ(result.output, HeldBack("1 7725 \"\"") + "\n" + "2 700000 \"GAMES\" [consistent]\n" +
                               HeldBack("3 1397725 \"\"") + "\n" +
                               "4 2060000 \"WORK\" [consistent]\n" + HeldBack("5 2757725 \"\"") +
                               "\n" + "Found files: 2 (3 doubtful, not written)\n");
  const auto all = Run({"-n", "--all", "hdd.img"});
  EXPECT_EQ(all.output.substr(all.output.rfind("Found")), "Found files: 5\n");
}

// The count in brackets takes commas between thousands.
TEST_F(HoldBack, ThousandsHeldBackAreCountedWithCommas) {
  Bytes file(1'400'000, 0);
  PlaceAt(file, 0, MakeTrdImage("GAMES", 3));
  // Every 64 bytes from just after the disk: no match reads another's bytes
  // where they would make it fail.
  for (int i = 0; i < 1'013; ++i) PlaceChanceMatch(file, T + 8'000 + 64 * i);
  testing::WriteFileBytes(work_ / "hdd.img", file);
  const auto result = Run({"hdd.img"});
  const std::string last = "Found files: 1 (1,013 doubtful, not written)\n";
  ASSERT_GE(result.output.size(), last.size());
  EXPECT_EQ(result.output.substr(result.output.size() - last.size()), last);
  EXPECT_EQ(testing::ListFolder(work_ / "hdd_extract"), std::vector<std::string>{"1_GAMES.trd"});
}

// The same disk twice in one file and once in another.
Bytes GamesWorkGames() {
  Bytes file(2'100'000, 0xE5);
  PlaceAt(file, 1'000, MakeTrdImage("GAMES", 3));
  PlaceAt(file, 700'000, MakeTrdImage("WORK"));
  PlaceAt(file, 1'400'000, MakeTrdImage("GAMES", 3));
  return file;
}

TEST_F(HoldBack, ARepeatIsMarkedAndWrittenWithoutUnique) {
  testing::WriteFileBytes(work_ / "hdd.img", GamesWorkGames());
  const auto result = Run({"hdd.img"});
  EXPECT_EQ(result.output,
            "1 1000 \"GAMES\" hdd_extract/1_GAMES.trd [consistent]\n"
            "2 700000 \"WORK\" hdd_extract/2_WORK.trd [consistent]\n"
            "3 1400000 \"GAMES\" hdd_extract/3_GAMES.trd [consistent] (same as image 1)\n"
            "Found files: 3\n");
}

TEST_F(HoldBack, UniqueWritesEachDistinctImageOnceWithinAFile) {
  testing::WriteFileBytes(work_ / "hdd.img", GamesWorkGames());
  const auto result = Run({"--unique", "hdd.img"});
  EXPECT_EQ(result.status, 0) << result.errors;
  EXPECT_EQ(result.output,
            "1 1000 \"GAMES\" hdd_extract/1_GAMES.trd [consistent]\n"
            "2 700000 \"WORK\" hdd_extract/2_WORK.trd [consistent]\n"
            "3 1400000 \"GAMES\" [consistent] (same as image 1) not written: same as image 1\n"
            "Found files: 2 (1 repeat, not written)\n");
  EXPECT_EQ(testing::ListFolder(work_ / "hdd_extract"),
            (std::vector<std::string>{"1_GAMES.trd", "2_WORK.trd"}));
}

TEST_F(HoldBack, UniqueWritesEachDistinctImageOnceAcrossFiles) {
  testing::WriteFileBytes(work_ / "a.img", GamesWorkGames());
  Bytes other(1'400'000, 0xE5);
  PlaceAt(other, 0, MakeTrdImage("WORK"));
  PlaceAt(other, 700'000, MakeTrdImage("NEW", 1));
  testing::WriteFileBytes(work_ / "b.img", other);
  const auto result = Run({"--unique", "--json", "a.img", "b.img"});
  EXPECT_EQ(result.status, 0) << result.errors;
  const std::string work = Sha256Hex(MakeTrdImage("WORK"));
  const std::string fresh = Sha256Hex(MakeTrdImage("NEW", 1));
  EXPECT_NE(
      result.output.find(
          R"({"file":"b.img","number":1,"offset":0,"label":"WORK","output":null,"inside":null,)"
          R"("tracks":80,"sides":2,"files":[],"layout":"plain","unreadable":[],)"
          R"("verdict":"consistent","reasons":[],"written":false,"sha256":")" +
          work +
          R"(","same_as":2,"same_as_file":"a.img","source":null,"container":null,"kind":"trd","size":655360,"cut_short":false,"unpacked":null,"not_unpacked":null})"),
      std::string::npos)
      << result.output;
  EXPECT_NE(
      result.output.find(R"({"file":"b.img","found":1,"unreadable":[],"doubtful_not_written":0,)"
                         R"("repeats_not_written":1})"),
      std::string::npos)
      << result.output;
  EXPECT_EQ(testing::ListFolder(work_ / "b_extract"), std::vector<std::string>{"2_NEW.trd"});
  EXPECT_EQ(Read("b_extract/2_NEW.trd"), MakeTrdImage("NEW", 1));

  const auto text = Run({"--unique", "-o", "again", "a.img", "b.img"});
  EXPECT_EQ(text.output,
            "a.img:\n"
            "1 1000 \"GAMES\" again/a_extract/1_GAMES.trd [consistent]\n"
            "2 700000 \"WORK\" again/a_extract/2_WORK.trd [consistent]\n"
            "3 1400000 \"GAMES\" [consistent] (same as image 1) not written: same as image 1\n"
            "Found files: 2 (1 repeat, not written)\n"
            "\n"
            "b.img:\n"
            "1 0 \"WORK\" [consistent] (same as image 2 of a.img) not written: same as image 2 "
            "of a.img\n"
            "2 700000 \"NEW\" again/b_extract/2_NEW.trd [consistent]\n"
            "Found files: 1 (1 repeat, not written)\n");
}

// A repeat is held back only when an earlier copy was written: here the
// first copy cannot be created, so the second is written.
TEST_F(HoldBack, UniqueWritesARepeatWhenTheFirstCopyCouldNotBeWritten) {
  testing::WriteFileBytes(work_ / "hdd.img", GamesWorkGames());
  fs::create_directories(work_ / "hdd_extract/1_GAMES.trd");  // a folder takes its name
  const auto result = Run({"--unique", "hdd.img"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output,
            "2 700000 \"WORK\" hdd_extract/2_WORK.trd [consistent]\n"
            "3 1400000 \"GAMES\" hdd_extract/3_GAMES.trd [consistent] (same as image 1)\n"
            "Found files: 3\n");
}

// Takes the value of `key` from one JSON line of the report: a number, true,
// false, null or a string without escapes (with its quotes removed).
std::string JsonValue(const std::string& line, const std::string& key) {
  const std::string marker = "\"" + key + "\":";
  const std::size_t at = line.find(marker);
  if (at == std::string::npos) return {};
  const std::size_t start = at + marker.size();
  if (line[start] == '"') return line.substr(start + 1, line.find('"', start + 1) - start - 1);
  return line.substr(start, line.find_first_of(",}", start) - start);
}

TEST_F(HoldBack, TheReportedDigestIsThatOfTheFileWritten) {
  testing::WriteFileBytes(work_ / "hdd.img", DisksAmongChanceMatches());
  const auto result = Run({"--json", "--all", "hdd.img"});
  ASSERT_EQ(result.status, 0) << result.errors;
  int images = 0;
  for (std::size_t from = 0; from < result.output.size();) {
    const std::size_t end = result.output.find('\n', from);
    const std::string line = result.output.substr(from, end - from);
    from = end + 1;
    if (JsonValue(line, "number").empty()) continue;  // the file's closing line
    ++images;
    ASSERT_EQ(JsonValue(line, "written"), "true") << line;
    EXPECT_EQ(JsonValue(line, "sha256"), Sha256Hex(Read(JsonValue(line, "output")))) << line;
  }
  EXPECT_EQ(images, 5);
}

// Real disks, each behind a stretch of zeros holding chance matches: the
// default run writes every real disk (and whatever real disks hold of their
// own catalogues, if it looks sound), under the number --all gives it, and no
// chance match.
TEST_F(HoldBack, RealDisksAmongChanceMatchesAreWrittenAndNothingElse) {
  const fs::path corpus = testing::CorpusDir();
  if (corpus.empty()) GTEST_SKIP() << "the shared TRD corpus is not present; skipping";
  Bytes file;
  std::vector<std::pair<std::int64_t, std::int64_t>> disks;  // [start, end)
  std::mt19937 random(11);
  for (const auto& entry : fs::directory_iterator(corpus)) {
    if (entry.path().extension() != ".trd") continue;
    Bytes disk = testing::ReadFileBytes(entry.path());
    Bytes padded = disk;
    padded.resize(std::max(disk.size(), T), 0);
    if (!MatchTrdAt(padded, DiskInfoOffset)) continue;
    const std::size_t gap = 700'000 + random() % 1'000;
    const std::size_t from = file.size();
    file.resize(from + gap, 0);
    PlaceChanceMatch(file, from + 2'300 + random() % 1'000);
    PlaceChanceMatch(file, from + 20'000 + random() % 1'000);
    disks.emplace_back(file.size(), file.size() + disk.size());
    file.insert(file.end(), disk.begin(), disk.end());
  }
  ASSERT_FALSE(disks.empty());
  file.resize(file.size() + T, 0);  // a short last disk reads zeros after it
  testing::WriteFileBytes(work_ / "hdd.img", file);

  const auto all = Run({"--all", "-o", "all", "--json", "hdd.img"});
  const auto kept = Run({"--json", "hdd.img"});
  ASSERT_EQ(kept.status, 0) << kept.errors;
  std::map<std::int64_t, std::string> numberAt;  // from the run that holds nothing back
  for (std::size_t from = 0; from < all.output.size();) {
    const std::size_t end = all.output.find('\n', from);
    const std::string line = all.output.substr(from, end - from);
    from = end + 1;
    if (!JsonValue(line, "number").empty()) {
      numberAt[std::stoll(JsonValue(line, "offset"))] = JsonValue(line, "number");
    }
  }
  std::map<std::int64_t, bool> written;
  for (std::size_t from = 0; from < kept.output.size();) {
    const std::size_t end = kept.output.find('\n', from);
    const std::string line = kept.output.substr(from, end - from);
    from = end + 1;
    if (JsonValue(line, "number").empty()) continue;
    const std::int64_t offset = std::stoll(JsonValue(line, "offset"));
    EXPECT_EQ(JsonValue(line, "number"), numberAt[offset]) << line;
    const bool inDisk = std::any_of(disks.begin(), disks.end(), [&](const auto& disk) {
      return offset >= disk.first && offset < disk.second;
    });
    if (JsonValue(line, "written") == "true") {
      written[offset] = true;
      EXPECT_TRUE(inDisk) << "written from outside any real disk: " << line;
    } else {
      EXPECT_EQ(JsonValue(line, "verdict"), "doubtful") << line;
    }
  }
  for (const auto& [start, end] : disks) {
    EXPECT_TRUE(written.count(start)) << "the real disk at " << start << " was not written";
  }
}

}  // namespace
}  // namespace quillmoor
