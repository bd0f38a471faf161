#pragma once

#include "byte_source.h"
#include "byte_stream.h"
#include "sector_reader.h"
#include "unreadable_areas.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quillmoor {

// The file being scanned, opened for reading only, with 64-bit lengths and
// offsets. Besides regular files it may be a block device, a pipe, a FIFO, a
// character device, or standard input (the path "-").
class InputFile {
 public:
  InputFile() = default;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  // Opens `path` read-only ("-": standard input); returns 0 or the errno of
  // the failure.
  int Open(const std::string& path);
  // Reads the bytes of `source` instead, which must outlive this file.
  // Stretches it cannot read come back as zeros, sector by sector, and are
  // recorded in Unreadable() as a failing medium's are.
  void Open(ByteSource& source);
  // Reads `stream` instead, which must outlive this file: read to its end as
  // a pipe is, with no length and no reads out of turn.
  void Open(ByteStream& stream);
  // The length when it can be known before reading: a regular file's size, or
  // a block device's, which the device reports (its file status says 0).
  // Nothing for a pipe, a FIFO or a character device, which are read to their
  // end.
  std::optional<std::uint64_t> Length() const { return length_; }
  // The unit the medium reads in: 512 bytes, or a block device's own.
  std::uint32_t SectorSize() const { return sectorSize_; }
  // The file offset of the next byte ReadFully reads.
  std::uint64_t Position() const { return position_; }

  // Fills `size` bytes from the current position, stopping early only at the
  // end of the file. Sectors the medium cannot read come back as zeros and
  // are recorded in Unreadable(). Returns the bytes filled, or -1 on a read
  // error that is not the medium's.
  std::int64_t ReadFully(std::uint8_t* into, std::size_t size);

  // Fills up to `size` bytes from `offset` without moving Position(), for
  // the rare find that runs on past what the scan holds. Returns the bytes
  // filled (fewer only at the end of the file), or -1 for a stream, which
  // cannot be read out of turn, and on any read error.
  std::int64_t ReadAt(std::uint64_t offset, std::uint8_t* into, std::size_t size);

  UnreadableAreas& Unreadable() { return unreadable_; }

  // Goes on from `position` in a file read through its descriptor that has a
  // length (a regular file or a device): ReadFully reads from there.
  void SkipTo(std::uint64_t position);

  // Gives back the last bytes ReadFully read from a stream, `bytes` in the
  // order they came, to be read again first: what a look at a pipe's first
  // bytes took from it.
  void PutBack(std::span<const std::uint8_t> bytes);

 private:
  // The slow way, from the current position, once the medium has failed.
  std::int64_t ReadBySector(std::uint8_t* into, std::size_t size);
  std::int64_t ReadFromSource(std::uint8_t* into, std::size_t size);
  std::int64_t ReadFromStream(std::uint8_t* into, std::size_t size);

  int fd_ = -1;
  bool ownsFd_ = false;  // standard input is borrowed, never closed
  std::optional<std::uint64_t> length_;
  std::uint32_t sectorSize_ = 512;
  std::uint64_t position_ = 0;
  bool offsetBehind_ = false;  // the descriptor's offset lags behind position_
  UnreadableAreas unreadable_;
  std::optional<SectorReader> sectorReader_;  // made at the first failure
  ByteSource* source_ = nullptr;              // read instead of fd_ when set
  ByteStream* stream_ = nullptr;              // the same
  std::vector<std::uint8_t> putBack_;         // read again before the stream goes on
  std::size_t putBackNext_ = 0;
};

// True for the path that names standard input: "-".
bool IsStandardInput(const std::string& path);

}  // namespace quillmoor
