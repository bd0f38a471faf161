#pragma once

#include "disk_geometry.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace quillmoor {

// The buffer one run scans through: two parts of one image size each, and
// room for the longest disk after them.
//   A [0, TrdImageSize)                  bytes before the part being tested
//   B [TrdImageSize, 2 * TrdImageSize)   the positions one chunk tests
//   C [2 * TrdImageSize, Size)           the bytes after them, so that an
//                                         image found in B can be written
//                                         whole, a disk of 86 tracks too
// The scan reads into C only as far as an image it has found needs, so the
// window, which looks for 80-track disks alone, uses its first TrdImageSize
// bytes. It is allocated once, zero-filled, and reused by every run; nothing
// is allocated per chunk or per candidate.
class ScanBuffer {
 public:
  static constexpr std::size_t ThirdSize = TrdImageSize;
  static constexpr std::size_t Size = 2 * ThirdSize + LongestTrdImageSize;

  // Throws std::bad_alloc when the memory cannot be had.
  ScanBuffer();
  ScanBuffer(const ScanBuffer&) = delete;
  ScanBuffer& operator=(const ScanBuffer&) = delete;
  ~ScanBuffer();

  std::uint8_t* data() { return bytes_; }
  const std::uint8_t* data() const { return bytes_; }
  std::span<std::uint8_t, Size> bytes() { return std::span<std::uint8_t, Size>(data(), Size); }
  std::span<const std::uint8_t, Size> bytes() const {
    return std::span<const std::uint8_t, Size>(data(), Size);
  }

 private:
  // Mapped memory: page-aligned, so that each third starts on a page
  // boundary as the file's bytes do in the kernel's page cache (a read into
  // memory a few bytes off that alignment copies at about half the speed),
  // and all zero without being written, so that its pages cost nothing until
  // a scan uses them: a child process started before the scan does not
  // count them as its own.
  std::uint8_t* bytes_;
};

}  // namespace quillmoor
