// Feeds mutated disk images (seeded with small FAT, ext and NTFS file systems
// made by the real tools) to the file-system walk as the command line runs
// it: in a child process, since the library itself allocates whatever a
// hostile file system claims. The walk must end, every finding must come back
// whole, and every disk reported must lie inside the image.
#include "file_system_walk.h"
#include "tsk_image.h"
#include "walk_in_child.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

class MemorySource : public quillmoor::ByteSource {
 public:
  MemorySource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint64_t Length() const override { return size_; }
  std::int64_t ReadAt(std::uint64_t offset, std::uint8_t* into, std::size_t size) override {
    if (offset >= size_) return 0;
    const std::size_t n = std::min<std::size_t>(size, size_ - offset);
    std::memcpy(into, data_ + offset, n);
    return static_cast<std::int64_t>(n);
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillmoor::sources;
  WalkFindings findings;
  const auto walk = [data, size](WalkReceiver& receiver) {
    MemorySource source(data, size);
    if (Image image = OpenImageOver(source))
      WalkImage(*image, source, FragmentMap(), "", 0, receiver);
  };
  WalkInChild(walk, "the input", 5, findings);
  for (const DiskFile& disk : findings.disks) {
    for (const quillmoor::Fragment& f : disk.origin.fragments) {
      if (!f.sparse && f.imageOffset + f.length > size) std::abort();
    }
  }
  return 0;
}
