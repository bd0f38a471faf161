#include "archive_scan.h"

#include "archive_reader.h"
#include "file_find_queue.h"
#include "file_source.h"
#include "file_system_walk.h"
#include "image_writer.h"
#include "input_file.h"
#include "output_file.h"
#include "scl_archive.h"
#include "trd_long_disk.h"
#include "trd_recogniser.h"
#include "walk_in_child.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmoor::sources {
namespace {

// Enough of a member's first bytes to tell what it is: a disk's catalogue and
// disk-information sector, an SCL archive's headers, an archive's signature.
constexpr std::size_t HeadSize = 4096;
static_assert(HeadSize > DiskInfoOffset + MatchReachAfter && HeadSize >= SclMatchReach &&
              HeadSize >= ArchiveSignatureReach);
constexpr std::size_t DiskHoldLimit = LongDiskMostTracks * CylinderSize;
constexpr std::size_t ReadPiece = 64 * 1024;

// A member's first bytes, read before it is known what it is.
struct Held {
  std::vector<std::uint8_t> bytes;
  bool ended = false;   // the member ends inside them
  bool failed = false;  // it could not be read on
};

// Reads the member on until `held` has `size` bytes, or it ends or fails.
void HoldUpTo(MemberBytes& reader, Held& held, std::size_t size) {
  while (held.bytes.size() < size && !held.ended && !held.failed) {
    const std::size_t have = held.bytes.size();
    held.bytes.resize(std::min(size, have + ReadPiece));
    const std::int64_t got = reader.Read(held.bytes.data() + have, held.bytes.size() - have);
    held.bytes.resize(have + static_cast<std::size_t>(std::max<std::int64_t>(got, 0)));
    if (got == 0) held.ended = true;
    if (got < 0) held.failed = true;
  }
}

// The held bytes of a member that ended or failed inside them, as a stream.
class HeldStream : public ByteStream {
 public:
  explicit HeldStream(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::int64_t Read(std::uint8_t* into, std::size_t size) override {
    const std::size_t n = std::min(size, bytes_.size());
    std::copy_n(bytes_.begin(), n, into);
    bytes_ = bytes_.subspan(n);
    return static_cast<std::int64_t>(n);
  }

 private:
  std::span<const std::uint8_t> bytes_;
};

// A file read from its start to its end: a temporary file that turned out
// to hold no archive.
class FileStream : public ByteStream {
 public:
  explicit FileStream(int fd) : fd_(fd) {}
  std::int64_t Read(std::uint8_t* into, std::size_t size) override {
    for (;;) {
      const ssize_t got = ::pread(fd_, into, size, static_cast<off_t>(offset_));
      if (got < 0 && errno == EINTR) continue;
      if (got > 0) offset_ += static_cast<std::uint64_t>(got);
      return got;
    }
  }

 private:
  int fd_;
  std::uint64_t offset_ = 0;
};

// The names joined with ':', as the reports give them.
std::string MemberPath(const std::vector<std::string>& chain) {
  std::string path;
  for (const std::string& name : chain) {
    if (!path.empty()) path += ':';
    path += name;
  }
  return path;
}

bool EndsWith(const std::string& name, std::string_view extension) {
  if (name.size() < extension.size()) return false;
  std::string end = name.substr(name.size() - extension.size());
  for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return end == extension;
}

bool WriteAll(int fd, const std::uint8_t* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t put = ::write(fd, bytes, size);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

class MemberScan {
 public:
  // `buffer` scans the members read as bytes; nothing: one is made for the
  // first of them.
  MemberScan(ExtractionRun& run, ScanSink& sink, ScanBuffer* buffer)
      : run_(run), sink_(sink), buffer_(buffer) {}

  // Every member of `reader`, named after `chain`.
  void Members(ArchiveReader& reader, const std::vector<std::string>& chain, int depth) {
    while (!run_.cancelled) {
      std::optional<ArchiveReader::Member> member = reader.Next();
      if (!member) break;
      std::vector<std::string> names = chain;
      names.push_back(member->name);
      Member(reader, names, depth);
    }
    if (reader.Broken()) Failed(chain, reader.Error());
  }

  // The current member of `reader`, whose names are `chain`.
  void Member(MemberBytes& reader, const std::vector<std::string>& chain, int depth) {
    Held held;
    HoldUpTo(reader, held, HeadSize);
    const std::string name = chain.empty() ? run_.path : chain.back();
    if (!held.ended && !held.failed && depth < MaxArchiveDepth && ArchiveSignature(held.bytes)) {
      Nested(reader, held, chain, depth);
      return;
    }
    if (!held.ended && !held.failed && depth < MaxArchiveDepth &&
        !StartsAsDisk(held.bytes, run_.options.longDisks) && LooksLikeDiskImage(held.bytes)) {
      DiskImage(reader, held, chain);
      return;
    }
    if (StartsAsDisk(held.bytes, run_.options.longDisks)) {
      HoldUpTo(reader, held, DiskHoldLimit + 1);
      if (held.ended || held.failed) {
        TakeDisk(held.bytes, chain, EndsWith(name, ".trd"));
        if (held.failed) Failed(chain, reader.Error());
        return;
      }
    } else if (const std::optional<SclArchive> archive =
                   run_.options.findScl ? MatchSclAt(held.bytes, 0) : std::nullopt) {
      HoldUpTo(reader, held, archive->Length() + SclSumSize + 1);
      if (held.ended || held.failed) {
        TakeScl(held.bytes, *archive, chain, EndsWith(name, ".scl"));
        if (held.failed) Failed(chain, reader.Error());
        return;
      }
    }
    if (held.ended || held.failed) {
      HeldStream stream(held.bytes);
      Scan(stream, chain);
      if (held.failed) Failed(chain, reader.Error());
      return;
    }
    MemberStream stream(reader, held.bytes);
    if (!Scan(stream, chain)) Failed(chain, stream.Stopped());
  }

 private:
  bool Scan(ByteStream& stream, const std::vector<std::string>& chain) {
    run_.container = chain;
    if (buffer_ == nullptr) {
      ownBuffer_ = std::make_unique<ScanBuffer>();
      buffer_ = ownBuffer_.get();
    }
    return ScanStreamInto(run_, stream, sink_, *buffer_);
  }

  // A member that starts as a disk, taken whole: completed with zeros when
  // shorter than its disk, as a file cut short is.
  void TakeDisk(std::vector<std::uint8_t>& bytes, const std::vector<std::string>& chain,
                bool named) {
    FoundImage image;
    image.layout = Layout::Plain;
    image.namedAsDisk = named;
    std::array<std::uint8_t, 1> type{0};
    if (bytes.size() > DiskInfoOffset) type[0] = bytes[DiskInfoOffset];
    image.geometry = GeometryOfDiskType(type[0]).value_or(Geometry80Track2Side);
    std::size_t size = image.geometry.ImageSize();
    bytes.resize(std::max(bytes.size(), size));
    if (run_.options.longDisks) {
      if (const std::optional<LongDisk> disk = MatchLongTrdAt(bytes, DiskInfoOffset)) {
        size = disk->ImageSize();
      }
    }
    bytes.resize(size);
    run_.container = chain;
    TakeImage(run_, image, bytes, sink_);
  }

  // A member that starts as an SCL archive, taken at its own length.
  void TakeScl(std::vector<std::uint8_t>& bytes, const SclArchive& archive,
               const std::vector<std::string>& chain, bool named) {
    FoundImage image;
    image.layout = Layout::Plain;
    image.namedAsDisk = named;
    const ArchiveBytes found = MeasureArchive(bytes, archive);
    bytes.resize(found.stored);
    run_.container = chain;
    TakeArchive(run_, image, found, bytes, sink_);
  }

  // The rest of a member, after `held`, in a temporary file: its
  // descriptor, or -1 after a message when it cannot be held whole. A member
  // that cannot be read to its end is held as far as it goes.
  int HoldInFile(MemberBytes& reader, Held& held, const std::vector<std::string>& chain) {
    const int fd = TemporaryFile();
    if (fd < 0) {
      Failed(chain, "no temporary file to unpack it into");
      return -1;
    }
    MemberStream stream(reader, held.bytes, NestedArchiveLimit);
    std::vector<std::uint8_t> piece(ReadPiece);
    for (;;) {
      const std::int64_t got = stream.Read(piece.data(), piece.size());
      if (got == 0) return fd;
      if (got < 0) {
        Failed(chain, stream.Stopped());
        // What a damaged member held is read all the same; one that
        // inflates past the limits is left.
        if (stream.Stopped().rfind("stopped:", 0) != 0) return fd;
        break;
      }
      if (!WriteAll(fd, piece.data(), static_cast<std::size_t>(got))) {
        Failed(chain, "no room to unpack it into a temporary file");
        break;
      }
    }
    ::close(fd);
    return -1;
  }

  // A member that is an archive or compressed: held in a temporary file,
  // for formats that seek, and read from there.
  void Nested(MemberBytes& reader, Held& held, const std::vector<std::string>& chain, int depth) {
    const int fd = HoldInFile(reader, held, chain);
    if (fd < 0) return;
    OpenNested(fd, chain, depth);
    ::close(fd);
  }

  // A member that is a disk image (a card image, an HDF): held in a
  // temporary file and scanned as a FILE is, its file systems walked in a
  // child process and its bytes scanned, the images numbered by their
  // offsets in the member.
  void DiskImage(MemberBytes& reader, Held& held, const std::vector<std::string>& chain) {
    const int fd = HoldInFile(reader, held, chain);
    if (fd < 0) return;
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    FileSource source;
    if (source.Open(path) != 0) {
      FileStream bytes(fd);
      Scan(bytes, chain);
      ::close(fd);
      return;
    }
    ChildWalk walk([&path](WalkReceiver& receiver) { WalkImageFile(path, receiver); },
                   MemberPath(chain), WalkSilenceSeconds);
    FileFindQueue files(source, walk);
    FileFinds* outer = run_.options.fileFinds;
    const bool outerKnown = run_.filesKnown;
    run_.options.fileFinds = &files;
    run_.filesKnown = false;
    FileStream bytes(fd);
    Scan(bytes, chain);
    FinishFileFinds(run_, sink_);
    run_.options.fileFinds = outer;
    run_.filesKnown = outerKnown;
    ::close(fd);
  }

  void OpenNested(int fd, const std::vector<std::string>& chain, int depth) {
    ArchiveReader inner;
    if (!inner.Open(fd)) {
      // Neither an archive nor compressed after all: its bytes are scanned.
      FileStream bytes(fd);
      Scan(bytes, chain);
      return;
    }
    if (inner.Kind() == ArchiveKind::Compressed) {
      if (inner.Next()) Member(inner, chain, depth + 1);
      return;
    }
    Members(inner, chain, depth + 1);
  }

  // One message for a member, or an archive, that could not be read on.
  void Failed(const std::vector<std::string>& chain, const std::string& why) {
    const std::string where = chain.empty() ? run_.path : MemberPath(chain);
    sink_.ReadFailed(where + " (" + (why.empty() ? "cannot be read" : why) + ")", 0);
  }

  ExtractionRun& run_;
  ScanSink& sink_;
  ScanBuffer* buffer_;
  std::unique_ptr<ScanBuffer> ownBuffer_;
};

// What a run taking an archive's members mid-scan passes on: everything but
// the progress of the members' bytes, which is not the scanned file's.
class MembersSink : public ScanSink {
 public:
  explicit MembersSink(ScanSink& sink) : sink_(sink) {}
  void SetStatus(StatusField field, const std::string& text) override {
    if (field != FieldProgress) sink_.SetStatus(field, text);
  }
  void Pause(int milliseconds) override { sink_.Pause(milliseconds); }
  bool PollCloseRequest() override { return sink_.PollCloseRequest(); }
  void ShowMessage(const std::string& title, const std::string& text) override {
    sink_.ShowMessage(title, text);
  }
  std::string HoldBack(const FoundImage& image) override { return sink_.HoldBack(image); }
  void ImageBytes(const FoundImage& image, std::span<const std::uint8_t> bytes) override {
    sink_.ImageBytes(image, bytes);
  }
  void ImageFound(const FoundImage& image) override { sink_.ImageFound(image); }
  void Notice(const std::string& text) override { sink_.Notice(text); }
  void ReadFailed(const std::string& path, std::uint64_t sectors) override {
    sink_.ReadFailed(path, sectors);
  }

 private:
  ScanSink& sink_;
};

}  // namespace

int TemporaryFile() {
  const char* dir = std::getenv("TMPDIR");
  const std::string folder = dir != nullptr && *dir != '\0' ? dir : "/tmp";
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  std::string name = folder + "/quillmoor-member-XXXXXX";
  const int named = ::mkstemp(name.data());
  if (named >= 0) ::unlink(name.c_str());
  return named;
}

namespace {

// A run taking members mid-scan: its own scan (buffer, position, progress,
// files) stands still meanwhile, and what the members' scan changes is put
// back afterwards. The members' names go on from the run's own (inside a
// member already, a card image in an archive).
class MembersMidScan {
 public:
  explicit MembersMidScan(ExtractionRun& run)
      : run_(run),
        bufferStart_(run.bufferStart),
        layout_(run.layout),
        fileLength_(run.fileLength),
        unreadable_(run.unreadable),
        bytesScanned_(run.bytesScanned),
        files_(run.options.fileFinds),
        layouts_(run.options.layouts),
        container_(run.container),
        containerRuns_(run.containerRuns),
        compressedFrom_(run.compressedFrom) {
    run.options.fileFinds = nullptr;
    run.compressedFrom = 0;
    run.options.layouts = {Layout::Plain};
    run.layout = Layout::Plain;
  }
  MembersMidScan(const MembersMidScan&) = delete;
  MembersMidScan& operator=(const MembersMidScan&) = delete;
  ~MembersMidScan() {
    run_.container = container_;
    run_.options.fileFinds = files_;
    run_.options.layouts = layouts_;
    run_.bufferStart = bufferStart_;
    run_.layout = layout_;
    run_.fileLength = fileLength_;
    run_.unreadable = unreadable_;
    run_.bytesScanned = bytesScanned_;
    run_.compressedFrom = compressedFrom_;
    run_.containerRuns = containerRuns_;
  }
  // Where the archive's bytes lie in the scanned file, unless it lies inside
  // another archive already, whose runs are the ones that say so.
  void Runs(std::vector<Fragment> runs) {
    if (container_.empty()) run_.containerRuns = std::move(runs);
  }
  // The chain of names that `names` continue.
  std::vector<std::string> Chain(const std::vector<std::string>& names) const {
    std::vector<std::string> chain = container_;
    chain.insert(chain.end(), names.begin(), names.end());
    return chain;
  }

 private:
  ExtractionRun& run_;
  const std::int64_t bufferStart_;
  const Layout layout_;
  const std::optional<std::uint64_t> fileLength_;
  const UnreadableAreas* const unreadable_;
  const std::uint64_t bytesScanned_;
  FileFinds* const files_;
  const std::vector<Layout> layouts_;
  const std::vector<std::string> container_;
  const std::vector<Fragment> containerRuns_;
  const std::int64_t compressedFrom_;
};

}  // namespace

void ScanArchiveInto(ExtractionRun& run, ByteSource& bytes, const std::string& name,
                     const std::vector<Fragment>& runs, ScanSink& sink) {
  ArchiveReader reader;
  if (!reader.Open(bytes)) {
    if (!reader.Error().empty())
      sink.Notice(name + " is not read as an archive (" + reader.Error() + ")");
    return;
  }
  MembersMidScan midScan(run);
  midScan.Runs(runs);
  const std::vector<std::string> chain = midScan.Chain({name});
  MembersSink members(sink);
  MemberScan scan(run, members, nullptr);
  // Each name is one level of archives or disk images: the depth counts
  // them all, so that archives in cards in archives end too.
  const auto depth = static_cast<int>(chain.size());
  if (reader.Kind() == ArchiveKind::Compressed) {
    if (reader.Next()) scan.Member(reader, chain, depth);
  } else {
    scan.Members(reader, chain, depth);
  }
}

void ScanMemberInto(ExtractionRun& run, MemberBytes& member, const std::vector<std::string>& names,
                    const std::vector<Fragment>& runs, ScanSink& sink) {
  MembersMidScan midScan(run);
  midScan.Runs(runs);
  const std::vector<std::string> chain = midScan.Chain(names);
  MembersSink members(sink);
  MemberScan scan(run, members, nullptr);
  scan.Member(member, chain, static_cast<int>(chain.size()));
}

namespace {

// The members of the archive or compressed stream `reader` has open, named
// after `name`, taken in a run of their own over `path`.
void TakeMembers(ArchiveReader& reader, const std::string& path, const std::string& name,
                 std::optional<std::uint64_t> length, ScanSink& sink, ScanBuffer& buffer,
                 const ExtractOptions& options, ExtractionRun& run) {
  run.path = path;
  run.options = options;
  run.options.fileFinds = nullptr;
  // The archive is the FILE, from its first byte; on a stream its length is
  // known only at its end.
  if (length) run.containerRuns = {Fragment{0, 0, *length, false}};
  MemberScan scan(run, sink, &buffer);
  if (reader.Kind() == ArchiveKind::Compressed) {
    // The dump inside, its images at offsets in it: named by the file, whose
    // own bytes do not hold them as they are.
    if (reader.Next()) scan.Member(reader, {name}, 1);
  } else {
    scan.Members(reader, {name}, 1);
  }
}

// A stream's bytes as its InputFile reads them.
class FileStreamBytes : public ByteStream {
 public:
  explicit FileStreamBytes(InputFile& file) : file_(file) {}
  std::int64_t Read(std::uint8_t* into, std::size_t size) override {
    return file_.ReadFully(into, size);
  }

 private:
  InputFile& file_;
};

}  // namespace

std::optional<int> ScanArchiveStream(InputFile& file, const std::string& path, ScanSink& sink,
                                     ScanBuffer& buffer, const ExtractOptions& options) {
  std::array<std::uint8_t, ArchiveSignatureReach> head{};
  const std::int64_t got = file.ReadFully(head.data(), head.size());
  if (got <= 0) return std::nullopt;
  const std::span<const std::uint8_t> first(head.data(), static_cast<std::size_t>(got));
  file.PutBack(first);
  if (!ArchiveSignature(first)) return std::nullopt;
  FileStreamBytes bytes(file);
  ArchiveReader reader;
  if (!reader.Open(bytes)) {
    // What the library took while it looked is read again by the scan.
    file.PutBack(reader.StreamSeen());
    if (!reader.Error().empty()) {
      sink.Notice(path + " is not read as an archive (" + reader.Error() +
                  "): it is scanned as a disk image");
    }
    return std::nullopt;
  }
  ExtractionRun run;
  const std::string name =
      IsStandardInput(path) ? "stdin" : std::filesystem::path(path).filename().string();
  TakeMembers(reader, path, name, std::nullopt, sink, buffer, options, run);
  // What the stream holds after its archive is scanned too, each image at
  // its offset in the stream: from the first byte the library did not take,
  // up to 64 KiB after the archive's end.
  std::uint8_t probe = 0;
  if (!run.cancelled && file.ReadFully(&probe, 1) == 1) {
    file.PutBack(std::span(&probe, 1));
    const std::uint64_t from = file.Position();
    sink.Notice(path + " holds more than its archive: its bytes from offset " +
                std::to_string(from) + " on are scanned as a disk image's");
    run.container.clear();
    run.containerRuns.clear();
    run.compressedFrom = static_cast<std::int64_t>(from);
    ScanInto(run, file, sink, buffer);
  }
  if (run.written > 0) SyncFolder(run.targetDir);
  return run.found;
}

std::optional<int> ScanArchiveFile(const std::string& path, ScanSink& sink, ScanBuffer& buffer,
                                   const ExtractOptions& options) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;  // left for the scan to report
  // A regular file only: a device is a disk, and its size is not its file
  // status's.
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  std::array<std::uint8_t, ArchiveSignatureReach> head{};
  const ssize_t got = ::pread(fd, head.data(), head.size(), 0);
  ArchiveReader reader;
  if (got <= 0 || !ArchiveSignature(std::span(head.data(), static_cast<std::size_t>(got))) ||
      !reader.Open(fd)) {
    if (!reader.Error().empty()) {
      sink.Notice(path + " is not read as an archive (" + reader.Error() +
                  "): it is scanned as a disk image");
    }
    ::close(fd);
    return std::nullopt;
  }
  ExtractionRun run;
  TakeMembers(reader, path, std::filesystem::path(path).filename().string(),
              static_cast<std::uint64_t>(info.st_size), sink, buffer, options, run);
  // A file that holds more than its archive (a disk image that happens to
  // start as one, an archive with a dump after it): what the library never
  // read is scanned as a disk image's bytes, from two blocks before the
  // furthest it read, where the archive ends at the latest. Compressed data
  // found before that furthest byte is the archive's own, read already.
  const auto length = static_cast<std::uint64_t>(info.st_size);
  const std::uint64_t furthest = reader.FurthestRead();
  if (!run.cancelled && furthest < length) {
    const std::uint64_t from =
        furthest - std::min<std::uint64_t>(furthest, 2 * ArchiveReader::ReadBlockSize);
    sink.Notice(path + " holds more than its archive: its bytes from offset " +
                std::to_string(from) + " on are scanned as a disk image's");
    run.container.clear();
    run.containerRuns.clear();
    run.compressedFrom = static_cast<std::int64_t>(furthest);
    run.bytesScanned = from;
    InputFile rest;
    if (rest.Open(path) == 0) {
      rest.SkipTo(from);
      ScanInto(run, rest, sink, buffer);
    }
  }
  if (run.written > 0) SyncFolder(run.targetDir);
  ::close(fd);
  return run.found;
}

}  // namespace quillmoor::sources
