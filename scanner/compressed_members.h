#pragma once

#include "byte_source.h"
#include "compressed_header.h"
#include "scan_sink.h"

#include <cstdint>
#include <span>

namespace quillmoor {

struct ExtractionRun;

// What the command line does with compressed data the byte-stream scan finds
// by its header (a ZIP member, a gzip stream): it unpacks the data that can
// hold a disk, an SCL archive or an archive, and takes what it holds.
class CompressedMembers {
 public:
  virtual ~CompressedMembers() = default;

  // Whether the data whose header is `header` can hold a disk or an archive,
  // by its stored name or by its first unpacked bytes. `bytes` run from the
  // header's first byte on, as far as the scan holds them. Asked of every
  // header the scan finds, so it costs little.
  virtual bool Promising(const CompressedHeader& header, std::span<const std::uint8_t> bytes) = 0;

  // Unpacks the data from `source` (its bytes from the header's first one)
  // and takes, numbered in `run` where it stands, every image it holds,
  // named after the place it was found at (CompressedPlaceName, `offset`).
  // Data the format's own checks reject gives what it could and one message.
  virtual void Take(ExtractionRun& run, const CompressedHeader& header, std::int64_t offset,
                    ByteSource& source, ScanSink& sink) = 0;
};

}  // namespace quillmoor
