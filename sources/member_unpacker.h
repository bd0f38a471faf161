#pragma once

#include "compressed_members.h"

#include <memory>

namespace quillmoor::sources {

// The command line's CompressedMembers. A ZIP member is read by the archive
// library from its local header on, which checks its CRC-32 and sizes; a
// gzip stream by zlib, since the archive library does not check a gzip
// stream's CRC-32 and length and zlib does. Each is then taken as a member of
// an archive is (ScanMemberInto): a disk or an SCL archive whole, an archive
// or a disk image opened in turn.
class MemberUnpacker : public CompressedMembers {
 public:
  MemberUnpacker();
  MemberUnpacker(const MemberUnpacker&) = delete;
  MemberUnpacker& operator=(const MemberUnpacker&) = delete;
  ~MemberUnpacker() override;

  bool Promising(const CompressedHeader& header, std::span<const std::uint8_t> bytes) override;
  void Take(ExtractionRun& run, const CompressedHeader& header, std::int64_t offset,
            ByteSource& source, ScanSink& sink) override;

 private:
  class HeadInflater;
  std::unique_ptr<HeadInflater> heads_;
};

}  // namespace quillmoor::sources
