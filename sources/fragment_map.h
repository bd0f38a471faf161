#pragma once

#include "byte_source.h"
#include "scan_sink.h"

#include <cstdint>
#include <vector>

namespace quillmoor::sources {

// How the bytes of an image being walked lie in the scanned file: as they
// are (the scanned file itself), from an offset on (an HDF's data area), or
// in the fragments of a file that holds the image (a card image stored in a
// file system).
class FragmentMap {
 public:
  // The scanned file itself.
  FragmentMap() = default;
  // An image whose bytes are the file's fragments, in file order.
  explicit FragmentMap(std::vector<Fragment> pieces)
      : pieces_(std::move(pieces)), identity_(false) {}
  // An image that starts `offset` bytes into this one and runs `length` bytes.
  FragmentMap Window(std::uint64_t offset, std::uint64_t length) const;

  // `inner`, fragments whose imageOffset counts in this image, as fragments
  // of the scanned file. Bytes this image does not hold come out sparse.
  std::vector<Fragment> Map(const std::vector<Fragment>& inner) const;

 private:
  std::vector<Fragment> pieces_;
  bool identity_ = true;
};

// Joins neighbours that continue each other in both the file and the image.
void JoinAdjacent(std::vector<Fragment>& fragments);

// The part of `fragments` that holds file bytes [from, from + size), in file
// order.
std::vector<Fragment> FragmentsOf(const std::vector<Fragment>& fragments, std::uint64_t from,
                                  std::uint64_t size);

// Fills file bytes [from, from + size) of a file whose bytes lie in
// `fragments` (offsets in `image`). Sparse stretches and bytes past the
// fragments read as zeros; so do sectors `image` cannot read, which are
// added to `unreadable`.
void ReadFragments(ByteSource& image, const std::vector<Fragment>& fragments, std::uint64_t from,
                   std::uint8_t* into, std::size_t size, UnreadableAreas& unreadable);

// The bytes of a file stored in a file system, read through its fragments in
// `image`, for opening the disk image or the archive it holds. A read that
// meets a sector `image` cannot read fails.
class FileBytes : public ByteSource {
 public:
  FileBytes(ByteSource& image, std::vector<Fragment> fragments, std::uint64_t length)
      : image_(image), fragments_(std::move(fragments)), length_(length) {}
  std::uint64_t Length() const override { return length_; }
  std::int64_t ReadAt(std::uint64_t offset, std::uint8_t* into, std::size_t size) override;

 private:
  ByteSource& image_;
  std::vector<Fragment> fragments_;
  std::uint64_t length_;
};

}  // namespace quillmoor::sources
