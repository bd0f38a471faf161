#include "held_bytes.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace quillmoor {

HeldBytes::HeldBytes(InputFile& file, std::span<std::uint8_t> buffer, std::size_t front,
                     std::size_t keep)
    : file_(file),
      buffer_(buffer),
      front_(front),
      keep_(keep),
      start_(static_cast<std::int64_t>(file.Position()) - static_cast<std::int64_t>(front)) {
  assert(keep <= front && front <= buffer.size());
  // Nothing stands before the file's first byte, whatever an earlier run left
  // in the buffer: the `keep` bytes are all the scan reads there.
  std::memset(buffer_.data() + front_ - keep_, 0, keep_);
}

bool HeldBytes::ReadTo(std::size_t end) {
  end = std::min(end, buffer_.size());
  if (ended_) {
    ZeroTo(end);
    return true;
  }
  const std::size_t have = front_ + count_;
  if (end <= have) return true;
  const std::int64_t got = file_.ReadFully(buffer_.data() + have, end - have);
  if (got < 0) return false;
  count_ += static_cast<std::size_t>(got);
  if (static_cast<std::size_t>(got) < end - have) {
    ended_ = true;
    zeroedTo_ = front_ + count_;
    ZeroTo(end);
  }
  return true;
}

void HeldBytes::Slide(std::size_t step) {
  std::memmove(buffer_.data() + front_ - keep_, buffer_.data() + front_ + step - keep_,
               keep_ + count_ - step);
  count_ -= step;
  start_ += static_cast<std::int64_t>(step);
  // What lies after the file's end now is what stood further on before.
  if (ended_) zeroedTo_ = front_ + count_;
}

void HeldBytes::ZeroTo(std::size_t end) {
  if (end <= zeroedTo_) return;
  std::memset(buffer_.data() + zeroedTo_, 0, end - zeroedTo_);
  zeroedTo_ = end;
}

}  // namespace quillmoor
