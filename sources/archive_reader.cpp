#include "archive_reader.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmoor::sources {

// The file the library reads, through pread: its offset is the library's
// own, so that formats that seek (7z, a ZIP's central directory) can.
struct ArchiveFile {
  int fd = -1;
  ByteSource* source = nullptr;  // read instead of fd when set
  ByteStream* stream = nullptr;  // the same, read once, in order
  // A stream's bytes as the library took them while it decided what they
  // are: given again from replayed on when it starts over.
  std::vector<std::uint8_t> seen;
  std::size_t replayed = 0;
  bool recording = false;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  std::uint64_t consumed = 0;  // bytes handed to the library
  std::uint64_t furthest = 0;  // the end of the furthest block read
  std::array<std::uint8_t, ArchiveReader::ReadBlockSize> block;  // left as it is until read into
};

namespace {

using namespace std::string_view_literals;

// The library's complaint as one line: some end theirs with a line break.
std::string OneLine(const char* text, const char* otherwise) {
  std::string line = text != nullptr ? text : otherwise;
  for (char& c : line) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line.empty() ? otherwise : line;
}

struct Signature {
  std::size_t offset;
  std::string_view bytes;
};

// The first bytes of what the library is asked to read. Each is distinctive
// enough that a disk image starting with one is rare; the library then
// decides, and a file it does not read goes on as a disk image.
constexpr std::array Signatures{
    Signature{0, "\x1f\x8b"sv},  // gzip
    Signature{0,
              "\xfd"
              "7zXZ\x00"sv},                 // xz
    Signature{0, "BZh"sv},                   // bzip2
    Signature{0, "\x28\xb5\x2f\xfd"sv},      // zstd
    Signature{0, "\x04\x22\x4d\x18"sv},      // lz4
    Signature{0, "\x5d\x00\x00"sv},          // lzma
    Signature{0, "PK\x03\x04"sv},            // ZIP
    Signature{0, "PK\x05\x06"sv},            // an empty ZIP
    Signature{0, "7z\xbc\xaf\x27\x1c"sv},    // 7z
    Signature{0, "Rar!\x1a\x07"sv},          // RAR 4 and 5
    Signature{0, "MSCF\x00\x00\x00\x00"sv},  // CAB
    Signature{257, "ustar"sv},               // tar
    Signature{2, "-lh"sv},                   // LHA
    Signature{2, "-lz"sv},                   // LHA's older methods
};

la_ssize_t ReadStream(ArchiveFile& file) {
  if (file.replayed < file.seen.size()) {
    const std::size_t n = std::min(file.block.size(), file.seen.size() - file.replayed);
    std::copy_n(file.seen.begin() + static_cast<std::ptrdiff_t>(file.replayed), n,
                file.block.begin());
    file.replayed += n;
    file.consumed += n;
    return static_cast<la_ssize_t>(n);
  }
  const std::int64_t got = file.stream->Read(file.block.data(), file.block.size());
  if (got < 0) return ARCHIVE_FATAL;
  const auto n = static_cast<std::size_t>(got);
  if (file.recording) {
    file.seen.insert(file.seen.end(), file.block.begin(),
                     file.block.begin() + static_cast<std::ptrdiff_t>(n));
    file.replayed = file.seen.size();
  }
  file.consumed += n;
  return static_cast<la_ssize_t>(n);
}

la_ssize_t ReadBlock(archive* /*a*/, void* data, const void** buffer) {
  auto& file = *static_cast<ArchiveFile*>(data);
  *buffer = file.block.data();
  if (file.stream != nullptr) return ReadStream(file);
  if (file.source != nullptr) {
    const std::int64_t got = file.source->ReadAt(file.offset, file.block.data(), file.block.size());
    if (got < 0) return ARCHIVE_FATAL;
    file.offset += static_cast<std::uint64_t>(got);
    file.consumed += static_cast<std::uint64_t>(got);
    file.furthest = std::max(file.furthest, file.offset);
    return static_cast<la_ssize_t>(got);
  }
  for (;;) {
    const ssize_t got =
        ::pread(file.fd, file.block.data(), file.block.size(), static_cast<off_t>(file.offset));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return ARCHIVE_FATAL;
    file.offset += static_cast<std::uint64_t>(got);
    file.consumed += static_cast<std::uint64_t>(got);
    file.furthest = std::max(file.furthest, file.offset);
    return got;
  }
}

la_int64_t SeekTo(archive* /*a*/, void* data, la_int64_t offset, int whence) {
  auto& file = *static_cast<ArchiveFile*>(data);
  const auto length = static_cast<la_int64_t>(file.length);
  la_int64_t base = 0;
  if (whence == SEEK_CUR) base = static_cast<la_int64_t>(file.offset);
  if (whence == SEEK_END) base = length;
  const la_int64_t target = base + offset;
  if (target < 0) return ARCHIVE_FATAL;
  file.offset = static_cast<std::uint64_t>(std::min(target, length));
  return static_cast<la_int64_t>(file.offset);
}

la_int64_t SkipOver(archive* /*a*/, void* data, la_int64_t request) {
  auto& file = *static_cast<ArchiveFile*>(data);
  if (file.stream != nullptr) return 0;  // the library reads past instead
  const std::uint64_t left = file.length - std::min(file.offset, file.length);
  const auto skipped = std::min(static_cast<std::uint64_t>(std::max<la_int64_t>(request, 0)), left);
  file.offset += skipped;
  return static_cast<la_int64_t>(skipped);
}

// The archive formats a collection of disks comes in. Disk formats (ISO
// 9660) are left to the file-system walk.
void SupportArchives(archive* a) {
  archive_read_support_format_zip(a);
  archive_read_support_format_7zip(a);
  archive_read_support_format_rar(a);
  archive_read_support_format_rar5(a);
  archive_read_support_format_tar(a);
  archive_read_support_format_lha(a);
  archive_read_support_format_cab(a);
}

}  // namespace

bool ArchiveSignature(std::span<const std::uint8_t> head) {
  return std::any_of(Signatures.begin(), Signatures.end(), [head](const Signature& s) {
    return head.size() >= s.offset + s.bytes.size() &&
           std::equal(s.bytes.begin(), s.bytes.end(), head.begin() + static_cast<long>(s.offset),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
  });
}

ArchiveReader::ArchiveReader() = default;

ArchiveReader::~ArchiveReader() {
  if (archive_ != nullptr) archive_read_free(archive_);
}

void ArchiveReader::Fail() {
  error_ = OneLine(archive_error_string(archive_), "the archive cannot be read");
  atEnd_ = true;
  broken_ = true;
}

bool ArchiveReader::Open(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return false;
  file_ = std::make_unique_for_overwrite<ArchiveFile>();
  file_->fd = fd;
  file_->length = static_cast<std::uint64_t>(info.st_size);
  return Opened();
}

bool ArchiveReader::Open(ByteSource& source) {
  file_ = std::make_unique_for_overwrite<ArchiveFile>();
  file_->source = &source;
  file_->length = source.Length();
  return Opened();
}

bool ArchiveReader::Open(ByteStream& stream) {
  file_ = std::make_unique_for_overwrite<ArchiveFile>();
  file_->stream = &stream;
  file_->length = 0;
  file_->recording = true;
  const bool opened = Opened();
  file_->recording = false;
  return opened;
}

std::span<const std::uint8_t> ArchiveReader::StreamSeen() const {
  if (!file_) return {};
  return file_->seen;
}

bool ArchiveReader::OpenZipMember(ByteSource& source) {
  file_ = std::make_unique_for_overwrite<ArchiveFile>();
  file_->source = &source;
  file_->length = source.Length();
  if (Start(Formats::ZipMember) != ARCHIVE_OK) return false;
  TakeFirstEntry();
  // One member: the next local header, if any, is the scan's to find.
  atEnd_ = true;
  return true;
}

bool ArchiveReader::Opened() {
  const int result = Start(Formats::Everything);
  if (result == ARCHIVE_EOF && archive_filter_code(archive_, 0) != ARCHIVE_FILTER_NONE) {
    // A compressed stream that starts with a zero block reads as an empty
    // tar archive: it is a compressed dump, read as one stream.
    archive_read_free(archive_);
    archive_ = nullptr;
    file_->offset = 0;
    file_->consumed = 0;
    file_->replayed = 0;
    if (Start(Formats::CompressedOnly) != ARCHIVE_OK) return false;
  } else if (result == ARCHIVE_EOF) {
    kind_ = ArchiveKind::Archive;
    atEnd_ = true;
    return true;
  } else if (result != ARCHIVE_OK) {
    return false;
  }
  if (archive_format(archive_) == ARCHIVE_FORMAT_RAW) {
    // Neither compressed nor an archive: not this reader's.
    if (archive_filter_code(archive_, 0) == ARCHIVE_FILTER_NONE) return false;
    kind_ = ArchiveKind::Compressed;
    firstIsFile_ = true;
    return true;
  }
  TakeFirstEntry();
  return true;
}

void ArchiveReader::TakeFirstEntry() {
  kind_ = ArchiveKind::Archive;
  firstIsFile_ = archive_entry_filetype(firstEntry_) == AE_IFREG;
  const char* name = archive_entry_pathname(firstEntry_);
  firstName_ = name != nullptr ? name : "";
}

int ArchiveReader::Start(Formats formats) {
  archive_ = archive_read_new();
  if (archive_ == nullptr) return ARCHIVE_FATAL;
  if (formats == Formats::ZipMember) {
    // Streamable: the member read from its local header on, where the
    // seekable reader would look for a central directory at the source's end.
    archive_read_support_format_zip_streamable(archive_);
  } else {
    archive_read_support_filter_all(archive_);
    if (formats == Formats::Everything) SupportArchives(archive_);
    archive_read_support_format_raw(archive_);
  }
  archive_read_set_callback_data(archive_, file_.get());
  archive_read_set_read_callback(archive_, ReadBlock);
  // Without a seek callback the library reads a ZIP from its local headers,
  // as a stream allows.
  if (file_->stream == nullptr) archive_read_set_seek_callback(archive_, SeekTo);
  archive_read_set_skip_callback(archive_, SkipOver);
  if (archive_read_open1(archive_) != ARCHIVE_OK) {
    Fail();
    return ARCHIVE_FATAL;
  }
  const int result = archive_read_next_header(archive_, &firstEntry_);
  if (result == ARCHIVE_EOF) return result;
  if (result < ARCHIVE_WARN) {
    Fail();
    return ARCHIVE_FATAL;
  }
  return ARCHIVE_OK;
}

std::optional<ArchiveReader::Member> ArchiveReader::Next() {
  memberGiven_ = 0;
  memberStart_ = file_ ? file_->consumed : 0;
  if (first_) {
    first_ = false;
    if (firstIsFile_) return Member{firstName_};
  }
  while (!atEnd_) {
    archive_entry* entry = nullptr;
    const int result = archive_read_next_header(archive_, &entry);
    if (result == ARCHIVE_EOF) {
      atEnd_ = true;
      break;
    }
    if (result < ARCHIVE_WARN) {
      Fail();
      break;
    }
    memberStart_ = file_->consumed;
    if (archive_entry_filetype(entry) != AE_IFREG) continue;
    const char* name = archive_entry_pathname(entry);
    return Member{name != nullptr ? name : ""};
  }
  return std::nullopt;
}

std::int64_t ArchiveReader::Read(std::uint8_t* into, std::size_t size) {
  if (archive_ == nullptr) return -1;
  const la_ssize_t got = archive_read_data(archive_, into, size);
  if (got < 0) {
    error_ = OneLine(archive_error_string(archive_), "the member cannot be read");
    // A fatal error leaves nothing to read; a member the library cannot
    // unpack (an unknown method, a password) leaves the next ones.
    if (got == ARCHIVE_FATAL) atEnd_ = true;
    return -1;
  }
  memberGiven_ += static_cast<std::uint64_t>(got);
  return got;
}

std::uint64_t ArchiveReader::FurthestRead() const {
  return file_ ? file_->furthest : 0;
}

std::uint64_t ArchiveReader::MemberConsumed() const {
  return file_ ? file_->consumed - memberStart_ : 0;
}

MemberStream::MemberStream(MemberBytes& reader, std::span<const std::uint8_t> held,
                           std::uint64_t limit)
    : reader_(reader), held_(held), limit_(limit) {
}

std::int64_t MemberStream::Read(std::uint8_t* into, std::size_t size) {
  if (!stopped_.empty()) return -1;
  if (!held_.empty()) {
    const std::size_t n = std::min(size, held_.size());
    std::copy_n(held_.begin(), n, into);
    held_ = held_.subspan(n);
    return static_cast<std::int64_t>(n);
  }
  const std::int64_t got = reader_.Read(into, size);
  if (got < 0) {
    stopped_ = reader_.Error();
    return -1;
  }
  const std::uint64_t given = reader_.MemberGiven();
  if (given > limit_) {
    stopped_ = "stopped: it unpacks to more than " + std::to_string(limit_ >> 20) + " MiB";
  } else if (given > InflationFloor && given / MaxInflation > reader_.MemberConsumed()) {
    stopped_ = "stopped: it unpacks to more than " + std::to_string(MaxInflation) +
               " times its packed size";
  }
  return stopped_.empty() ? got : -1;
}

}  // namespace quillmoor::sources
