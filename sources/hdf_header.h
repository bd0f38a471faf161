#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace quillmoor::sources {

// The header of an HDF container ("RS-IDE", as emulators of ZX Spectrum IDE
// interfaces keep a hard disk): revision 1.0 or 1.1, where the disk's data
// begins, and whether each sector was stored halved (only the bytes an 8-bit
// interface carries, so the data area holds the disk as its host read it).
struct HdfHeader {
  std::uint8_t revision = 0;  // 0x10 for 1.0, 0x11 for 1.1
  bool halved = false;
  std::uint32_t dataOffset = 0;
};

// Bytes of a file's start that ReadHdfHeader needs.
inline constexpr std::size_t HdfHeaderBytes = 11;

// The header at the start of `bytes`, or nothing when they do not start with
// one: the signature, a revision it knows, and a data offset past the
// header's fixed fields.
std::optional<HdfHeader> ReadHdfHeader(std::span<const std::uint8_t> bytes);

}  // namespace quillmoor::sources
