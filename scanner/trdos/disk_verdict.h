#pragma once

#include "disk_geometry.h"
#include "trd_catalogue.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quillmoor {

// How far a recognised image looks like a real disk rather than a chance
// pattern in other data.
enum class Verdict {
  Consistent,  // every sign of a TR-DOS disk agrees
  Plausible,   // some signs disagree, as they do on real disks other tools wrote
  Doubtful,    // too many disagree: most likely not a disk at all
};

// "consistent", "plausible" or "doubtful".
const char* VerdictName(Verdict verdict);

struct DiskVerdict {
  Verdict verdict = Verdict::Consistent;
  // One short text for each sign that disagrees, in a fixed order, e.g.
  // "files out of order" or "free count 2100, expected 2400"; empty when the
  // disk is consistent.
  std::vector<std::string> reasons;
};

// Weighs the signs a TR-DOS disk shows in its catalogue and disk-information
// sector: files one after another from track 1, the first free sector where
// the last file ends, the free and deleted counts, end markers and printable
// bytes where names are, and the info sector's reserved bytes. Real disks
// break some of these, so no single sign makes an image doubtful.
// `image` is the image's bytes, as many as its disk type makes it hold; bytes
// beyond CatalogueBytes are not read. Reads only.
DiskVerdict JudgeDisk(std::span<const std::uint8_t> image);
// The same for an image whose catalogue has been read already.
DiskVerdict JudgeDisk(std::span<const std::uint8_t> image, const Catalogue& catalogue);
// The same with the disk's shape given rather than taken from its disk type:
// for a disk formatted with more tracks than its type says (LongDisk), whose
// free count follows the tracks it has. Files and the first free sector may
// lie on any logical track.
DiskVerdict JudgeDisk(std::span<const std::uint8_t> image, const Catalogue& catalogue,
                      const DiskGeometry& geometry);

}  // namespace quillmoor
