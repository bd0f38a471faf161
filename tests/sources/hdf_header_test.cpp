/*
 * Checks ReadHdfHeader against hand-built headers: two known revisions, the data offset, the
 * halved flag, and the inputs it must refuse.
 */
#include "hdf_header.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quillmoor::sources {
namespace {

std::vector<std::uint8_t> Header(std::uint8_t revision, std::uint8_t flags, std::uint16_t offset) {
  // Signature, revision, flags, then the data offset as two bytes, low byte first.
  std::vector<std::uint8_t> bytes{'R',
                                  'S',
                                  '-',
                                  'I',
                                  'D',
                                  'E',
                                  0x1A,
                                  revision,
                                  flags,
                                  static_cast<std::uint8_t>(offset & 0xFF),
                                  static_cast<std::uint8_t>(offset >> 8)};
  // Padded out to the data offset so the buffer reaches where the data would start, and never
  // shorter than the 11 bytes written.
  bytes.resize(offset < 11 ? 11 : offset);
  return bytes;
}

TEST(HdfHeader, ReadsBothRevisionsTheirDataOffsetAndTheHalvedFlag) {
  const auto v11 = ReadHdfHeader(Header(0x11, 0x00, 0x216));
  ASSERT_TRUE(v11.has_value());
  EXPECT_EQ(v11->revision, 0x11);
  // Read back from the bytes 0x16 and 0x02.
  EXPECT_EQ(v11->dataOffset, 0x216u);
  EXPECT_FALSE(v11->halved);

  const auto v10 = ReadHdfHeader(Header(0x10, 0x01, 0x80));
  ASSERT_TRUE(v10.has_value());
  EXPECT_EQ(v10->dataOffset, 0x80u);
  // Flags 0x01 reads as halved; flags 0x00 above reads as not halved.
  EXPECT_TRUE(v10->halved);
}

TEST(HdfHeader, RejectsWhatIsNoHeader) {
  std::vector<std::uint8_t> wrongSignature = Header(0x11, 0, 0x216);
  wrongSignature[6] = 0;  // the end-of-text byte after the name
  EXPECT_FALSE(ReadHdfHeader(wrongSignature));
  EXPECT_FALSE(ReadHdfHeader(Header(0x12, 0, 0x216))) << "an unknown revision";
  // Here the offset 0x10 pads the buffer to 16 bytes, yet it is still refused.
  EXPECT_FALSE(ReadHdfHeader(Header(0x11, 0, 0x10))) << "data inside the fixed fields";
  EXPECT_FALSE(ReadHdfHeader(std::vector<std::uint8_t>{'R', 'S', '-', 'I', 'D', 'E'}))
      << "too short to hold a header";
}

}  // namespace
}  // namespace quillmoor::sources
