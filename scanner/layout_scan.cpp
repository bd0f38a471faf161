#include "layout_scan.h"

#include "candidate_search.h"
#include "image_writer.h"
#include "trd_recogniser.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <vector>

namespace quillmoor {
namespace {

// File bytes one step tests: a whole chunk of each half-rate stream.
constexpr std::size_t Step = 2 * TrdImageSize;
// File bytes read and searched at a time, while they are in the cache.
constexpr std::size_t Piece = 256 * 1024;
// Buffer position of the first byte a step tests: page-aligned, with room for
// the bytes an image found there can start in.
constexpr std::size_t Front = 4096;
static_assert(Front >= DiskInfoOffset);
// Past a piece's end, the file bytes its last candidate of a half-rate stream
// needs: the recogniser's reach after the disk-type byte, and one pair more.
constexpr std::size_t PieceReach = 2 * (MatchReachAfter + 1);
// Past a step's end, the file bytes the last image a half-rate stream can
// find in it needs.
constexpr std::size_t StepReach = 2 * (TrdImageSize - DiskInfoOffset + 1);
// The vector search reads a few bytes beyond the range it is given.
constexpr std::size_t Slack = 64;

struct AlignedBytes {
  explicit AlignedBytes(std::size_t length)
      : bytes(new (std::align_val_t{4096}) std::uint8_t[length]()), size(length) {}
  struct Free {
    void operator()(std::uint8_t* p) const { ::operator delete[](p, std::align_val_t{4096}); }
  };
  std::unique_ptr<std::uint8_t[], Free> bytes;
  std::size_t size;
};

// One layout's byte stream in a buffer of its own:
//   [Front - DiskInfoOffset, Front)  stream bytes before the tested ones
//   [Front, Front + step)            the positions one step tests
//   after them                       bytes taken ahead for images found
struct Stream {
  Stream(Layout streamLayout, std::size_t capacity)
      : layout(streamLayout), ratio(FileBytesPerStreamByte(streamLayout)), buffer(capacity) {}

  std::span<const std::uint8_t> bytes() const { return {buffer.bytes.get(), buffer.size}; }
  std::uint8_t* data() { return buffer.bytes.get(); }

  Layout layout;
  std::size_t ratio;  // file bytes per stream byte
  AlignedBytes buffer;
  std::int64_t start = -static_cast<std::int64_t>(Front);  // stream position of byte 0
};

// The file's bytes from a step's start, read once, and every chosen layout's
// stream made from them as they come in. The plain stream is the file buffer
// itself.
class HeldStreams {
 public:
  HeldStreams(InputFile& file, const std::vector<Layout>& layouts)
      : file_(file), raw_(Layout::Plain, Front + Step + StepReach + Slack) {
    for (const Layout layout : layouts) {
      if (layout == Layout::Plain) {
        plain_ = true;
      } else {
        derived_.push_back(std::make_unique<Stream>(
            layout, Front + (Step + StepReach) / FileBytesPerStreamByte(layout) + Slack));
      }
    }
  }

  // Makes the file bytes up to `end` (from the step's start, exclusive) held,
  // or zero where the file ends, and every stream hold what they give.
  // False on a read error.
  bool ReadTo(std::size_t end) {
    if (ended_ || end <= count_) return true;
    const std::size_t wanted = end - count_;
    const std::int64_t got = file_.ReadFully(raw_.data() + Front + count_, wanted);
    if (got < 0) return false;
    count_ += static_cast<std::size_t>(got);
    if (static_cast<std::size_t>(got) < wanted) {
      ended_ = true;
      std::memset(raw_.data() + Front + count_, 0, raw_.buffer.size - Front - count_);
    }
    // Whole pairs only; past the file's end, its last pair is completed with
    // the zero that follows it.
    const std::size_t pairs = ended_ ? (count_ + 1) / 2 * 2 : count_ / 2 * 2;
    for (auto& stream : derived_) {
      TakeLayoutBytes(stream->layout, raw_.data() + Front + taken_, pairs - taken_,
                      stream->data() + Front + taken_ / stream->ratio);
      if (ended_) ClearAfter(*stream, pairs / stream->ratio);
    }
    taken_ = pairs;
    return true;
  }

  // File bytes held from the step's start.
  std::size_t Count() const { return count_; }

  Stream& Raw() { return raw_; }
  bool Plain() const { return plain_; }
  std::vector<std::unique_ptr<Stream>>& Derived() { return derived_; }

  // Moves every buffer one step along, keeping what was read beyond the step
  // and the bytes just before it.
  void Slide() {
    SlideStream(raw_, count_);
    for (auto& stream : derived_) SlideStream(*stream, taken_);
    count_ -= Step;
    taken_ -= Step;
  }

 private:
  void SlideStream(Stream& stream, std::size_t fileBytesHeld) {
    const std::size_t step = Step / stream.ratio;
    const std::size_t held = fileBytesHeld / stream.ratio;
    std::memmove(stream.data() + Front - DiskInfoOffset,
                 stream.data() + Front + step - DiskInfoOffset, DiskInfoOffset + held - step);
    stream.start += static_cast<std::int64_t>(step);
    if (ended_) ClearAfter(stream, held - step);
  }

  static void ClearAfter(Stream& stream, std::size_t held) {
    std::memset(stream.data() + Front + held, 0, stream.buffer.size - Front - held);
  }

  InputFile& file_;
  Stream raw_;
  bool plain_ = false;
  std::vector<std::unique_ptr<Stream>> derived_;
  std::size_t count_ = 0;  // file bytes held from the step's start
  std::size_t taken_ = 0;  // of them, those the derived streams hold
  bool ended_ = false;
};

// An accepted position of one stream, with what orders it among the others.
struct Candidate {
  std::int64_t typeByteOffset;  // in the file
  std::size_t layoutRank;       // in AllLayouts
  Stream* stream;
  std::size_t p;  // in the stream's buffer

  bool operator<(const Candidate& other) const {
    return typeByteOffset != other.typeByteOffset ? typeByteOffset < other.typeByteOffset
                                                  : layoutRank < other.layoutRank;
  }
};

// Adds the positions of `stream` in [from, to) (buffer positions) that the
// recogniser accepts.
void FindIn(Stream& stream, std::size_t from, std::size_t to, std::vector<Candidate>& found) {
  const std::uint8_t* bytes = stream.data();
  for (std::size_t p = FindCandidate(bytes, from, to); p < to;
       p = FindCandidate(bytes, p + 1, to)) {
    if (!MatchTrdAt(stream.bytes(), p)) continue;
    const std::int64_t position = stream.start + static_cast<std::int64_t>(p);
    found.push_back({FileOffsetOf(stream.layout, position), static_cast<std::size_t>(stream.layout),
                     &stream, p});
  }
}

// Tests the positions of one step in every stream, a piece of the file at a
// time, and writes what each piece holds in file order. Returns the file
// bytes tested, or nothing on a read error.
std::optional<std::size_t> ScanStep(ExtractionRun& run, HeldStreams& held, ScanSink& sink,
                                    std::vector<Candidate>& found) {
  for (std::size_t from = 0; from < Step;) {
    const std::size_t to = std::min(from + Piece, Step);
    if (!held.ReadTo(to + PieceReach)) return std::nullopt;
    const std::size_t count = held.Count();
    found.clear();
    if (held.Plain()) FindIn(held.Raw(), Front + from, Front + std::min(to, count), found);
    for (auto& stream : held.Derived()) {
      const std::size_t ratio = stream->ratio;
      const std::size_t end =
          std::min<std::size_t>(to / ratio, StreamLength(stream->layout, count));
      FindIn(*stream, Front + from / ratio, Front + std::max(from / ratio, end), found);
    }
    std::sort(found.begin(), found.end());
    for (const Candidate& candidate : found) {
      // The file bytes up to the image's end, in whole pairs.
      const std::size_t imageEnd = candidate.p - DiskInfoOffset + TrdImageSize - Front;
      if (!held.ReadTo((imageEnd * candidate.stream->ratio + 1) / 2 * 2)) return std::nullopt;
      run.layout = candidate.stream->layout;
      run.bufferStart = candidate.stream->start;
      WriteFoundImage(run, candidate.stream->bytes(), candidate.p, sink);
    }
    if (count < to) return count;  // the file ends in this piece
    from = to;
  }
  return Step;
}

}  // namespace

int ScanLayouts(InputFile& file, ExtractionRun& run, ScanSink& sink) {
  HeldStreams held(file, run.options.layouts);
  std::vector<Candidate> found;
  for (;;) {
    const std::optional<std::size_t> tested = ScanStep(run, held, sink, found);
    if (!tested) {
      sink.ShowMessage("Error!", "Cant read file: " + run.path);
      break;
    }
    if (FinishChunk(run, *tested, sink) || held.Count() <= Step) break;
    held.Slide();
  }
  return run.found;
}

}  // namespace quillmoor
