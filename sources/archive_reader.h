#pragma once

#include "byte_source.h"
#include "byte_stream.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

struct archive;
struct archive_entry;

namespace quillmoor::sources {

struct ArchiveFile;

// How many first bytes of a file ArchiveSignature looks at: far enough for a
// tar header's "ustar" mark.
inline constexpr std::size_t ArchiveSignatureReach = 263;

// Whether a file's first bytes (as many of ArchiveSignatureReach as it has)
// start as a compressed stream (gzip, xz, bzip2, zstd, lz4, lzma) or an archive
// (ZIP, 7z, RAR, tar, LHA, CAB) that the archive library reads. A cheap test on
// the signatures alone, so that any other file goes on as a disk image
// without the library looking at it; the library has the last word.
bool ArchiveSignature(std::span<const std::uint8_t> head);

// What the archive library made of a file.
enum class ArchiveKind {
  Archive,     // members, each with its name
  Compressed,  // one compressed stream, read as one member without a name
};

// The bytes of one member as it is unpacked, with what the limits on
// unpacking need to know.
class MemberBytes {
 public:
  virtual ~MemberBytes() = default;
  // Reads the member's bytes: the count read, 0 at its end, or -1 when they
  // cannot be read (Error() says why).
  virtual std::int64_t Read(std::uint8_t* into, std::size_t size) = 0;
  // The last complaint; empty when there is none.
  virtual const std::string& Error() const = 0;
  // How many bytes the member has given so far, and how many packed bytes
  // have been read for them: what it inflates at.
  virtual std::uint64_t MemberGiven() const = 0;
  virtual std::uint64_t MemberConsumed() const = 0;
};

// The members of an archive, or the one stream of a compressed file, read
// through the archive library from an open file descriptor (borrowed, read
// with pread, so that formats that seek can). Nothing the archive's headers
// claim is allocated: the library reads in blocks, and so does the caller.
class ArchiveReader : public MemberBytes {
 public:
  ArchiveReader();
  ArchiveReader(const ArchiveReader&) = delete;
  ArchiveReader& operator=(const ArchiveReader&) = delete;
  ~ArchiveReader();

  // Opens the archive or compressed stream in `fd` and moves to its first
  // member. False when the library reads it as neither (Error() says why when
  // it is damaged rather than something else).
  bool Open(int fd);
  // The same over `source`, which must outlive the reader.
  bool Open(ByteSource& source);
  // The same over `stream`, read once in order (a pipe): an archive format
  // that must seek (7z, a ZIP's central directory) cannot be read so.
  bool Open(ByteStream& stream);
  // What Open(ByteStream&) took from the stream while it looked: when it
  // found no archive, the bytes to give back to whoever reads the stream.
  std::span<const std::uint8_t> StreamSeen() const;
  // The ZIP member whose local header starts `source`, read as the header
  // and the data after it say, with no central directory to look for: what
  // a deleted archive leaves. False when the library cannot read its header.
  bool OpenZipMember(ByteSource& source);
  ArchiveKind Kind() const { return kind_; }

  struct Member {
    std::string name;  // as stored; empty for a compressed stream
  };
  // The next member that is a regular file (the first, after Open); nothing
  // at the end and when the archive cannot be read on (Error() says why).
  std::optional<Member> Next();
  // Reads the current member's bytes.
  std::int64_t Read(std::uint8_t* into, std::size_t size) override;
  // The library's last complaint; empty when there is none.
  const std::string& Error() const override { return error_; }
  // The end of the furthest block of the file the library has read: where
  // an archive read to its end without seeking ends, at most ReadBlockSize
  // bytes later (the library may look one block past its end).
  std::uint64_t FurthestRead() const;
  static constexpr std::size_t ReadBlockSize = 64 * 1024;
  // True when the archive could not be read past a member's header.
  bool Broken() const { return broken_; }
  // How many bytes the current member has given so far, and how many bytes
  // of the file have been read since it began: what it inflates at.
  std::uint64_t MemberGiven() const override { return memberGiven_; }
  std::uint64_t MemberConsumed() const override;

 private:
  void Fail();
  // Open's work once the file is set.
  bool Opened();
  // Keeps what the first header says: an archive, its first member's name.
  void TakeFirstEntry();
  // What the library is asked to read.
  enum class Formats {
    Everything,      // every compression, the archive formats, raw
    CompressedOnly,  // every compression over raw: a compressed dump
    ZipMember,       // one ZIP member from its local header on
  };
  // Opens the library over the file for `formats` and reads the first
  // header. ARCHIVE_OK, ARCHIVE_EOF for an archive without members, or
  // ARCHIVE_FATAL.
  int Start(Formats formats);

  ::archive* archive_ = nullptr;
  archive_entry* firstEntry_ = nullptr;
  ArchiveKind kind_ = ArchiveKind::Archive;
  bool first_ = true;      // Open has read the first header already
  bool atEnd_ = false;     // no member is left, or none can be read
  std::string firstName_;  // the first member's name, kept by Open
  bool firstIsFile_ = false;
  bool broken_ = false;
  std::string error_;
  std::unique_ptr<ArchiveFile> file_;
  std::uint64_t memberGiven_ = 0;
  std::uint64_t memberStart_ = 0;  // the file bytes read when the member began
};

// The current member of `reader` as a byte stream: `held` bytes already read
// from it first, then the rest, stopped with a reason once it inflates past
// what real data does (more than MaxInflation times the archive bytes read for
// it, once it has given InflationFloor bytes) or past `limit` bytes. A bomb
// then costs the reading of InflationFloor bytes and no memory: the members
// are scanned as they come.
inline constexpr std::uint64_t MaxInflation = 1000;
inline constexpr std::uint64_t InflationFloor = std::uint64_t{64} << 20;
class MemberStream : public ByteStream {
 public:
  MemberStream(MemberBytes& reader, std::span<const std::uint8_t> held,
               std::uint64_t limit = UINT64_MAX);
  std::int64_t Read(std::uint8_t* into, std::size_t size) override;
  // Why the stream ended early: the library's complaint or a limit; empty
  // while none has.
  const std::string& Stopped() const { return stopped_; }

 private:
  MemberBytes& reader_;
  std::span<const std::uint8_t> held_;
  std::uint64_t limit_;
  std::string stopped_;
};

}  // namespace quillmoor::sources
