#include "member_unpacker.h"

#include "archive_reader.h"
#include "archive_scan.h"
#include "extract_images.h"
#include "file_system_walk.h"
#include "scl_archive.h"
#include "trd_long_disk.h"
#include "trd_recogniser.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>
#include <vector>

#include <zlib.h>

namespace quillmoor::sources {
namespace {

// How much of the data is unpacked to tell what it holds: a disk's catalogue
// and disk-information sector, which also covers an SCL archive's headers, an
// archive's signature and a disk image's first sectors.
constexpr std::size_t HeadSize = DiskInfoOffset + MatchReachAfter + 1;
static_assert(HeadSize >= SclMatchReach && HeadSize >= ArchiveSignatureReach &&
              HeadSize >= LargestDiskImageProbe);
constexpr std::size_t ReadPiece = 64 * 1024;
constexpr int DeflateWindowBits = 15;
constexpr int GzipWindowBits = 16 + DeflateWindowBits;
constexpr std::uint16_t DeflateMethod = 8;

// Names that say what the data holds, whatever its first bytes.
constexpr std::array<std::string_view, 16> TellingExtensions{
    ".trd", ".scl", ".zip", ".7z",  ".rar", ".tar", ".tgz", ".gz",
    ".xz",  ".bz2", ".zst", ".lzh", ".lha", ".cab", ".hdf", ".img"};

bool NameTells(const std::string& name) {
  std::string lower = name;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return std::any_of(TellingExtensions.begin(), TellingExtensions.end(),
                     [&lower](std::string_view e) { return lower.ends_with(e); });
}

// Whether unpacked first bytes start as something the scan takes whole or
// opens: a disk, an SCL archive, an archive or compressed file, a disk image.
bool HeadHoldsSomething(std::span<const std::uint8_t> bytes) {
  std::array<std::uint8_t, HeadSize> head{};
  std::copy_n(bytes.begin(), std::min(bytes.size(), head.size()), head.begin());
  return StartsAsDisk(bytes, true) || MatchSclAt(bytes, 0) || ArchiveSignature(bytes) ||
         LooksLikeDiskImage(head);
}

// A gzip stream from its header on, unpacked by zlib, which checks the
// header's own sum when it has one, and the CRC-32 and length at the end.
// Only the first stream: one that follows is the scan's to find.
class GzipMember : public MemberBytes {
 public:
  explicit GzipMember(ByteSource& source) : source_(source), packed_(ReadPiece) {
    ready_ = inflateInit2(&z_, GzipWindowBits) == Z_OK;
    if (!ready_) error_ = "zlib cannot start";
  }
  GzipMember(const GzipMember&) = delete;
  GzipMember& operator=(const GzipMember&) = delete;
  ~GzipMember() override {
    if (ready_) inflateEnd(&z_);
  }

  std::int64_t Read(std::uint8_t* into, std::size_t size) override {
    if (!ready_) return -1;
    if (ended_ || size == 0) return 0;
    const auto room = static_cast<uInt>(std::min<std::size_t>(size, UINT32_MAX));
    z_.next_out = into;
    z_.avail_out = room;
    // Until some bytes come out: zlib may need more packed bytes first.
    while (z_.avail_out == room) {
      if (z_.avail_in == 0 && !Refill()) return -1;
      const int result = inflate(&z_, Z_NO_FLUSH);
      if (result == Z_STREAM_END) {
        ended_ = true;
        break;
      }
      if (result != Z_OK && result != Z_BUF_ERROR) {
        error_ = std::string("gzip: ") + (z_.msg != nullptr ? z_.msg : "damaged data");
        return -1;
      }
    }
    return static_cast<std::int64_t>(room - z_.avail_out);
  }
  const std::string& Error() const override { return error_; }
  std::uint64_t MemberGiven() const override { return z_.total_out; }
  std::uint64_t MemberConsumed() const override { return z_.total_in; }

 private:
  bool Refill() {
    if (sourceEnded_) {
      error_ = "the gzip stream is cut short";
      return false;
    }
    const std::int64_t got = source_.ReadAt(offset_, packed_.data(), packed_.size());
    if (got < 0) {
      error_ = "its bytes cannot be read";
      return false;
    }
    if (got == 0) sourceEnded_ = true;
    offset_ += static_cast<std::uint64_t>(got);
    z_.next_in = packed_.data();
    z_.avail_in = static_cast<uInt>(got);
    return true;
  }

  ByteSource& source_;
  std::vector<std::uint8_t> packed_;
  std::uint64_t offset_ = 0;
  z_stream z_{};
  bool ready_ = false;
  bool ended_ = false;
  bool sourceEnded_ = false;
  std::string error_;
};

}  // namespace

// The first bytes of deflated data, unpacked by zlib streams made once and
// reset for each header: a header costs the inflating of a few KiB and no
// allocation, since ordinary data holds thousands of them.
class MemberUnpacker::HeadInflater {
 public:
  HeadInflater() {
    rawReady_ = inflateInit2(&raw_, -DeflateWindowBits) == Z_OK;
    gzipReady_ = inflateInit2(&gzip_, GzipWindowBits) == Z_OK;
  }
  HeadInflater(const HeadInflater&) = delete;
  HeadInflater& operator=(const HeadInflater&) = delete;
  ~HeadInflater() {
    if (rawReady_) inflateEnd(&raw_);
    if (gzipReady_) inflateEnd(&gzip_);
  }

  // Up to HeadSize bytes unpacked from the start of `packed` (raw deflate,
  // or a gzip stream with its header), as far as they go before the data
  // ends or turns out not to be what its header says.
  std::span<const std::uint8_t> Head(std::span<const std::uint8_t> packed, bool gzip) {
    z_stream& z = gzip ? gzip_ : raw_;
    if (!(gzip ? gzipReady_ : rawReady_) || inflateReset(&z) != Z_OK) return {};
    z.next_in = const_cast<Bytef*>(packed.data());
    z.avail_in = static_cast<uInt>(std::min<std::size_t>(packed.size(), UINT32_MAX));
    z.next_out = head_.data();
    z.avail_out = static_cast<uInt>(head_.size());
    while (z.avail_out > 0 && inflate(&z, Z_NO_FLUSH) == Z_OK) {
    }
    return std::span(head_.data(), head_.size() - z.avail_out);
  }

 private:
  z_stream raw_{};
  z_stream gzip_{};
  bool rawReady_ = false;
  bool gzipReady_ = false;
  std::array<std::uint8_t, HeadSize> head_{};
};

MemberUnpacker::MemberUnpacker() = default;

MemberUnpacker::~MemberUnpacker() = default;

bool MemberUnpacker::Promising(const CompressedHeader& header,
                               std::span<const std::uint8_t> bytes) {
  if (NameTells(header.name)) return true;
  // Made at the first header, not for a run that meets none.
  if (!heads_) heads_ = std::make_unique<HeadInflater>();
  if (header.kind == CompressedKind::GzipStream) {
    return HeadHoldsSomething(heads_->Head(bytes, true));
  }
  // Methods other than deflate are rare enough to leave to the library.
  if (header.method != DeflateMethod) return true;
  if (header.dataOffset >= bytes.size()) return false;
  return HeadHoldsSomething(heads_->Head(bytes.subspan(header.dataOffset), false));
}

void MemberUnpacker::Take(ExtractionRun& run, const CompressedHeader& header, std::int64_t offset,
                          ByteSource& source, ScanSink& sink) {
  const std::string place = CompressedPlaceName(header.kind, offset);
  // Compressed data found inside unpacked data, to a fixed depth: data that
  // unpacks to itself ends there.
  if (static_cast<int>(run.container.size()) >= MaxArchiveDepth) {
    sink.Notice(place + " is not unpacked: it lies " + std::to_string(run.container.size()) +
                " archives deep");
    return;
  }
  // Where the data lies, when its header says how far it reaches.
  std::vector<Fragment> runs;
  if (header.extent) {
    runs.push_back({0, static_cast<std::uint64_t>(offset), *header.extent, false});
  }
  if (header.kind == CompressedKind::GzipStream) {
    GzipMember member(source);
    ScanMemberInto(run, member, {place}, runs, sink);
    return;
  }
  ArchiveReader reader;
  std::optional<ArchiveReader::Member> member;
  if (!reader.OpenZipMember(source) || !(member = reader.Next())) {
    sink.ReadFailed(
        place + " (" + (reader.Error().empty() ? "cannot be read" : reader.Error()) + ")", 0);
    return;
  }
  ScanMemberInto(run, reader, {place, member->name}, runs, sink);
}

}  // namespace quillmoor::sources
