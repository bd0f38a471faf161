#include "file_find_queue.h"

#include "disk_verdict.h"
#include "extract_images.h"
#include "file_source.h"
#include "scan_buffer.h"
#include "test_support.h"
#include "walk_in_child.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

namespace quillmoor::sources {
namespace {

using testing::Bytes;
using testing::MakeTrdImage;
using testing::PlaceAt;
using testing::ReadFileBytes;
using testing::RecordingSink;
using testing::TempDir;

constexpr std::size_t KiB = 1024;
constexpr std::size_t MiB = 1024 * KiB;

// A disk whose sectors past its catalogue track are its own, so that bytes
// read from the wrong place show.
Bytes Disk(const std::string& label, std::uint8_t seed) {
  Bytes disk = MakeTrdImage(label, 2);
  for (std::size_t i = 4096; i < disk.size(); ++i) {
    disk[i] = static_cast<std::uint8_t>(i * 7 + seed);
  }
  return disk;
}

// A disk stored as a file in two fragments: its first `head` bytes at
// `first`, the rest at `second`.
DiskFile TwoFragments(const std::string& path, std::uint64_t length, std::uint64_t head,
                      std::uint64_t first, std::uint64_t second) {
  DiskFile file;
  file.origin.volume = "FAT32";
  file.origin.path = path;
  file.origin.storedLength = length;
  file.origin.fragments = {{0, first, head, false}, {head, second, length - head, false}};
  file.namedAsDisk = true;
  return file;
}

// A card's bytes with disks where a file system would have put them, and
// what a walk of it finds, in no particular order:
//   64 KiB  a disk in free space, found by the byte-stream scan alone;
//   1 MiB   a disk file whose first 8 KiB are here and the rest at 3 MiB:
//           after 8 KiB the bytes here are another file's;
//   2 MiB   a disk file whose first fragment is too short for the scan to
//           see it: 1 KiB, the rest at 2.25 MiB;
//   4 MiB   another disk in free space;
//   5 MiB   a disk file cut short at 100 KiB;
//   5.25 MiB a disk file stored whole in one run of clusters, exactly a
//           disk long: a hit that waited there gives the file its judgement;
//   6 MiB   a disk file after the scan's last hit, its first 1 KiB here and
//           the rest at 6.25 MiB.
struct Card {
  Bytes bytes = Bytes(7 * MiB, 0x5A);
  Bytes free1 = Disk("FREE1", 1);
  Bytes split = Disk("SPLIT", 2);
  Bytes shortHead = Disk("SHORTHD", 3);
  Bytes free2 = Disk("FREE2", 4);
  Bytes cut = Disk("CUT", 5);
  Bytes whole = Disk("WHOLE", 7);
  Bytes last = Disk("LAST", 6);
  std::vector<DiskFile> files;

  Card() {
    PlaceAt(bytes, 64 * KiB, free1);
    PlaceStored(split, 8 * KiB, 1 * MiB, 3 * MiB);
    PlaceStored(shortHead, 1 * KiB, 2 * MiB, 2 * MiB + 256 * KiB);
    PlaceAt(bytes, 4 * MiB, free2);
    PlaceAt(bytes, 5 * MiB, Bytes(cut.begin(), cut.begin() + 100 * KiB));
    PlaceAt(bytes, 5 * MiB + 256 * KiB, whole);
    PlaceStored(last, 1 * KiB, 6 * MiB, 6 * MiB + 256 * KiB);
    files.push_back(
        TwoFragments("DISKS/LAST.TRD", last.size(), 1 * KiB, 6 * MiB, 6 * MiB + 256 * KiB));
    files.push_back(TwoFragments("DISKS/SPLIT.TRD", split.size(), 8 * KiB, 1 * MiB, 3 * MiB));
    DiskFile cutFile;
    cutFile.origin.volume = "FAT32";
    cutFile.origin.path = "CUT.TRD";
    cutFile.origin.storedLength = 100 * KiB;
    cutFile.origin.fragments = {{0, 5 * MiB, 100 * KiB, false}};
    files.push_back(cutFile);
    DiskFile wholeFile;
    wholeFile.origin.volume = "FAT32";
    wholeFile.origin.path = "WHOLE.TRD";
    wholeFile.origin.storedLength = whole.size();
    wholeFile.origin.fragments = {{0, 5 * MiB + 256 * KiB, whole.size(), false}};
    wholeFile.namedAsDisk = true;
    files.push_back(wholeFile);
    files.push_back(
        TwoFragments("SHORTHD.TRD", shortHead.size(), 1 * KiB, 2 * MiB, 2 * MiB + 256 * KiB));
  }

  void PlaceStored(const Bytes& disk, std::size_t head, std::size_t first, std::size_t second) {
    PlaceAt(bytes, first, Bytes(disk.begin(), disk.begin() + static_cast<std::ptrdiff_t>(head)));
    PlaceAt(bytes, second, Bytes(disk.begin() + static_cast<std::ptrdiff_t>(head), disk.end()));
  }
};

// Records the run, and opens a gate once the scan has read the whole file.
class GateSink : public RecordingSink {
 public:
  explicit GateSink(int gate) : gate_(gate) {}
  ~GateSink() override { Open(); }
  void ChunkScanned(std::uint64_t scanned, std::optional<std::uint64_t> length) override {
    if (length && scanned >= *length) Open();
  }
  void ImagesWaiting(int count) override { mostWaiting = std::max(mostWaiting, count); }
  void ImageBytes(const FoundImage& image, std::span<const std::uint8_t> bytes) override {
    bytesGiven.push_back(std::to_string(image.number) + " " + std::to_string(bytes.size()));
  }
  void Open() {
    if (gate_ >= 0) ::close(gate_);
    gate_ = -1;
  }
  int mostWaiting = 0;
  std::vector<std::string> bytesGiven;  // "number size" for each image's bytes

 private:
  int gate_;
};

struct Outcome {
  std::vector<FoundImage> images;
  std::vector<Bytes> written;  // each image's file, or nothing
  int mostWaiting = 0;
  std::vector<std::string> bytesGiven;
};

// Scans the card with its files made known by a walk in a child process:
// at once, before the scan starts, or only once the scan has read the whole
// card, so that every hit waits for them.
Outcome ScanCard(const Card& card, bool walkFirst, bool dryRun, int closeOnPoll = 0) {
  TempDir dir;
  const std::filesystem::path path = dir / "card.img";
  testing::WriteFileBytes(path, card.bytes);
  int gate[2];
  EXPECT_EQ(::pipe(gate), 0);
  ChildWalk walk(
      [&card, gate, walkFirst](WalkReceiver& receiver) {
        ::close(gate[1]);
        char byte = 0;
        while (!walkFirst && ::read(gate[0], &byte, 1) > 0) {
        }
        for (const DiskFile& file : card.files) receiver.Disk(file);
      },
      "the card", 60);
  ::close(gate[0]);
  GateSink sink(gate[1]);
  sink.closeOnPoll = closeOnPoll;
  if (walkFirst) walk.Wait();
  FileSource source;
  EXPECT_EQ(source.Open(path.string()), 0);
  FileFindQueue files(source, walk);
  ExtractOptions options;
  options.dryRun = dryRun;
  options.outputDir = (dir / "out").string();
  options.digests = DigestChoice::All;
  options.fileFinds = &files;
  // A report that draws what the disks hold takes their bytes, in a dry run too.
  options.imageBytes = true;
  ScanBuffer buffer;
  ExtractImages(path.string(), sink, buffer, options);
  Outcome outcome{sink.images, {}, sink.mostWaiting, sink.bytesGiven};
  for (const FoundImage& image : sink.images) {
    outcome.written.push_back(image.written ? ReadFileBytes(image.outputPath) : Bytes());
  }
  return outcome;
}

std::string Describe(const FoundImage& image) {
  return std::to_string(image.number) + " " + std::to_string(image.fileOffset) + " " + image.label +
         " " + (image.origin ? image.origin->volume + ":" + image.origin->path : "-") + " " +
         image.sha256 + " " + VerdictName(image.verdict) + " " +
         std::to_string(image.files.size()) + (image.namedAsDisk ? " named" : "") +
         image.notWritten;
}

TEST(FileFindQueue, HitsThatWaitForTheWalkComeOutAsIfTheFilesWereKnownFirst) {
  const Card card;
  const Bytes cutPadded = [&card] {
    Bytes disk(card.cut.begin(), card.cut.begin() + 100 * KiB);
    disk.resize(card.cut.size());
    return disk;
  }();
  for (const bool dryRun : {true, false}) {
    SCOPED_TRACE(dryRun ? "dry run" : "writing run");
    const Outcome first = ScanCard(card, true, dryRun);
    const Outcome waited = ScanCard(card, false, dryRun);
    EXPECT_EQ(first.mostWaiting, 0);
    EXPECT_GT(waited.mostWaiting, 0) << "no hit waited for the walk";

    std::vector<std::string> lines;
    for (const FoundImage& image : first.images) {
      lines.push_back(std::to_string(image.number) + " " + std::to_string(image.fileOffset) + " " +
                      image.label + " " + (image.origin ? image.origin->path : "-") +
                      image.notWritten);
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"1 65536 FREE1 -", "2 1048576 SPLIT DISKS/SPLIT.TRD",
                                               "3 2097152 SHORTHD SHORTHD.TRD", "4 4194304 FREE2 -",
                                               "5 5242880 CUT CUT.TRD", "6 5505024 WHOLE WHOLE.TRD",
                                               "7 6291456 LAST DISKS/LAST.TRD"}));
    std::vector<std::string> described;
    std::vector<std::string> waitedDescribed;
    for (const FoundImage& image : first.images) described.push_back(Describe(image));
    for (const FoundImage& image : waited.images) waitedDescribed.push_back(Describe(image));
    EXPECT_EQ(waitedDescribed, described);
    EXPECT_EQ(waited.bytesGiven, first.bytesGiven);
    EXPECT_EQ(first.bytesGiven.size(), first.images.size());

    if (!dryRun) {
      const std::vector<Bytes> disks{card.free1, card.split, card.shortHead, card.free2,
                                     cutPadded,  card.whole, card.last};
      for (const Outcome* outcome : {&first, &waited}) {
        ASSERT_EQ(outcome->written.size(), disks.size());
        for (std::size_t i = 0; i < disks.size(); ++i) {
          EXPECT_TRUE(outcome->written[i] == disks[i]) << "image " << i + 1;
        }
      }
    }
  }
}

TEST(FileFindQueue, AStopBeforeTheWalkEndsReportsTheHitsThatWaitedButWritesNone) {
  // Stopped after three chunks of the scan, the walk still waiting: any hit
  // may be the first fragment of a file the walk never told.
  const Card card;
  const Outcome stopped = ScanCard(card, false, false, 3);
  std::vector<std::string> lines;
  for (const FoundImage& image : stopped.images) {
    lines.push_back(std::to_string(image.number) + " " + image.label + " " +
                    (image.written ? "written" : image.notWritten));
  }
  EXPECT_EQ(lines,
            (std::vector<std::string>{"1 FREE1 the stop came before its file system was read",
                                      "2 SPLIT the stop came before its file system was read"}));
}

}  // namespace
}  // namespace quillmoor::sources
