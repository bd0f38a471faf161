#pragma once

#include "input_file.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace quillmoor {

// The file's bytes in a scan buffer from position `front` on, from the
// file's position when it is made (its first byte, or further on), read only
// as far as the scan needs them, each byte once, with zeros from where the
// file ends. The `keep` bytes before `front` hold what came before: zeros
// before the first byte read, the end of the last step after a slide.
class HeldBytes {
 public:
  HeldBytes(InputFile& file, std::span<std::uint8_t> buffer, std::size_t front, std::size_t keep);

  // Makes the buffer up to position `end` (exclusive) hold the file's bytes,
  // or zero from where the file ends. False on a read error that is not the
  // medium's. Only what this has made so may be read: past the file's end,
  // the buffer is zeroed as far as asked and no further, so that a short
  // file (an archive's member) costs no more than its bytes.
  bool ReadTo(std::size_t end);

  // File bytes held from `front`.
  std::size_t Count() const { return count_; }
  const std::uint8_t* data() const { return buffer_.data(); }
  // The file offset of buffer position 0; negative while the buffer still
  // holds room before the file's first byte.
  std::int64_t Start() const { return start_; }

  // Moves `step` bytes along: what was read beyond the first `step` bytes
  // from `front` moves to `front`, with the `keep` bytes before it. Only for a
  // buffer that holds more than `step` bytes from `front`.
  void Slide(std::size_t step);

 private:
  // Once the file has ended: zeros from zeroedTo_ up to `end`.
  void ZeroTo(std::size_t end);

  InputFile& file_;
  std::span<std::uint8_t> buffer_;
  std::size_t front_;
  std::size_t keep_;
  std::size_t count_ = 0;
  std::int64_t start_;
  bool ended_ = false;
  std::size_t zeroedTo_ = 0;  // once ended: zeros stand from front_ + count_ to here
};

}  // namespace quillmoor
