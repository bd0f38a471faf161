#include "layout_scan.h"

#include "candidate_search.h"
#include "held_bytes.h"
#include "image_writer.h"
#include "trd_recogniser.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <vector>

namespace quillmoor {
namespace {

// Every layout is searched in the file's own bytes, with no copy of its
// stream: a disk-type byte of 22 with the identifier 16 four bytes later is
// the same pair in the plain and the swapped stream (a word's bytes trade
// places, and both move alike), and eight file bytes apart in the even and
// odd streams. Only where the pair is there is the candidate's stream put
// together, for the recogniser and for writing.

// Buffer position of the file byte a step starts with: page-aligned, with
// room before it for the bytes an image of a half-rate stream found at the
// step's start can begin in.
constexpr std::size_t Front = 8192;
static_assert(Front >= 2 * DiskInfoOffset + 1);
// File bytes one step tests.
constexpr std::size_t Step = 636 * 1024;
// File bytes read and searched at a time, while they are in the cache.
constexpr std::size_t Piece = 256 * 1024;
// Past a piece's end, the file bytes its last candidate needs: the
// recogniser's reach after the disk-type byte in a half-rate stream.
constexpr std::size_t PieceReach = 2 * (MatchReachAfter + 1);
// Past a step's end, the file bytes the last image found in it can need.
constexpr std::size_t StepReach = 2 * (TrdImageSize - DiskInfoOffset);
// The vector search reads a few bytes beyond the range it is given.
constexpr std::size_t Slack = 64;
static_assert(Front + Step + StepReach + Slack <= ScanBuffer::Size);

// The buffer position that holds the byte at `q` of the layout's stream.
std::size_t BufferIndex(Layout layout, std::int64_t q, std::int64_t start) {
  return static_cast<std::size_t>(FileByteOf(layout, q) - start);
}

// Copies `count` bytes of the layout's stream from position `q`.
void Gather(const HeldBytes& held, Layout layout, std::int64_t q, std::size_t count,
            std::uint8_t* into) {
  const std::uint8_t* bytes = held.data();
  if (layout == Layout::Plain) {
    std::memcpy(into, bytes + BufferIndex(layout, q, held.Start()), count);
    return;
  }
  for (std::size_t i = 0; i < count; ++i) {
    into[i] = bytes[BufferIndex(layout, q + static_cast<std::int64_t>(i), held.Start())];
  }
}

// A position of one stream that the recogniser accepts.
struct Candidate {
  std::int64_t typeByteOffset;  // where the scan meets it in the file
  Layout layout;
  std::int64_t q;  // the disk-type byte's position in the layout's stream

  bool operator<(const Candidate& other) const {
    return typeByteOffset != other.typeByteOffset ? typeByteOffset < other.typeByteOffset
                                                  : layout < other.layout;
  }
};

class LayoutSearch {
 public:
  explicit LayoutSearch(const std::vector<Layout>& layouts) {
    for (const Layout layout : layouts) chosen_[static_cast<std::size_t>(layout)] = true;
  }

  // Adds the accepted positions whose disk-type bytes lie at buffer
  // positions [from, to), in no particular order.
  void Find(const HeldBytes& held, std::size_t from, std::size_t to,
            std::vector<Candidate>& found) {
    const std::uint8_t* bytes = held.data();
    if (Chosen(Layout::Plain) || Chosen(Layout::Swapped)) {
      for (std::size_t r = FindCandidate(bytes, from, to); r < to;
           r = FindCandidate(bytes, r + 1, to)) {
        const std::int64_t offset = held.Start() + static_cast<std::int64_t>(r);
        Try(held, Layout::Plain, offset, found);
        Try(held, Layout::Swapped, offset ^ 1, found);
      }
    }
    if (Chosen(Layout::Even) || Chosen(Layout::Odd)) {
      for (std::size_t r = FindCandidate(bytes, from, to, SpreadIdDistance); r < to;
           r = FindCandidate(bytes, r + 1, to, SpreadIdDistance)) {
        const std::int64_t offset = held.Start() + static_cast<std::int64_t>(r);
        Try(held, offset % 2 == 0 ? Layout::Even : Layout::Odd, offset / 2, found);
      }
    }
  }

 private:
  bool Chosen(Layout layout) const { return chosen_[static_cast<std::size_t>(layout)]; }

  // Puts together the stream bytes the recogniser reads around `q` and adds
  // the candidate when it accepts them.
  void Try(const HeldBytes& held, Layout layout, std::int64_t q, std::vector<Candidate>& found) {
    if (!Chosen(layout)) return;
    Gather(held, layout, q - static_cast<std::int64_t>(DiskInfoOffset), window_.size(),
           window_.data());
    if (MatchTrdAt(window_, DiskInfoOffset)) found.push_back({FileOffsetOf(layout, q), layout, q});
  }

  bool chosen_[std::size(AllLayouts)] = {};
  std::array<std::uint8_t, DiskInfoOffset + MatchReachAfter + 1> window_{};
};

// Tests the positions of one step, a piece of the file at a time, and writes
// what each piece holds in the order the file holds it. Returns the file
// bytes tested, or nothing on a read error.
std::optional<std::size_t> ScanStep(ExtractionRun& run, HeldBytes& held, LayoutSearch& search,
                                    std::vector<Candidate>& found, std::vector<std::uint8_t>& image,
                                    ScanSink& sink) {
  for (std::size_t from = 0; from < Step;) {
    const std::size_t to = std::min(from + Piece, Step);
    if (!held.ReadTo(Front + to + PieceReach)) return std::nullopt;
    const std::size_t end = std::min(to, held.Count());
    found.clear();
    search.Find(held, Front + from, Front + end, found);
    std::sort(found.begin(), found.end());
    for (const Candidate& candidate : found) {
      const std::int64_t first = candidate.q - static_cast<std::int64_t>(DiskInfoOffset);
      const std::int64_t last = first + static_cast<std::int64_t>(TrdImageSize) - 1;
      if (!held.ReadTo(BufferIndex(candidate.layout, last, held.Start()) + 2)) {
        return std::nullopt;
      }
      Gather(held, candidate.layout, first, TrdImageSize, image.data());
      run.layout = candidate.layout;
      run.bufferStart = first;
      WriteFoundImage(run, image, DiskInfoOffset, TrdImageSize, sink);
    }
    if (end < to) return end;  // the file ends in this piece
    from = to;
  }
  return Step;
}

}  // namespace

bool ScanLayouts(InputFile& file, ExtractionRun& run, ScanSink& sink, ScanBuffer& buffer) {
  // An image of a half-rate stream found at a step's start begins up to
  // twice the disk-type byte's offset earlier in the file.
  HeldBytes held(file, std::span(buffer.data(), ScanBuffer::Size), Front, 2 * DiskInfoOffset + 1);
  LayoutSearch search(run.options.layouts);
  std::vector<Candidate> found;
  std::vector<std::uint8_t> image(TrdImageSize);
  for (;;) {
    const std::optional<std::size_t> tested = ScanStep(run, held, search, found, image, sink);
    if (!tested) return false;
    if (FinishChunk(run, file, *tested, sink) || held.Count() <= Step) break;
    held.Slide(Step);
  }
  return true;
}

}  // namespace quillmoor
