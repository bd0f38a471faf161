// The built quillmoor-scan on inputs that are not regular files (a loop block
// device, standard input from a file and from a pipe, a FIFO), stopped by a
// signal, and writing onto a target that fills up.
#include "progress_bar.h"
#include "run_program.h"
#include "system_fixtures.h"
#include "test_support.h"
#include "trd_recogniser.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace quillmoor {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::MakeTrdImage;
using testing::PlaceAt;
using testing::ProgramInput;
using testing::RunProgram;

constexpr std::size_t T = TrdImageSize;

// Two disks with distinct labels at unaligned offsets, in whole 512-byte
// sectors as a device needs.
Bytes TwoDisks() {
  Bytes file(4 * T, 0xE5);
  PlaceAt(file, 1'000, MakeTrdImage("GAMES", 3));
  PlaceAt(file, 2 * T + 300, MakeTrdImage("WORK"));
  return file;
}

std::string TwoDiskLines(const std::string& folder) {
  return "1 1000 \"GAMES\" " + folder + "/1_GAMES.trd [consistent]\n" + "2 " +
         std::to_string(2 * T + 300) + " \"WORK\" " + folder +
         "/2_WORK.trd [consistent]\nFound files: 2\n";
}

void ExpectTwoDisksIn(const fs::path& folder) {
  EXPECT_EQ(testing::ListFolder(folder), (std::vector<std::string>{"1_GAMES.trd", "2_WORK.trd"}));
  EXPECT_EQ(testing::ReadFileBytes(folder / "1_GAMES.trd"), MakeTrdImage("GAMES", 3));
  EXPECT_EQ(testing::ReadFileBytes(folder / "2_WORK.trd"), MakeTrdImage("WORK"));
}

// The disk lies in a folder of its own; the program runs in another, which is
// where a device's or a stream's images must go.
class InputCommand : public ::testing::Test {
 protected:
  InputCommand() {
    fs::create_directory(source_ / "disks");
    fs::create_directory(source_ / "work");
    testing::WriteFileBytes(disk(), TwoDisks());
  }
  fs::path disk() const { return source_ / "disks" / "hdd.img"; }
  fs::path work() const { return source_ / "work"; }

  testing::TempDir source_;
};

// Regression: a block device's file status says 0 bytes, so the progress read
// 100% from the first chunk, and its images went into /dev.
TEST_F(InputCommand, BlockDeviceIsScannedOverItsWholeSizeIntoTheCurrentFolder) {
  testing::LoopDevice loop(disk());
  if (loop.device().empty()) GTEST_SKIP() << "a loop device needs root and losetup";
  const std::string name = fs::path(loop.device()).filename().string();

  const auto result =
      testing::RunProgramWithTerminal(QUILLMOOR_SCAN_PROGRAM, {loop.device()}, work());

  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, TwoDiskLines(name + "_extract"));
  // The terminal shows the device's size and a percentage that ends at 100%.
  EXPECT_NE(result.errors.find("Writing into ./" + name + "_extract"), std::string::npos)
      << result.errors;
  EXPECT_NE(result.errors.find(" 25%  640.0 KiB / 2.5 MiB"), std::string::npos) << result.errors;
  EXPECT_NE(result.errors.find("100%  2.5 MiB / 2.5 MiB"), std::string::npos) << result.errors;
  ExpectTwoDisksIn(work() / (name + "_extract"));
  EXPECT_EQ(testing::ListFolder(work()), std::vector<std::string>{name + "_extract"});
}

enum class Source { StandardInputFile, StandardInputPipe, Fifo };

struct StreamCase {
  const char* name;
  Source source;
  std::string folder;  // made in the current folder
};

// Names a case in test listings instead of its bytes.
void PrintTo(const StreamCase& stream, std::ostream* out) {
  *out << stream.name;
}

std::string StreamNotice(const std::string& argument) {
  return argument +
         " is read as a stream: its file systems are not walked, which needs seeking; its "
         "bytes are scanned\n";
}

class StreamCommand : public InputCommand, public ::testing::WithParamInterface<StreamCase> {};

TEST_P(StreamCommand, IsReadToItsEndIntoAFolderInTheCurrentFolder) {
  const StreamCase& c = GetParam();
  ProgramInput input;
  std::string argument = "-";
  std::optional<testing::FedFifo> fifo;
  if (c.source == Source::Fifo) {
    argument = (source_ / "disks" / "feed.fifo").string();
    fifo.emplace(argument, TwoDisks());
  } else {
    input.stdinFile = disk();
    input.throughPipe = c.source == Source::StandardInputPipe;
  }

  const auto result = RunProgram(QUILLMOOR_SCAN_PROGRAM, {argument}, work(), input);

  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, TwoDiskLines(c.folder));
  // Its file systems cannot be walked without seeking, and the report says so.
  EXPECT_EQ(result.errors, StreamNotice(argument) + "Writing into ./" + c.folder + "\n");
  ExpectTwoDisksIn(work() / c.folder);
  EXPECT_EQ(testing::ListFolder(work()), std::vector<std::string>{c.folder});
}

INSTANTIATE_TEST_SUITE_P(
    Streams, StreamCommand,
    ::testing::Values(
        StreamCase{"StandardInputFromAFile", Source::StandardInputFile, "stdin_extract"},
        // A pipe delivers short reads; the whole stream is still read.
        StreamCase{"StandardInputFromAPipe", Source::StandardInputPipe, "stdin_extract"},
        StreamCase{"Fifo", Source::Fifo, "feed_extract"}),
    [](const ::testing::TestParamInfo<StreamCase>& stream) {
      return std::string(stream.param.name);
    });

TEST_F(InputCommand, OutputDirStillDecidesForAStream) {
  ProgramInput input;
  input.stdinFile = disk();
  input.throughPipe = true;
  const auto result = RunProgram(QUILLMOOR_SCAN_PROGRAM, {"-o", "mine", "-"}, work(), input);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, TwoDiskLines("mine"));
  EXPECT_EQ(result.errors, StreamNotice("-"));
  ExpectTwoDisksIn(work() / "mine");
}

TEST_F(InputCommand, TwoStreamsThatWouldShareAFolderAreRefused) {
  const auto result = RunProgram(QUILLMOOR_SCAN_PROGRAM, {"-", "-"}, work());
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.errors.rfind("quillmoor-scan: - and - would write their images into the same "
                                "folder: stdin_extract\n",
                                0),
            0u)
      << result.errors;
  EXPECT_TRUE(testing::ListFolder(work()).empty());
}

// Without a length the bar shows what has been read, and no percentage.
TEST(ProgressLine, ShowsBytesReadWithoutAPercentageWhenTheLengthIsUnknown) {
  char text[256] = {};
  std::FILE* terminal = ::fmemopen(text, sizeof text - 1, "w");
  ASSERT_NE(terminal, nullptr);
  cli::ProgressBar bar(terminal, true);
  bar.Start();
  bar.Update(3 * T, std::nullopt, 2);
  std::fclose(terminal);
  const std::string line = text;
  EXPECT_EQ(line.rfind("\rread 1.9 MiB  ", 0), 0u) << line;
  EXPECT_NE(line.find("found: 2"), std::string::npos) << line;
  EXPECT_EQ(line.find('%'), std::string::npos) << line;
}

// Many images written at the start, each flushed to the disk, so that the
// signal finds the run writing; then a long sparse tail the run would take
// seconds to read, with one more image at its end.
std::string DiskLabel(std::size_t i) {
  std::string label = "D";
  label += std::to_string(i);
  return label;
}

fs::path WriteLongDisk(const fs::path& path, std::size_t images) {
  Bytes start;
  for (std::size_t i = 0; i < images; ++i) PlaceAt(start, start.size(), MakeTrdImage(DiskLabel(i)));
  testing::WriteFileBytes(path, start);
  const int fd = ::open(path.c_str(), O_WRONLY);
  const Bytes last = MakeTrdImage("LAST");
  const off_t lastAt = off_t{64} << 30;
  EXPECT_EQ(::pwrite(fd, last.data(), last.size(), lastAt), static_cast<ssize_t>(last.size()));
  ::close(fd);
  return path;
}

struct StopCase {
  const char* name;
  int signal;
};

void PrintTo(const StopCase& stop, std::ostream* out) {
  *out << stop.name;
}

class StopCommand : public ::testing::TestWithParam<StopCase> {};

TEST_P(StopCommand, EndsAfterTheCurrentChunkAndLeavesOnlyWholeImages) {
  testing::TempDir work;
  WriteLongDisk(work / "long.img", 40);
  testing::WriteFileBytes(work / "next.img", MakeTrdImage("NEXT"));
  ProgramInput input;
  input.signal = GetParam().signal;
  input.signalAfter = ".trd [consistent]\n";  // the first image line

  const auto result =
      RunProgram(QUILLMOOR_SCAN_PROGRAM, {"long.img", "next.img"}, work.path(), input);

  EXPECT_EQ(result.status, 130);
  EXPECT_EQ(result.errors, "Interrupted\n");
  // The report so far: a line per image written, each on disk whole, and
  // nothing else in the folder: no temporary file, no image cut short.
  std::vector<std::string> lines;
  for (std::size_t at = 0, end; (end = result.output.find('\n', at)) != std::string::npos;
       at = end + 1)
    lines.push_back(result.output.substr(at, end - at));
  ASSERT_GE(lines.size(), 3u) << result.output;
  EXPECT_EQ(lines[0], "long.img:");
  const std::size_t written = lines.size() - 2;
  EXPECT_LT(written, 41u) << "the run stopped early";
  EXPECT_EQ(lines.back(), "Found files: " + std::to_string(written));
  std::vector<std::string> expected;
  for (std::size_t i = 0; i < written; ++i) {
    const std::string label = DiskLabel(i);
    const std::string name = std::to_string(i + 1) + "_" + label + ".trd";
    EXPECT_EQ(lines[i + 1], std::to_string(i + 1) + " " + std::to_string(i * T) + " \"" + label +
                                "\" long_extract/" + name + " [consistent]");
    EXPECT_EQ(testing::ReadFileBytes(work / "long_extract" / name), MakeTrdImage(label));
    expected.push_back(name);
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(testing::ListFolder(work / "long_extract"), expected);
  // The next FILE is never scanned.
  EXPECT_FALSE(fs::exists(work / "next_extract"));
}

INSTANTIATE_TEST_SUITE_P(Signals, StopCommand,
                         ::testing::Values(StopCase{"Interrupt", SIGINT},
                                           StopCase{"Terminate", SIGTERM}),
                         [](const ::testing::TestParamInfo<StopCase>& stop) {
                           return std::string(stop.param.name);
                         });

// Regression: a full target used to give an error line per image still to
// come, with nothing to say the scan had gone on.
TEST(FullTarget, EndsTheWritingWithOneErrorAndListsTheRest) {
  testing::TempDir work;
  // Room for one image and a half.
  testing::ScratchMount disk(work / "disk", T + T / 2);
  if (!disk.mounted()) GTEST_SKIP() << "mounting a small tmpfs needs root";
  Bytes source;
  for (const char* label : {"ONE", "TWO", "THREE", "FOUR"})
    PlaceAt(source, source.size(), MakeTrdImage(label));
  testing::WriteFileBytes(work / "hdd.img", source);

  const auto result = RunProgram(QUILLMOOR_SCAN_PROGRAM, {"-o", "disk", "hdd.img"}, work.path());

  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.errors, "Cant write file: 2_TWO.trd\n");
  // Every image found is counted and listed; the one that hit the full disk
  // had its error line, the later ones say why they were not written.
  EXPECT_EQ(result.output,
            "1 0 \"ONE\" disk/1_ONE.trd [consistent]\n"
            "3 1310720 \"THREE\" [consistent] not written: no space\n"
            "4 1966080 \"FOUR\" [consistent] not written: no space\n"
            "Found files: 4\n");
  EXPECT_EQ(testing::ListFolder(work / "disk"), std::vector<std::string>{"1_ONE.trd"});
  EXPECT_EQ(testing::ReadFileBytes(work / "disk" / "1_ONE.trd"), MakeTrdImage("ONE"));
}

}  // namespace
}  // namespace quillmoor
