#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace quillmoor {

// Compressed data whose header the byte-stream scan can find wherever it
// lies: what a deleted archive or a compressed dump leaves in free space.
enum class CompressedKind {
  ZipMember,   // a ZIP member's local header, "PK" 3 4
  GzipStream,  // a gzip stream's header, 1F 8B 08
};

struct CompressedHeader {
  CompressedKind kind = CompressedKind::ZipMember;
  // The member's stored name, or the gzip stream's original file name;
  // empty when it has none.
  std::string name;
  // A ZIP member's compression method (8: deflate).
  std::uint16_t method = 0;
  // Where the compressed data begins, from the header's first byte.
  std::size_t dataOffset = 0;
  // How many bytes the member spans from the header's first byte, when its
  // header says so: a ZIP member that gives its sizes before its data.
  std::optional<std::uint64_t> extent;
};

// The most bytes from the header's first one that MatchCompressedAt reads.
inline constexpr std::size_t LongestStoredName = 1024;
inline constexpr std::size_t CompressedMatchReach = 30 + LongestStoredName;

// The header at bytes[p] when it is one an archiver or gzip writes: a known
// compression method, no encryption, flags and fields within what the
// formats define, a name of printable characters. Stored ZIP members are not
// taken: their bytes lie in the file as they are, for the scan to read. Reads
// at most CompressedMatchReach bytes from p; a header the span cuts off is
// none.
std::optional<CompressedHeader> MatchCompressedAt(std::span<const std::uint8_t> bytes,
                                                  std::size_t p);

// "ZIP member at N" or "gzip stream at N": the name of what was found at
// offset N in a report's chain of containers.
std::string CompressedPlaceName(CompressedKind kind, std::int64_t offset);

}  // namespace quillmoor
