/*
 * Tests ReadOrZeros against a source whose reads fail on chosen 512-byte sectors. Sectors that
 * fail read as zeros and are recorded as unreadable areas. Bytes past the source's end also read
 * as zeros but are not recorded.
 */
#include "byte_source.h"

#include <set>
#include <vector>

#include <gtest/gtest.h>

namespace quillmoor {
namespace {

// Bytes 0, 1, 2, ... of `length`, whose reads fail wherever they touch a
// sector listed as bad, as a container's reader fails on damaged data.
class FailingSource : public ByteSource {
 public:
  FailingSource(std::uint64_t length, std::set<std::uint64_t> badSectors)
      : length_(length), bad_(std::move(badSectors)) {}
  std::uint64_t Length() const override { return length_; }
  std::int64_t ReadAt(std::uint64_t offset, std::uint8_t* into, std::size_t size) override {
    // Every sector the range touches is checked, and one bad sector fails the whole read, which
    // makes ReadOrZeros narrow the read down to each sector.
    for (std::uint64_t sector = offset / 512; sector * 512 < offset + size; ++sector) {
      if (bad_.contains(sector)) return -1;
    }
    // Each byte is the low 8 bits of its own offset, so the tests can check any byte's position.
    for (std::size_t i = 0; i < size; ++i) into[i] = static_cast<std::uint8_t>(offset + i);
    return static_cast<std::int64_t>(size);
  }

 private:
  std::uint64_t length_;
  std::set<std::uint64_t> bad_;
};

TEST(ReadOrZeros, OnlyTheSectorsThatFailReadAsZerosAndAreUnreadable) {
  // Reading 3000 bytes from 700 touches sectors 1 to 7. Bad sectors 2 and 3 join into 1024..2048,
  // and sector 6 gives 3072..3584.
  FailingSource source(4096, {2, 3, 6});
  std::vector<std::uint8_t> bytes(3000, 0xEE);
  UnreadableAreas unreadable;
  ReadOrZeros(source, 700, bytes.data(), bytes.size(), unreadable);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const std::uint64_t at = 700 + i;
    const bool bad = (at >= 1024 && at < 2048) || (at >= 3072 && at < 3584);
    ASSERT_EQ(bytes[i], bad ? 0 : static_cast<std::uint8_t>(at)) << "at " << at;
  }
  EXPECT_EQ(unreadable.Areas(), (std::vector<ByteRange>{{1024, 2048}, {3072, 3584}}));
}

TEST(ReadOrZeros, BytesPastTheEndAreZerosButNotUnreadable) {
  FailingSource source(1000, {});
  std::vector<std::uint8_t> bytes(100, 0xEE);
  UnreadableAreas unreadable;
  ReadOrZeros(source, 950, bytes.data(), bytes.size(), unreadable);
  // A 1000-byte source read from 950 yields 50 real bytes, so index 49 holds offset 999 and the
  // rest are zeros.
  EXPECT_EQ(bytes[49], static_cast<std::uint8_t>(999));
  for (std::size_t i = 50; i < bytes.size(); ++i) ASSERT_EQ(bytes[i], 0) << i;
  EXPECT_TRUE(unreadable.Areas().empty());
}

}  // namespace
}  // namespace quillmoor
