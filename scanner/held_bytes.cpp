#include "held_bytes.h"

#include <cassert>
#include <cstring>

namespace quillmoor {

HeldBytes::HeldBytes(InputFile& file, std::span<std::uint8_t> buffer, std::size_t front,
                     std::size_t keep)
    : file_(file),
      buffer_(buffer),
      front_(front),
      keep_(keep),
      start_(-static_cast<std::int64_t>(front)) {
  assert(keep <= front && front <= buffer.size());
  // Nothing stands before the file's first byte, whatever an earlier run left
  // in the buffer.
  std::memset(buffer_.data(), 0, front_);
}

bool HeldBytes::ReadTo(std::size_t end) {
  const std::size_t have = front_ + count_;
  if (ended_ || end <= have) return true;
  const std::int64_t got = file_.ReadFully(buffer_.data() + have, end - have);
  if (got < 0) return false;
  count_ += static_cast<std::size_t>(got);
  if (static_cast<std::size_t>(got) < end - have) {
    ended_ = true;
    ClearAfterEnd();
  }
  return true;
}

void HeldBytes::Slide(std::size_t step) {
  std::memmove(buffer_.data() + front_ - keep_, buffer_.data() + front_ + step - keep_,
               keep_ + count_ - step);
  count_ -= step;
  start_ += static_cast<std::int64_t>(step);
  if (ended_) ClearAfterEnd();
}

void HeldBytes::ClearAfterEnd() {
  std::memset(buffer_.data() + front_ + count_, 0, buffer_.size() - front_ - count_);
}

}  // namespace quillmoor
