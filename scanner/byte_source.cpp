/*
 * Reads a span from a byte source. Bytes past its end become zeros. If one read of the rest fails,
 * it is retried sector by sector, and only the failing sectors are zeroed and recorded.
 */
#include "byte_source.h"

#include <algorithm>

namespace quillmoor {

void ReadOrZeros(ByteSource& source, std::uint64_t offset, std::uint8_t* into, std::size_t size,
                 UnreadableAreas& unreadable) {
  const std::uint64_t length = source.Length();
  const auto held =
      static_cast<std::size_t>(std::min<std::uint64_t>(size, length - std::min(offset, length)));
  std::fill(into + held, into + size, std::uint8_t{0});
  if (source.ReadAt(offset, into, held) == static_cast<std::int64_t>(held)) return;
  const std::uint64_t sector = std::max<std::uint32_t>(source.SectorSize(), 1);
  for (std::size_t done = 0; done < held;) {
    const std::uint64_t at = offset + done;
    // Steps stop at sector boundaries: with 512-byte sectors, offset 1000 takes 24 bytes first.
    const auto step =
        static_cast<std::size_t>(std::min<std::uint64_t>(held - done, sector - at % sector));
    if (source.ReadAt(at, into + done, step) != static_cast<std::int64_t>(step)) {
      std::fill_n(into + done, step, std::uint8_t{0});
      unreadable.Add({at, at + step});
    }
    done += step;
  }
}

}  // namespace quillmoor
