/*
 * Tests `ReadTrdFile`, which picks out of the image the sectors and bytes a catalogue entry names
 * and clips them to the image. It also tests `ReadBasicFile`, which splits a BASIC file into
 * program and variables and finds its autostart line. The synthetic images number their bytes so
 * that a wrong offset shows up in the values.
 */
#include "trd_file.h"

#include "test_support.h"

#include <string>

#include <gtest/gtest.h>

namespace quillmoor {
namespace {

using testing::Bytes;

// Every byte of the image holds its own sector number, so a file read from
// the wrong place shows.
Bytes NumberedSectors(std::size_t sectors) {
  Bytes image(sectors * 256);
  // Each byte holds its sector index modulo 256.
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i / 256);
  return image;
}

CatalogueEntry Entry(std::uint8_t type, std::uint16_t start, std::uint16_t length,
                     std::uint8_t sectors, std::uint8_t track, std::uint8_t sector) {
  CatalogueEntry entry;
  entry.type = type;
  entry.start = start;
  entry.length = length;
  entry.sectors = sectors;
  entry.firstTrack = track;
  entry.firstSector = sector;
  return entry;
}

TEST(TrdFile, TakesItsSectorsFromTrackAndSectorAndItsBytesFromItsLength) {
  // 160 tracks × 16 sectors make a full 655,360-byte image.
  const Bytes image = NumberedSectors(160 * 16);
  // Track 2, sector 15: sector 47, at byte 12,032; three sectors, 600 bytes.
  const TrdFile file = ReadTrdFile(image, Entry('C', 32768, 600, 3, 2, 15));
  // Track 2, sector 15 is logical sector 2 × 16 + 15 = 47.
  EXPECT_EQ(file.sectors.data(), image.data() + 47 * 256);
  EXPECT_EQ(file.sectors.size(), 768u);
  // The data is a prefix of the sectors and shares their start.
  EXPECT_EQ(file.data.data(), file.sectors.data());
  EXPECT_EQ(file.data.size(), 600u);
  EXPECT_FALSE(file.cutShort);
  // Byte 599 is in the file's third sector (599 / 256 = 2), which is sector 49.
  EXPECT_EQ(file.data[599], 49);  // its third sector
}

TEST(TrdFile, StaysInsideTheImageWhateverTheEntrySays) {
  struct Case {
    const char* what;
    CatalogueEntry entry;
    std::size_t sectorBytes, dataBytes;
    bool cutShort;
  };
  // An image of 20 sectors: tracks 0 and the first four sectors of track 1.
  const Bytes image = NumberedSectors(20);
  // Track 1, sector 0 is logical sector 16, so four sectors end on the image's last byte. Track 1,
  // sector 4 is sector 20, just past the end.
  const Case cases[] = {
      {"ends on the image's last byte", Entry('C', 0, 1024, 4, 1, 0), 1024, 1024, false},
      {"runs past the image's end", Entry('C', 0, 1000, 5, 1, 0), 1024, 1000, true},
      {"its bytes past the image's end", Entry('C', 0, 1200, 5, 1, 0), 1024, 1024, true},
      {"starts past the image's end", Entry('C', 0, 256, 1, 159, 15), 0, 0, true},
      {"starts on the byte after the end", Entry('C', 0, 256, 1, 1, 4), 0, 0, true},
      {"has no sectors", Entry('C', 0, 6912, 0, 1, 0), 0, 0, false},
      {"is longer than its sectors", Entry('C', 0, 6912, 2, 0, 0), 512, 512, false},
      {"has a sector number above 15", Entry('C', 0, 256, 1, 0, 19), 256, 256, false},
  };
  for (const Case& c : cases) {
    const TrdFile file = ReadTrdFile(image, c.entry);
    EXPECT_EQ(file.sectors.size(), c.sectorBytes) << c.what;
    EXPECT_EQ(file.data.size(), c.dataBytes) << c.what;
    EXPECT_EQ(file.cutShort, c.cutShort) << c.what;
    if (!file.sectors.empty()) {
      EXPECT_GE(file.sectors.data(), image.data()) << c.what;
      EXPECT_LE(file.sectors.data() + file.sectors.size(), image.data() + image.size()) << c.what;
    }
  }
  // The sector number is not reduced modulo 16: track 0, sector 19 reads logical sector 19.
  EXPECT_EQ(ReadTrdFile(image, Entry('C', 0, 256, 1, 0, 19)).sectors[0], 19);
}

// A BASIC file of `total` bytes (program and variables) in one sector at
// track 1, with `tail` stored right after them.
Bytes BasicImage(std::size_t total, const Bytes& tail) {
  // Seventeen sectors are track 0 plus one sector of track 1, so the file starts at byte 4096.
  Bytes image(17 * 256, 0);
  // Bytes count up from 1, so with a 70-byte program the first variables byte is 71.
  for (std::size_t i = 0; i < total; ++i) image[4096 + i] = static_cast<std::uint8_t>(i + 1);
  std::copy(tail.begin(), tail.end(), image.begin() + 4096 + static_cast<std::ptrdiff_t>(total));
  return image;
}

TEST(TrdFile, ABasicFilesStartFieldIsItsWholeLengthAndItsLengthFieldTheProgram) {
  const Bytes image = BasicImage(100, {0x80, 0xAA, 0x0A, 0x00});
  const CatalogueEntry entry = Entry('B', 100, 70, 1, 1, 0);
  const TrdFile file = ReadTrdFile(image, entry);
  ASSERT_EQ(file.data.size(), 100u);
  const BasicFile basic = ReadBasicFile(file, entry);
  EXPECT_EQ(basic.program.size(), 70u);
  EXPECT_EQ(basic.program.data(), file.data.data());
  EXPECT_EQ(basic.variables.size(), 30u);
  EXPECT_EQ(basic.variables[0], 71);
  EXPECT_EQ(basic.autostartLine, 10);
}

TEST(TrdFile, TheAutostartLineOnlyWhereTrDosStoredOne) {
  struct Case {
    const char* what;
    std::size_t total;
    Bytes tail;
    std::uint8_t sectors;
    std::optional<std::uint16_t> line;
  };
  // The 252-byte file leaves exactly four bytes for the tail in its sector, while 253 leaves only
  // three. The mark is 0x80, so 0xAF is not one, and the line must be below 10000 (0x2710).
  const Case cases[] = {
      {"line 0", 100, {0x80, 0xAA, 0x00, 0x00}, 1, 0},
      {"little-endian", 100, {0x80, 0xAA, 0x0F, 0x27}, 1, 9999},
      {"no line 10000", 100, {0x80, 0xAA, 0x10, 0x27}, 1, std::nullopt},
      {"no mark", 100, {0xAF, 0xAA, 0x0A, 0x00}, 1, std::nullopt},
      {"mark in the last four bytes", 252, {0x80, 0xAA, 0x01, 0x00}, 1, 1},
      {"mark past the file's sectors", 253, {0x80, 0xAA, 0x01}, 1, std::nullopt},
      {"no sectors at all", 0, {0x80, 0xAA, 0x01, 0x00}, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    const Bytes image = BasicImage(c.total, c.tail);
    const auto total = static_cast<std::uint16_t>(c.total);
    // Start and length are both the total, so the program takes the whole file and there are no
    // variables.
    const CatalogueEntry entry = Entry('B', total, total, c.sectors, 1, 0);
    EXPECT_EQ(ReadBasicFile(ReadTrdFile(image, entry), entry).autostartLine, c.line) << c.what;
  }
}

TEST(TrdFile, ALengthFieldLargerThanTheStartFieldGivesNoVariables) {
  // A program saved with code after it, as on real disks: start 126, length
  // 22,618.
  const Bytes image = BasicImage(126, {0x80, 0xAA, 0x01, 0x00});
  const CatalogueEntry entry = Entry('B', 126, 22618, 1, 1, 0);
  const BasicFile basic = ReadBasicFile(ReadTrdFile(image, entry), entry);
  EXPECT_EQ(basic.program.size(), 126u);
  EXPECT_TRUE(basic.variables.empty());
  EXPECT_EQ(basic.autostartLine, 1);
}

}  // namespace
}  // namespace quillmoor
