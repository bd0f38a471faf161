#include "enclosing_images.h"

#include "scan_buffer.h"

namespace quillmoor::cli {

static_assert(EnclosingImages::DefaultSize == static_cast<std::int64_t>(TrdImageSize));

std::optional<int> EnclosingImages::Add(int number, std::int64_t offset, std::int64_t size) {
  // An image at s holds the offsets s .. s + size - 1. Offsets only grow, so
  // an image that ends before this one starts can hold no later one either.
  // With disks of several sizes the first to end need not be the oldest: the
  // oldest that still holds the offset is looked for, which is almost always
  // the first left once the ended ones in front are gone (a hostile file with
  // an image every few bytes keeps tens of thousands open).
  while (!recent_.empty() && recent_.front().end <= offset) recent_.pop_front();
  std::optional<int> inside;
  for (const Placed& placed : recent_) {
    if (placed.end > offset) {
      inside = placed.number;
      break;
    }
  }
  recent_.push_back({number, offset + size});
  return inside;
}

}  // namespace quillmoor::cli
