#include "compressed_header.h"

#include <algorithm>
#include <array>

namespace quillmoor {
namespace {

constexpr std::size_t ZipHeaderSize = 30;
constexpr std::size_t GzipHeaderSize = 10;

std::uint16_t U16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

std::uint32_t U32(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(U16(b, at)) | static_cast<std::uint32_t>(U16(b, at + 2)) << 16;
}

// Control characters never stand in a stored name; bytes above 127 do, in
// the code page or UTF-8 the archiver wrote.
bool PrintableName(std::span<const std::uint8_t> name) {
  return std::all_of(name.begin(), name.end(),
                     [](std::uint8_t c) { return c >= 0x20 && c != 0x7f; });
}

// The methods the archive library unpacks, stored (0) aside: deflate,
// bzip2, LZMA and xz.
constexpr std::array<std::uint16_t, 4> ZipMethods{8, 12, 14, 95};
// The general-purpose flags an unencrypted member may carry: the deflate
// options (bits 1 and 2), sizes after the data (3), enhanced deflate (4),
// patch data (5) and UTF-8 names (11).
constexpr std::uint16_t ZipAllowedFlags = 0x083e;
constexpr std::uint16_t ZipSizesAfterData = 0x0008;
constexpr std::uint16_t HighestZipVersion = 63;
constexpr std::uint32_t Zip64Size = 0xffffffff;

std::optional<CompressedHeader> MatchZip(std::span<const std::uint8_t> b) {
  if (b.size() < ZipHeaderSize) return std::nullopt;
  const std::uint16_t version = U16(b, 4);
  const std::uint16_t flags = U16(b, 6);
  const std::uint16_t method = U16(b, 8);
  const std::uint32_t packed = U32(b, 18);
  const std::uint32_t unpacked = U32(b, 22);
  const std::uint16_t nameLength = U16(b, 26);
  const std::uint16_t extraLength = U16(b, 28);
  if (version > HighestZipVersion || (flags & ~ZipAllowedFlags) != 0) return std::nullopt;
  if (std::find(ZipMethods.begin(), ZipMethods.end(), method) == ZipMethods.end()) {
    return std::nullopt;
  }
  const bool sizesAfter = (flags & ZipSizesAfterData) != 0;
  // Sizes given before the data: a member with nothing in it holds no disk.
  if (!sizesAfter && (packed == 0 || unpacked == 0)) return std::nullopt;
  if (nameLength == 0 || nameLength > LongestStoredName) return std::nullopt;
  if (b.size() < ZipHeaderSize + nameLength) return std::nullopt;
  const std::span<const std::uint8_t> name = b.subspan(ZipHeaderSize, nameLength);
  if (!PrintableName(name)) return std::nullopt;
  CompressedHeader header;
  header.kind = CompressedKind::ZipMember;
  header.name.assign(name.begin(), name.end());
  header.method = method;
  header.dataOffset = ZipHeaderSize + nameLength + extraLength;
  if (!sizesAfter && packed != Zip64Size) header.extent = header.dataOffset + packed;
  return header;
}

// gzip's header flags that this reads: extra fields and a name (a header
// checksum and a comment are the unpacker's); the three high bits are
// reserved.
constexpr std::uint8_t GzipExtra = 0x04;
constexpr std::uint8_t GzipName = 0x08;
constexpr std::uint8_t GzipReserved = 0xe0;
// The operating systems gzip's header names, and "unknown".
constexpr std::uint8_t LastGzipSystem = 13;
constexpr std::uint8_t UnknownGzipSystem = 255;

std::optional<CompressedHeader> MatchGzip(std::span<const std::uint8_t> b) {
  if (b.size() < GzipHeaderSize) return std::nullopt;
  const std::uint8_t flags = b[3];
  const std::uint8_t extraFlags = b[8];
  const std::uint8_t system = b[9];
  if ((flags & GzipReserved) != 0) return std::nullopt;
  if (extraFlags != 0 && extraFlags != 2 && extraFlags != 4) return std::nullopt;
  if (system > LastGzipSystem && system != UnknownGzipSystem) return std::nullopt;
  CompressedHeader header;
  header.kind = CompressedKind::GzipStream;
  std::size_t at = GzipHeaderSize;
  if ((flags & GzipExtra) != 0) {
    if (b.size() < at + 2) return std::nullopt;
    at += 2 + U16(b, at);
  }
  if ((flags & GzipName) != 0) {
    const std::size_t from = std::min(at, b.size());
    const std::span<const std::uint8_t> rest = b.subspan(from);
    const auto end = std::find(rest.begin(), rest.end(), std::uint8_t{0});
    if (end == rest.end()) return std::nullopt;
    const std::span<const std::uint8_t> name(rest.begin(), end);
    if (name.empty() || name.size() > LongestStoredName || !PrintableName(name)) {
      return std::nullopt;
    }
    header.name.assign(name.begin(), name.end());
  }
  return header;
}

}  // namespace

std::optional<CompressedHeader> MatchCompressedAt(std::span<const std::uint8_t> bytes,
                                                  std::size_t p) {
  if (p >= bytes.size()) return std::nullopt;
  const std::span<const std::uint8_t> b =
      bytes.subspan(p, std::min(bytes.size() - p, CompressedMatchReach));
  if (b.size() >= 4 && b[0] == 'P' && b[1] == 'K' && b[2] == 3 && b[3] == 4) return MatchZip(b);
  if (b.size() >= 3 && b[0] == 0x1f && b[1] == 0x8b && b[2] == 8) return MatchGzip(b);
  return std::nullopt;
}

std::string CompressedPlaceName(CompressedKind kind, std::int64_t offset) {
  return std::string(kind == CompressedKind::ZipMember ? "ZIP member" : "gzip stream") + " at " +
         std::to_string(offset);
}

}  // namespace quillmoor
