#include "extract_images.h"

#include "candidate_search.h"
#include "compressed_header.h"
#include "compressed_members.h"
#include "held_bytes.h"
#include "image_writer.h"
#include "input_file.h"
#include "layout_scan.h"
#include "output_file.h"
#include "scl_archive.h"
#include "trd_long_disk.h"
#include "trd_recogniser.h"
#include "unreadable_areas.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace quillmoor {
namespace {

constexpr std::size_t Third = ScanBuffer::ThirdSize;
constexpr std::size_t TestedFrom = Third;  // B: one chunk's positions
constexpr int PauseMilliseconds = 1;
// How much of the file is read at a time: small enough for the processor's
// cache, large enough that the calls cost little.
constexpr std::size_t ReadPiece = 256 * 1024;

// Bytes before the tested range that an image found there can start in.
constexpr std::size_t Lookback = DiskInfoOffset;
static_assert(TestedFrom + Third - 1 - Lookback + TrdImageSize <= ScanBuffer::Size,
              "an image found in B must end inside the buffer");
static_assert(TestedFrom + Third + MatchReachAfter <= ScanBuffer::Size);
static_assert(TestedFrom + Third - 1 - Lookback + LongDiskMostTracks * CylinderSize <=
                  ScanBuffer::Size,
              "a longer disk found in B must end inside the buffer too");
// Archives are tested at the first bytes of the disks tested in the same
// piece, Lookback positions before their disk-type bytes, so that both come
// in the order of their first bytes; their headers are then read already.
static_assert(SclMatchReach < Lookback + MatchReachAfter);

std::string ProgressText(const ExtractionRun& run) {
  // A stream's length is known only at its end: the field shows how much has
  // been read instead of a percentage it cannot know.
  if (!run.fileLength) return std::to_string(run.bytesScanned >> 20) + " MiB";
  // Exact integer arithmetic: the last chunk always reads 100%, and an empty
  // file divides by nothing.
  const std::uint64_t length = *run.fileLength;
  const std::uint64_t percent =
      length == 0 ? 100 : std::min<std::uint64_t>(100, run.bytesScanned * 100 / length);
  return std::to_string(percent) + "%";
}

// The next candidate position in [from, to) for the disks the run looks for.
std::size_t NextCandidate(const ExtractOptions& options, const std::uint8_t* bytes,
                          std::size_t from, std::size_t to) {
  if (options.geometry == GeometryChoice::Any) return FindAnyTypeCandidate(bytes, from, to);
  return FindCandidate(bytes, from, to);
}

bool Recognises(const ExtractOptions& options, std::span<const std::uint8_t> bytes, std::size_t p) {
  const bool usual = options.geometry == GeometryChoice::Any ? MatchAnyTrdAt(bytes, p).has_value()
                                                             : MatchTrdAt(bytes, p);
  return usual || (options.longDisks && MatchLongTrdAt(bytes, p).has_value());
}

// The archives of one chunk of the plain scan, found with the vector search
// and taken in the order of their first bytes among the disks. Archives are
// looked for in the file's bytes as they are, not in the other layouts: an
// SCL archive is a file, kept and copied as files are, which no interface
// spreads over every other byte.
class ArchiveSearch {
 public:
  // With `noted`, the headers from TestedFrom on are found by the disk
  // search's own pass (FindDiskOrHeader) and handed over with Note; the
  // bytes before it, which the last chunk left, are searched here.
  ArchiveSearch(ExtractionRun& run, InputFile& file, HeldBytes& held,
                std::span<const std::uint8_t> bytes, bool noted)
      : run_(run),
        file_(file),
        held_(held),
        bytes_(bytes),
        searchedTo_(noted ? TestedFrom : bytes.size()) {}

  // A header the disk search's pass found at `q`, in the order it found them.
  void Note(std::size_t q) { noted_.push_back(q); }

  // Takes every archive whose first byte lies at a buffer position before
  // `before` and that has not been taken. False on a read error.
  bool TakeBefore(std::size_t before, ScanSink& sink) {
    const bool compressed = run_.options.compressedMembers != nullptr;
    if ((!run_.options.findScl && !compressed) || before <= next_) return true;
    // One pass for every header the run looks for, when it looks for more
    // than SCL archives.
    const auto next = compressed ? FindHeaderCandidate : FindSclCandidate;
    const std::size_t searched = std::min(before, searchedTo_);
    for (std::size_t q = next(bytes_.data(), next_, searched); q < searched;
         q = next(bytes_.data(), q + 1, searched)) {
      if (!Take(q, sink)) return false;
    }
    for (; nextNoted_ < noted_.size() && noted_[nextNoted_] < before; ++nextNoted_) {
      if (!Take(noted_[nextNoted_], sink)) return false;
    }
    next_ = before;
    return true;
  }

 private:
  bool Take(std::size_t q, ScanSink& sink) {
    return bytes_[q] == 'S' ? !run_.options.findScl || TakeAt(q, sink) : TakeCompressedAt(q, sink);
  }

  // How much of the compressed data is shown to CompressedMembers::Promising:
  // enough for the first few KiB unpacked.
  static constexpr std::size_t PromiseReach = 64 * 1024;

  bool TakeCompressedAt(std::size_t q, ScanSink& sink) {
    const std::int64_t offset = held_.Start() + static_cast<std::int64_t>(q);
    if (offset < run_.compressedFrom) return true;
    if (!held_.ReadTo(std::min(bytes_.size(), q + PromiseReach))) return false;
    // Only the file's bytes, from the header on.
    const auto fileBytes = [this, q] { return bytes_.subspan(q, HeldEnd() - q); };
    const std::optional<CompressedHeader> header = MatchCompressedAt(fileBytes(), 0);
    if (!header || !run_.options.compressedMembers->Promising(*header, fileBytes())) return true;
    // A stream's data is taken from what the buffer holds: as much as it can.
    if (!file_.Length() && !held_.ReadTo(bytes_.size())) return false;
    WriteFoundCompressed(run_, offset, *header, file_, fileBytes(), sink);
    return true;
  }

  // The end of the file's bytes in the buffer.
  std::size_t HeldEnd() const { return std::min(bytes_.size(), TestedFrom + held_.Count()); }

  bool TakeAt(std::size_t q, ScanSink& sink) {
    // Only the file's bytes: headers that the file's end cuts off make no archive.
    const std::optional<SclArchive> archive =
        MatchSclAt(bytes_.first(TestedFrom + held_.Count()), q);
    if (!archive) return true;
    const std::int64_t offset = held_.Start() + static_cast<std::int64_t>(q);
    const std::size_t wanted = archive->Length() + SclSumSize;
    if (q + wanted <= bytes_.size()) {
      if (!held_.ReadTo(q + wanted)) return false;
      const std::size_t stored = std::min(wanted, TestedFrom + held_.Count() - q);
      WriteFoundArchive(run_, offset, *archive, bytes_.subspan(q, stored), sink);
      return true;
    }
    // Larger than a disk and found late in the chunk: the rest is read from
    // the file out of turn, which a stream cannot do.
    if (!held_.ReadTo(bytes_.size())) return false;
    const std::size_t inBuffer = std::min(bytes_.size(), TestedFrom + held_.Count()) - q;
    std::vector<std::uint8_t> longArchive(
        bytes_.begin() + static_cast<std::ptrdiff_t>(q),
        bytes_.begin() + static_cast<std::ptrdiff_t>(q + inBuffer));
    std::string notWritten;
    if (inBuffer == bytes_.size() - q) {
      longArchive.resize(wanted);
      const std::int64_t got = file_.ReadAt(static_cast<std::uint64_t>(offset) + inBuffer,
                                            longArchive.data() + inBuffer, wanted - inBuffer);
      if (got < 0) {
        longArchive.resize(inBuffer);
        notWritten = "too long to read from a stream";
      } else {
        longArchive.resize(inBuffer + static_cast<std::size_t>(got));
      }
    }
    WriteFoundArchive(run_, offset, *archive, longArchive, sink, notWritten);
    return true;
  }

  ExtractionRun& run_;
  InputFile& file_;
  HeldBytes& held_;
  std::span<const std::uint8_t> bytes_;
  std::size_t next_ = TestedFrom - Lookback;  // the first position not tested yet
  std::size_t searchedTo_;                    // searched here below it, noted from it on
  std::vector<std::size_t> noted_;
  std::size_t nextNoted_ = 0;  // the first noted not taken yet
};

// Tests every position of B that stands for a byte of the file, a piece at a
// time, each piece straight after it is read while its bytes are still in the
// processor's cache: reading all of B and C first and searching afterwards
// takes half as long again. An image found is read in whole before it is
// written. Returns the positions tested, or nothing on a read error.
std::optional<std::size_t> ScanChunk(ExtractionRun& run, InputFile& file, ScanBuffer& buffer,
                                     HeldBytes& held, ScanSink& sink) {
  const std::span<const std::uint8_t> bytes = buffer.bytes();
  // A run that looks for 80-track disks and every header finds both in one
  // pass over each piece: a third less time than two.
  const bool onePass =
      run.options.compressedMembers != nullptr && run.options.geometry != GeometryChoice::Any;
  const auto next = [&run, onePass](const std::uint8_t* at, std::size_t from, std::size_t to) {
    return onePass ? FindDiskOrHeader(at, from, to) : NextCandidate(run.options, at, from, to);
  };
  ArchiveSearch archives(run, file, held, bytes, onePass);
  for (std::size_t from = TestedFrom; from < TestedFrom + Third;) {
    const std::size_t to = std::min(from + ReadPiece, TestedFrom + Third);
    if (!held.ReadTo(to + MatchReachAfter)) return std::nullopt;
    const std::size_t end = std::min(to, TestedFrom + held.Count());
    for (std::size_t p = next(bytes.data(), from, end); p < end;
         p = next(bytes.data(), p + 1, end)) {
      if (onePass && bytes[p] != DiskType80Track2Side) {
        archives.Note(p);
        continue;
      }
      if (!Recognises(run.options, bytes, p)) continue;
      if (!archives.TakeBefore(p - Lookback, sink)) return std::nullopt;
      const std::size_t size = FoundImageSize(run, bytes, p);
      if (!held.ReadTo(p - Lookback + size)) return std::nullopt;
      WriteFoundImage(run, bytes, p, size, sink);
    }
    // Where the file ends in this piece, its last Lookback bytes too.
    const bool fileEnds = TestedFrom + held.Count() <= to;
    if (!archives.TakeBefore(fileEnds ? end : end - Lookback, sink)) return std::nullopt;
    if (end < to) return end - TestedFrom;  // the file ends inside this piece
    from = to;
  }
  return Third;
}

// The scan of the file as it is, the one the window makes. False when a read
// error ended it.
bool ScanPlain(InputFile& file, ExtractionRun& run, ScanSink& sink, ScanBuffer& buffer) {
  // B is where the file's bytes come in; an image found at its start can
  // begin in the last bytes of A.
  HeldBytes held(file, std::span(buffer.data(), ScanBuffer::Size), TestedFrom, Lookback);
  run.bufferStart = held.Start();
  for (;;) {
    const std::optional<std::size_t> tested = ScanChunk(run, file, buffer, held, sink);
    if (!tested) return false;
    // The scan of B has read at least one byte beyond it whenever there is one.
    if (FinishChunk(run, file, *tested, sink) || held.Count() <= Third) break;
    held.Slide(Third);
    run.bufferStart = held.Start();
  }
  return true;
}

}  // namespace

bool FinishChunk(ExtractionRun& run, InputFile& file, std::size_t tested, ScanSink& sink) {
  file.Unreadable().ReportBefore(file.Position(), sink);
  run.bytesScanned += tested;
  sink.Pause(PauseMilliseconds);
  sink.SetStatus(FieldProgress, ProgressText(run));
  sink.ChunkScanned(run.bytesScanned, run.fileLength);
  run.cancelled = sink.PollCloseRequest();
  return run.cancelled;
}

namespace {

// The file's bytes scanned in every layout the run asks for: the plain scan
// alone when that is all. False when a read error ended it.
bool ScanFile(InputFile& file, ExtractionRun& run, ScanSink& sink, ScanBuffer& buffer) {
  return run.options.layouts == std::vector<Layout>{Layout::Plain}
             ? ScanPlain(file, run, sink, buffer)
             : ScanLayouts(file, run, sink, buffer);
}

int ScanOpenFile(InputFile& file, const std::string& path, ScanSink& sink, ScanBuffer& buffer,
                 const ExtractOptions& options) {
  ExtractionRun run;
  run.path = path;
  run.fileLength = file.Length();
  run.options = options;
  for (const ByteRange& range : options.knownUnreadable) file.Unreadable().Add(range);
  run.unreadable = &file.Unreadable();
  run.sectorSize = file.SectorSize();
  // False when a read error that is not the medium's (a folder, say) ended
  // the scan: nothing more can be read, and nothing of what was not read is
  // known to be damaged.
  const bool readToTheEnd = ScanFile(file, run, sink, buffer);
  // Images found as files after the last hit of the scan. They are read
  // through their file system, so a scan that a read error ended still gets
  // them; one that was asked to stop does not.
  FinishFileFinds(run, sink);
  // Once, after the scan: the window shows one box for the whole file.
  file.Unreadable().Finish(file.Position(), sink);
  const std::uint64_t sectors = SectorsTouched(file.Unreadable().Areas(), file.SectorSize());
  if (!readToTheEnd || sectors > 0) sink.ReadFailed(path, sectors);
  // The names written stay once the run is over, whatever happens next.
  if (run.written > 0) SyncFolder(run.targetDir);
  return run.found;
}

}  // namespace

bool ScanInto(ExtractionRun& run, InputFile& file, ScanSink& sink, ScanBuffer& buffer) {
  run.fileLength = file.Length();
  run.unreadable = &file.Unreadable();
  const bool readToTheEnd = ScanFile(file, run, sink, buffer);
  run.unreadable = nullptr;
  return readToTheEnd;
}

bool ScanStreamInto(ExtractionRun& run, ByteStream& stream, ScanSink& sink, ScanBuffer& buffer) {
  InputFile file;
  file.Open(stream);
  return ScanInto(run, file, sink, buffer);
}

int ExtractImages(const std::string& path, ScanSink& sink, ScanBuffer& buffer,
                  const ExtractOptions& options) {
  InputFile file;
  if (const int error = file.Open(path); error != 0) {
    sink.OpenFailed(path, error);
    return 0;
  }
  return ScanOpenFile(file, path, sink, buffer, options);
}

int ExtractImages(InputFile& file, const std::string& path, ScanSink& sink, ScanBuffer& buffer,
                  const ExtractOptions& options) {
  return ScanOpenFile(file, path, sink, buffer, options);
}

int ExtractImages(ByteSource& source, const std::string& path, ScanSink& sink, ScanBuffer& buffer,
                  const ExtractOptions& options) {
  InputFile file;
  file.Open(source);
  return ScanOpenFile(file, path, sink, buffer, options);
}

}  // namespace quillmoor
