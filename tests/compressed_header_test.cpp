// The header test for compressed data found in a disk's bytes: the headers
// archivers and gzip write are taken, with what they say; the signs only
// chance gives are not.
#include "compressed_header.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quillmoor {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes v in little-endian order at b[at] and b[at + 1], so 0x1234 becomes 34 12.
void PutU16(Bytes& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// Writes the low half first, so 123,456 (0x0001E240) becomes 40 E2 01 00.
void PutU32(Bytes& b, std::size_t at, std::uint32_t v) {
  PutU16(b, at, static_cast<std::uint16_t>(v));
  PutU16(b, at + 2, static_cast<std::uint16_t>(v >> 16));
}

// A ZIP local header as zip writes it for a deflated member "ELITE.TRD" of
// 123,456 packed bytes, with 4 bytes of extra field.
struct ZipFields {
  std::uint16_t version = 20;
  std::uint16_t flags = 0;
  // Method 8 is deflate, and the later cases swap it for 95, 0 and 7.
  std::uint16_t method = 8;
  std::uint32_t packed = 123'456;
  std::uint32_t unpacked = 655'360;
  std::string name = "ELITE.TRD";
  std::uint16_t extra = 4;
};

// Builds the 30-byte fixed part, then the name, then zeroed extra bytes, and leaves time, date and
// CRC at 10 to 17 as zero. The defaults give 30 + 9 + 4 = 43 bytes.
Bytes ZipHeader(const ZipFields& f) {
  Bytes b(30 + f.name.size() + f.extra, 0);
  b[0] = 'P', b[1] = 'K', b[2] = 3, b[3] = 4;
  PutU16(b, 4, f.version);
  PutU16(b, 6, f.flags);
  PutU16(b, 8, f.method);
  PutU32(b, 18, f.packed);
  PutU32(b, 22, f.unpacked);
  PutU16(b, 26, static_cast<std::uint16_t>(f.name.size()));
  PutU16(b, 28, f.extra);
  std::copy(f.name.begin(), f.name.end(), b.begin() + 30);
  return b;
}

// A gzip header with the given flags, system byte and, with flag 8, name.
Bytes GzipHeader(std::uint8_t flags, std::uint8_t system, const std::string& name = {},
                 std::uint8_t extraFlags = 2) {
  // Magic 1f 8b, method 8 and the flags, then four zero time bytes, then the extra flags and the
  // operating-system byte.
  Bytes b{0x1f, 0x8b, 8, flags, 0, 0, 0, 0, extraFlags, system};
  // The name is written only under flag 0x08, and it ends with a zero byte.
  if ((flags & 0x08) != 0) {
    for (const char c : name) b.push_back(static_cast<std::uint8_t>(c));
    b.push_back(0);
  }
  b.push_back(0x63);  // the first byte of the deflated data
  return b;
}

// `what` labels a failure, and `taken` says whether MatchCompressedAt must accept the bytes at
// offset 0.
struct HeaderCase {
  const char* what;
  Bytes bytes;
  bool taken;
};

class CompressedHeaders : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(CompressedHeaders, AreTakenOnlyAsArchiversWriteThem) {
  const HeaderCase& c = GetParam();
  // This checks only acceptance. SaysWhatItsFieldsGive checks the fields the header reports.
  EXPECT_EQ(MatchCompressedAt(c.bytes, 0).has_value(), c.taken) << c.what;
}

// Cutting to 33 bytes ends the default header three bytes into its nine-byte name.
Bytes Cut(Bytes bytes, std::size_t size) {
  bytes.resize(size);
  return bytes;
}

// Each case starts from the accepted defaults and changes only the fields its lambda sets.
ZipFields With(void (*change)(ZipFields&)) {
  ZipFields f;
  change(f);
  return f;
}

// Under gzip, system 255 is taken while 77 is not, and extra flags 9 is refused where 2 is taken.
// PK 5 6 is the end-of-central-directory signature rather than a local header.
INSTANTIATE_TEST_SUITE_P(
    Signs, CompressedHeaders,
    ::testing::Values(
        HeaderCase{"zip deflated", ZipHeader({}), true},
        HeaderCase{"zip sizes after the data",
                   ZipHeader(With([](ZipFields& f) { f.flags = 8, f.packed = 0, f.unpacked = 0; })),
                   true},
        HeaderCase{"zip xz", ZipHeader(With([](ZipFields& f) { f.method = 95; })), true},
        HeaderCase{"zip stored: the scan reads it as it lies",
                   ZipHeader(With([](ZipFields& f) { f.method = 0; })), false},
        HeaderCase{"zip unknown method", ZipHeader(With([](ZipFields& f) { f.method = 7; })),
                   false},
        HeaderCase{"zip encrypted", ZipHeader(With([](ZipFields& f) { f.flags = 1; })), false},
        HeaderCase{"zip reserved flag", ZipHeader(With([](ZipFields& f) { f.flags = 0x80; })),
                   false},
        HeaderCase{"zip version from the future",
                   ZipHeader(With([](ZipFields& f) { f.version = 0x3f00; })), false},
        HeaderCase{"zip empty member without a descriptor",
                   ZipHeader(With([](ZipFields& f) { f.packed = 0; })), false},
        HeaderCase{"zip without a name", ZipHeader(With([](ZipFields& f) { f.name.clear(); })),
                   false},
        HeaderCase{"zip control character in the name",
                   ZipHeader(With([](ZipFields& f) { f.name = "EL\x01TE.TRD"; })), false},
        HeaderCase{"zip cut off inside its name", Cut(ZipHeader({}), 33), false},
        HeaderCase{"gzip plain", GzipHeader(0, 3), true},
        HeaderCase{"gzip named", GzipHeader(8, 3, "elite.trd"), true},
        HeaderCase{"gzip unknown system", GzipHeader(0, 255), true},
        HeaderCase{"gzip reserved flag", GzipHeader(0x20, 3), false},
        HeaderCase{"gzip system out of range", GzipHeader(0, 77), false},
        HeaderCase{"gzip odd extra flags", GzipHeader(0, 3, {}, 9), false},
        HeaderCase{"gzip name not ended", Bytes{0x1f, 0x8b, 8, 8, 0, 0, 0, 0, 2, 3, 'a', 'b'},
                   false},
        HeaderCase{"gzip unprintable name", GzipHeader(8, 3, "a\x02"), false},
        HeaderCase{"neither", Bytes{'P', 'K', 5, 6, 0, 0, 0, 0, 0, 0, 0, 0}, false}));

TEST(CompressedHeader, SaysWhatItsFieldsGive) {
  const std::optional<CompressedHeader> zip = MatchCompressedAt(ZipHeader({}), 0);
  ASSERT_TRUE(zip);
  EXPECT_EQ(zip->kind, CompressedKind::ZipMember);
  EXPECT_EQ(zip->name, "ELITE.TRD");
  EXPECT_EQ(zip->method, 8);
  // The data begins after the fixed part, the name and the extra field: 30 + 9 + 4 = 43. The
  // extent then adds the packed size, 43 + 123,456 = 123,499.
  EXPECT_EQ(zip->dataOffset, 30u + 9u + 4u);
  EXPECT_EQ(zip->extent, std::optional<std::uint64_t>(30u + 9u + 4u + 123'456u));

  ZipFields after;
  // With flag 8 the header gives no extent, even though the packed size field still holds 123,456.
  after.flags = 8;
  const std::optional<CompressedHeader> later = MatchCompressedAt(ZipHeader(after), 0);
  ASSERT_TRUE(later);
  EXPECT_FALSE(later->extent) << "the sizes come after the data";

  // Seven 0xAA bytes put the gzip header at offset 7. A match is tried only at the offset given,
  // so offset 6 finds nothing.
  Bytes shifted(7, 0xAA);
  const Bytes gzip = GzipHeader(8, 3, "elite.trd");
  shifted.insert(shifted.end(), gzip.begin(), gzip.end());
  const std::optional<CompressedHeader> stream = MatchCompressedAt(shifted, 7);
  ASSERT_TRUE(stream);
  EXPECT_EQ(stream->kind, CompressedKind::GzipStream);
  EXPECT_EQ(stream->name, "elite.trd");
  EXPECT_FALSE(MatchCompressedAt(shifted, 6));

  // Place names give the offset in plain decimal, with no thousands grouping.
  EXPECT_EQ(CompressedPlaceName(CompressedKind::ZipMember, 100'001), "ZIP member at 100001");
  EXPECT_EQ(CompressedPlaceName(CompressedKind::GzipStream, 7), "gzip stream at 7");
}

}  // namespace
}  // namespace quillmoor
