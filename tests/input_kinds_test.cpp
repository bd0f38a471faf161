// One hard-disk image read as each kind of input the scanner takes: a regular
// file, a block device (a loop device over the file) and a FIFO fed by a
// writer. The images found are the same; only what the progress can say
// differs.
#include "extract_images.h"
#include "system_fixtures.h"
#include "test_support.h"
#include "trd_recogniser.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quillmoor {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::MakeTrdImage;

constexpr std::size_t T = TrdImageSize;

// Three chunks and a few bytes more, a whole number of 512-byte sectors as a
// device needs; distinct labels so a lost or swapped image shows.
Bytes ThreeChunkDisk() {
  Bytes disk(3 * T + 1'024, 0);
  testing::PlaceAt(disk, 1'000, MakeTrdImage("FIRST"));
  testing::PlaceAt(disk, 2 * T + 24, MakeTrdImage("LAST"));
  return disk;
}

class ProgressSink : public testing::RecordingSink {
 public:
  void SetStatus(StatusField field, const std::string& text) override {
    RecordingSink::SetStatus(field, text);
    if (field == FieldProgress) progress.push_back(text);
  }
  void ChunkScanned(std::uint64_t /*bytesScanned*/,
                    std::optional<std::uint64_t> fileLength) override {
    lengths.push_back(fileLength);
  }
  std::vector<std::string> progress;
  std::vector<std::optional<std::uint64_t>> lengths;
};

enum class Kind { RegularFile, BlockDevice, Fifo };

struct KindCase {
  const char* name;
  Kind kind;
  bool lengthKnown;
  std::vector<std::string> progress;  // the progress field after each chunk
};

class InputKindTest : public ::testing::TestWithParam<KindCase> {};

TEST_P(InputKindTest, FindsEveryImageAndShowsOnlyTheProgressItCanKnow) {
  const KindCase& c = GetParam();
  testing::TempDir dir;
  const Bytes disk = ThreeChunkDisk();
  const fs::path file = dir / "hdd.img";
  testing::WriteFileBytes(file, disk);
  std::string source = file.string();
  std::optional<testing::LoopDevice> loop;
  std::optional<testing::FedFifo> fifo;
  if (c.kind == Kind::BlockDevice) {
    loop.emplace(file);
    if (loop->device().empty()) GTEST_SKIP() << "a loop device needs root and losetup";
    source = loop->device();
  } else if (c.kind == Kind::Fifo) {
    source = (dir / "feed").string();
    fifo.emplace(source, disk);
  }
  ScanBuffer buffer;
  ProgressSink sink;
  const fs::path out = dir / "out";

  EXPECT_EQ(ExtractImages(source, sink, buffer, {.outputDir = out.string(), .dryRun = false}), 2);

  EXPECT_EQ(sink.progress, c.progress);
  const std::optional<std::uint64_t> length =
      c.lengthKnown ? std::optional<std::uint64_t>(disk.size()) : std::nullopt;
  EXPECT_EQ(sink.lengths, std::vector<std::optional<std::uint64_t>>(c.progress.size(), length));
  EXPECT_EQ(testing::ReadFileBytes(out / "1_FIRST.trd"), MakeTrdImage("FIRST"));
  EXPECT_EQ(testing::ReadFileBytes(out / "2_LAST.trd"), MakeTrdImage("LAST"));
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, InputKindTest,
    ::testing::Values(
        KindCase{"RegularFile", Kind::RegularFile, true, {"33%", "66%", "99%", "100%"}},
        // A block device's file status says 0 bytes; its length
        // comes from the device.
        KindCase{"BlockDevice", Kind::BlockDevice, true, {"33%", "66%", "99%", "100%"}},
        // A stream's length is unknown until its end: bytes read.
        KindCase{"Fifo", Kind::Fifo, false, {"0 MiB", "1 MiB", "1 MiB", "1 MiB"}}),
    [](const ::testing::TestParamInfo<KindCase>& kind) { return std::string(kind.param.name); });

}  // namespace
}  // namespace quillmoor
