/*
 * Parses the first eleven bytes of an RS-IDE container. It checks the seven-byte signature,
 * accepts only revisions 0x10 and 0x11, and reads the halved flag from bit 0 of the flags byte. It
 * also reads the data offset as a 16-bit little-endian word and rejects any offset below 0x16.
 */
#include "hdf_header.h"

#include <algorithm>
#include <array>

namespace quillmoor::sources {
namespace {

constexpr std::array<std::uint8_t, 7> Signature{'R', 'S', '-', 'I', 'D', 'E', 0x1A};
constexpr std::size_t RevisionOffset = 7;
constexpr std::size_t FlagsOffset = 8;
constexpr std::size_t DataOffsetOffset = 9;  // a little-endian word
constexpr std::uint8_t HalvedFlag = 0x01;
// The fixed fields and the drive's identify data end here in both revisions.
constexpr std::uint32_t SmallestDataOffset = 0x16;

}  // namespace

std::optional<HdfHeader> ReadHdfHeader(std::span<const std::uint8_t> bytes) {
  // The size check keeps every fixed-offset read below within the span; the last one is at byte
  // 10.
  if (bytes.size() < HdfHeaderBytes) return std::nullopt;
  if (!std::equal(Signature.begin(), Signature.end(), bytes.begin())) return std::nullopt;
  HdfHeader header;
  header.revision = bytes[RevisionOffset];
  if (header.revision != 0x10 && header.revision != 0x11) return std::nullopt;
  header.halved = (bytes[FlagsOffset] & HalvedFlag) != 0;
  header.dataOffset =
      static_cast<std::uint32_t>(bytes[DataOffsetOffset] | (bytes[DataOffsetOffset + 1] << 8));
  if (header.dataOffset < SmallestDataOffset) return std::nullopt;
  return header;
}

}  // namespace quillmoor::sources
