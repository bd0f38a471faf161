#pragma once

#include <cstddef>
#include <cstdint>

namespace quillmoor {

// Bytes that come one after another and cannot be read out of turn: the
// dump inside a compressed file, a member of an archive. Their length is known
// only at their end, so a scan over them counts bytes read, not a percentage.
class ByteStream {
 public:
  virtual ~ByteStream() = default;

  // Reads up to `size` bytes: the count read (0 only at the end), or -1 when
  // the stream cannot go on (it is damaged, or a limit stopped it).
  virtual std::int64_t Read(std::uint8_t* into, std::size_t size) = 0;
};

}  // namespace quillmoor
