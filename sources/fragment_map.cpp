/*
 * Translates fragment lists from an image nested inside the scanned file into fragments of the
 * scanned file itself, and reads a file's bytes through such a list. Map walks each inner fragment
 * across the holding file's pieces, which must be in file order. It splits the fragment where a
 * piece ends and marks gaps as sparse. JoinAdjacent then merges the splits back together. Window
 * builds a sub-image's map by mapping one fragment. ReadFragments zero-fills, clips with
 * FragmentsOf and reads; FileBytes::ReadAt turns any unreadable sector into a failed read.
 */
#include "fragment_map.h"

#include <algorithm>

namespace quillmoor::sources {

FragmentMap FragmentMap::Window(std::uint64_t offset, std::uint64_t length) const {
  // One fragment at file offset 0 covering this image's bytes [offset, offset + length) becomes
  // the new image's pieces; on the identity map, Window(512, 1024) gives the single piece {0, 512,
  // 1024}.
  return FragmentMap(Map({Fragment{0, offset, length, false}}));
}

std::vector<Fragment> FragmentMap::Map(const std::vector<Fragment>& inner) const {
  if (identity_) return inner;
  std::vector<Fragment> mapped;
  for (const Fragment& part : inner) {
    if (part.sparse) {
      mapped.push_back(part);
      continue;
    }
    std::uint64_t at = part.imageOffset;  // in this image
    const std::uint64_t end = part.imageOffset + part.length;
    // The first piece that can hold `at`: the last one starting at or before it.
    auto piece = std::upper_bound(
        pieces_.begin(), pieces_.end(), at,
        [](std::uint64_t offset, const Fragment& p) { return offset < p.fileOffset; });
    // upper_bound finds the first piece starting after `at`; when `at` precedes every piece,
    // `piece` stays at the start and the hole branch below handles the gap.
    if (piece != pieces_.begin()) --piece;
    while (at < end) {
      const std::uint64_t fileOffset = part.fileOffset + (at - part.imageOffset);
      if (piece == pieces_.end() || at < piece->fileOffset) {
        // A hole in the holding file, or past its end: zeros.
        const std::uint64_t holeEnd =
            piece == pieces_.end() ? end : std::min(end, piece->fileOffset);
        mapped.push_back({fileOffset, 0, holeEnd - at, true});
        at = holeEnd;
        continue;
      }
      const std::uint64_t pieceEnd = piece->fileOffset + piece->length;
      // Past this piece's end: step to the next one. With pieces at file offsets 0 (100 bytes) and
      // 200, `at` = 150 moves on to the piece at 200, and the next pass emits a 50-byte sparse
      // hole.
      if (at >= pieceEnd) {
        ++piece;
        continue;
      }
      const std::uint64_t stop = std::min(end, pieceEnd);
      mapped.push_back({fileOffset,
                        piece->sparse ? 0 : piece->imageOffset + (at - piece->fileOffset),
                        stop - at, piece->sparse});
      at = stop;
    }
  }
  JoinAdjacent(mapped);
  return mapped;
}

void JoinAdjacent(std::vector<Fragment>& fragments) {
  std::vector<Fragment> joined;
  for (const Fragment& f : fragments) {
    // Empty fragments are dropped so they never block a join.
    if (f.length == 0) continue;
    if (!joined.empty()) {
      Fragment& last = joined.back();
      const bool continuesFile = last.fileOffset + last.length == f.fileOffset;
      const bool continuesImage =
          last.sparse ? f.sparse : (!f.sparse && last.imageOffset + last.length == f.imageOffset);
      if (continuesFile && continuesImage) {
        last.length += f.length;
        continue;
      }
    }
    joined.push_back(f);
  }
  fragments = std::move(joined);
}

std::vector<Fragment> FragmentsOf(const std::vector<Fragment>& fragments, std::uint64_t from,
                                  std::uint64_t size) {
  std::vector<Fragment> kept;
  for (Fragment f : fragments) {
    const std::uint64_t start = std::max(from, f.fileOffset);
    const std::uint64_t end = std::min(from + size, f.fileOffset + f.length);
    if (start >= end) continue;
    // For example, {file 100, image 5000, length 200} clipped to from 150, size 20 gives {file
    // 150, image 5050, length 20}.
    if (!f.sparse) f.imageOffset += start - f.fileOffset;
    f.fileOffset = start;
    f.length = end - start;
    kept.push_back(f);
  }
  return kept;
}

void ReadFragments(ByteSource& image, const std::vector<Fragment>& fragments, std::uint64_t from,
                   std::uint8_t* into, std::size_t size, UnreadableAreas& unreadable) {
  // Zeroing first is what makes sparse stretches and bytes past the fragments read as zeros.
  std::fill_n(into, size, std::uint8_t{0});
  for (const Fragment& f : FragmentsOf(fragments, from, size)) {
    if (f.sparse) continue;
    ReadOrZeros(image, f.imageOffset, into + (f.fileOffset - from),
                static_cast<std::size_t>(f.length), unreadable);
  }
}

std::int64_t FileBytes::ReadAt(std::uint64_t offset, std::uint8_t* into, std::size_t size) {
  if (offset >= length_) return 0;
  // For example, a length of 1000 and offset 900 cut a 512-byte request to 100 bytes.
  size = static_cast<std::size_t>(std::min<std::uint64_t>(size, length_ - offset));
  UnreadableAreas unreadable;
  ReadFragments(image_, fragments_, offset, into, size, unreadable);
  // The whole read fails if any sector was unreadable, though the readable bytes were still
  // filled.
  return unreadable.Areas().empty() ? static_cast<std::int64_t>(size) : -1;
}

}  // namespace quillmoor::sources
