// The scan against the plainest possible reading of what it must do: test
// every position of the file, with zeros outside it. Random files with many
// acceptable windows, placed where chunks and the reads inside them begin.

#include "extract_images.h"
#include "test_support.h"
#include "trd_recogniser.h"

#include <optional>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace quillmoor {
namespace {

using testing::Bytes;
using testing::RecordingSink;

constexpr std::size_t T = TrdImageSize;

// Makes `file[p]` the disk-type byte of a disk-information sector that the
// recogniser accepts, with an empty catalogue: of an 80-track double-sided
// disk, or with MixedTypes, of one of the four geometries, by the position.
template <bool MixedTypes>
void PlantWindow(Bytes& file, std::size_t p) {
  file[p - 2] = 0;  // first free sector
  file[p - 1] = 1;  // first free track
  file[p] = MixedTypes ? static_cast<std::uint8_t>(22 + p % 4) : DiskType80Track2Side;
  file[p + 1] = 0;  // no files: only the first catalogue entry is looked at
  file[p + 4] = TrDosId;
  file[p + 17] = 0;  // deleted files
  if (p >= DiskInfoOffset) std::fill_n(file.begin() + static_cast<long>(p - DiskInfoOffset), 16, 0);
}

Bytes RandomBytes(std::size_t size) {
  std::mt19937 random(20240611);
  Bytes file(size);
  for (auto& byte : file) byte = static_cast<std::uint8_t>(random());
  return file;
}

constexpr std::size_t K64 = 64 * 1024;

// Windows every 32 KiB, each a different distance (-24 .. 24) off the mark:
// many images overlap, so the scan reads ahead for each and slides more than
// a chunk's end along.
template <bool MixedTypes>
Bytes DenseWindows() {
  Bytes file = RandomBytes(3 * T + 200'000);
  PlantWindow<MixedTypes>(file, 5);
  for (std::size_t k = 1; k * K64 / 2 + 24 + 18 <= file.size(); ++k) {
    PlantWindow<MixedTypes>(file, k * K64 / 2 + k % 49 - 24);
  }
  return file;
}

// Windows just before, on and after the places where chunks begin (multiples
// of 655,360) and where reads inside a chunk begin (every 256 KiB from a
// chunk's start), each more than an image size after the one before, so that
// no read ahead for an earlier image has already brought in the bytes there.
template <bool MixedTypes>
Bytes LoneWindowsAtReadBoundaries() {
  const int distances[] = {-24, -18, -17, -16, -6, -5, -4, -3, -2, -1, 0, 1, 2, 3};
  std::vector<std::size_t> marks;  // in 64 KiB steps: a chunk is 10
  for (std::size_t k = 4; marks.size() < std::size(distances); ++k) {
    const bool boundary = k % 10 == 0 || k % 10 == 4 || k % 10 == 8;
    if (boundary && (marks.empty() || k >= marks.back() + 11)) marks.push_back(k);
  }
  Bytes file = RandomBytes((marks.back() + 5) * K64);
  for (std::size_t i = 0; i < marks.size(); ++i) {
    PlantWindow<MixedTypes>(file, marks[i] * K64 + static_cast<std::size_t>(distances[i]));
  }
  return file;
}

struct AgreementCase {
  const char* name;
  Bytes (*make)();
  GeometryChoice geometry;
};

// The size of the image whose disk-type byte is at `p`, or 0 when none is
// recognised there: the plainest reading of the run's choice.
std::size_t RecognisedSize(const Bytes& padded, std::size_t p, GeometryChoice geometry) {
  if (geometry == GeometryChoice::Only80Track2Side) return MatchTrdAt(padded, p) ? T : 0;
  const std::optional<DiskGeometry> found = MatchAnyTrdAt(padded, p);
  return found ? found->ImageSize() : 0;
}

void PrintTo(const AgreementCase& layout, std::ostream* out) {
  *out << layout.name;
}

class ScanAgreement : public ::testing::TestWithParam<AgreementCase> {};

// Every position of the file is tested once, wherever reads and chunks begin
// and end: the images reported are exactly those a position-by-position check
// finds, each written with the file's bytes and zeros past its ends.
TEST_P(ScanAgreement, FindsWhatAPositionByPositionCheckFinds) {
  const Bytes file = GetParam().make();
  // The file with zeros before and after it, as the scan sees it.
  Bytes padded(DiskInfoOffset + file.size() + T, 0);
  std::copy(file.begin(), file.end(), padded.begin() + DiskInfoOffset);
  std::vector<std::int64_t> expected;
  std::vector<std::size_t> sizes;
  for (std::size_t p = 0; p < file.size(); ++p) {
    if (const std::size_t size = RecognisedSize(padded, DiskInfoOffset + p, GetParam().geometry)) {
      expected.push_back(static_cast<std::int64_t>(p) - static_cast<std::int64_t>(DiskInfoOffset));
      sizes.push_back(size);
    }
  }
  ASSERT_GE(expected.size(), 14u) << "every window planted is an image";

  testing::TempDir work;
  testing::WriteFileBytes(work / "disk.img", file);
  ScanBuffer buffer;
  RecordingSink sink;
  ExtractOptions options;
  options.geometry = GetParam().geometry;
  ExtractImages((work / "disk.img").string(), sink, buffer, options);

  std::vector<std::int64_t> found;
  for (const FoundImage& image : sink.images) {
    const std::size_t i = found.size();
    found.push_back(image.fileOffset);
    if (i >= sizes.size()) break;
    const auto from = padded.begin() + static_cast<long>(image.fileOffset + DiskInfoOffset);
    EXPECT_EQ(testing::ReadFileBytes(image.outputPath),
              Bytes(from, from + static_cast<long>(sizes[i])))
        << "image " << image.number << " at " << image.fileOffset;
  }
  EXPECT_EQ(found, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ScanAgreement,
    ::testing::Values(
        AgreementCase{"DenseWindows", DenseWindows<false>, GeometryChoice::Only80Track2Side},
        AgreementCase{"LoneWindowsAtReadBoundaries", LoneWindowsAtReadBoundaries<false>,
                      GeometryChoice::Only80Track2Side},
        // Windows of every geometry, every geometry looked for.
        AgreementCase{"DenseMixedWindowsAnyGeometry", DenseWindows<true>, GeometryChoice::Any},
        AgreementCase{"LoneMixedWindowsAnyGeometry", LoneWindowsAtReadBoundaries<true>,
                      GeometryChoice::Any},
        // The default finds only the 80-track ones among them.
        AgreementCase{"DenseMixedWindowsDefault", DenseWindows<true>,
                      GeometryChoice::Only80Track2Side}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace quillmoor
