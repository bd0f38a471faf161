#include "enclosing_images.h"

#include "scan_buffer.h"

namespace quillmoor::cli {

static_assert(EnclosingImages::DefaultSize == static_cast<std::int64_t>(TrdImageSize));

std::optional<int> EnclosingImages::Add(int number, std::int64_t offset, std::int64_t size) {
  // An image at s holds the offsets s .. s + size - 1. Offsets only grow, so an
  // image that ends before this one starts can hold no later one either; with
  // disks of several sizes it need not be the first to end.
  std::erase_if(recent_, [offset](const Placed& placed) { return placed.end <= offset; });
  std::optional<int> inside;
  if (!recent_.empty()) inside = recent_.front().number;
  recent_.push_back({number, offset + size});
  return inside;
}

}  // namespace quillmoor::cli
