#include "disk_verdict.h"

#include "disk_geometry.h"
#include "trd_catalogue.h"
#include "trd_recogniser.h"
#include "verdict_weighing.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <utility>

namespace quillmoor {
namespace {

// Offsets within the image of the info sector's bytes that no other field
// describes.
constexpr std::size_t InfoSectorOffset = 2'048;  // 0 on every disk TR-DOS formats
constexpr std::size_t ReservedOffset = 2'280;    // two bytes, always 0
constexpr std::size_t ReservedLength = 2;

// Real disks (other tools' work: files moved, boot code on track 0, a
// wrapped free count, one broken entry) reach a weight of at most 3 in the
// test corpus; chance patterns in programs, libraries, compressed data and
// zero runs reach at least DoubtfulWeight, mostly through unreadable
// catalogue entries or a disk with no files whose free space is not that of
// a fresh disk.
// Signs of where the files lie count at most this much together on a disk
// with files: tools that move files break several of them at once.
constexpr int LayoutWeightCap = 2;
// On a disk without files they are all there is, and count this much each.
constexpr int EmptyDiskLayoutWeight = 2;

constexpr int Sectors = DiskGeometry::SectorsPerTrack;
constexpr int FirstFileSector = Sectors;  // track 1, sector 0

std::string Place(int sector) {
  return "track " + std::to_string(sector / Sectors) + " sector " +
         std::to_string(sector % Sectors);
}

// Files one after another from track 1 sector 0, none on track 0; the first
// free sector where the last file ends; the free count what the files leave.
void WeighLayout(const Catalogue& catalogue, const DiskGeometry& geometry, Weighing& weighing) {
  int next = FirstFileSector;
  int used = 0;
  bool inOrder = true;
  bool onTrackZero = false;
  for (const CatalogueEntry& entry : catalogue.entries) {
    const int start = entry.firstTrack * Sectors + entry.firstSector;
    // A first file on track 0 (boot code in its free sectors) is the next
    // sign's business; from there on each file starts where the last ended.
    const bool bootOnTrackZero = &entry == &catalogue.entries.front() && entry.firstTrack == 0;
    if (start != next && !bootOnTrackZero) inOrder = false;
    if (entry.firstTrack == 0) onTrackZero = true;
    next = start + entry.sectors;
    used += entry.sectors;
  }
  const DiskInfo& info = catalogue.info;
  const int firstFree = info.firstFreeTrack * Sectors + info.firstFreeSector;
  const int expectedFree = geometry.FileSectors() - used;

  Weighing layout;
  if (!inOrder) layout.Add(1, "files out of order");
  if (onTrackZero) layout.Add(1, "a file on track 0");
  if (firstFree != next) {
    layout.Add(1, "first free " + Place(firstFree) + ", expected " + Place(next));
  }
  // A count that went below zero is stored as its 16-bit two's complement.
  if (info.freeSectors != static_cast<std::uint16_t>(expectedFree)) {
    layout.Add(1, "free count " + std::to_string(info.freeSectors) + ", expected " +
                      std::to_string(expectedFree));
  }
  const bool empty = catalogue.entries.empty();
  weighing.weight +=
      empty ? EmptyDiskLayoutWeight * layout.weight : std::min(layout.weight, LayoutWeightCap);
  for (std::string& reason : layout.reasons) weighing.reasons.push_back(std::move(reason));
}

// Each of the first fileCount entries names a file: no end marker among them,
// printable names and types, and as many deleted as the info sector says.
void WeighEntries(const Catalogue& catalogue, Weighing& weighing) {
  const int count = static_cast<int>(catalogue.entries.size());
  int endMarkers = 0;
  int unprintable = 0;
  int deleted = 0;
  for (const CatalogueEntry& entry : catalogue.entries) {
    if (entry.EndMarker()) {
      ++endMarkers;
      continue;
    }
    if (entry.Deleted()) ++deleted;
    if (!entry.NameReads()) ++unprintable;
  }
  weighing.AddShare(endMarkers, count, "end marker");
  weighing.AddShare(unprintable, count, "unprintable name");
  if (catalogue.info.deletedCount != deleted) {
    weighing.Add(1, "deleted count " + std::to_string(catalogue.info.deletedCount) + ", expected " +
                        std::to_string(deleted));
  }
}

// The label, the reserved bytes, the password area and the info sector's
// first byte as TR-DOS leaves them.
void WeighInfoBytes(std::span<const std::uint8_t> image, const Catalogue& catalogue,
                    Weighing& weighing) {
  const auto& label = catalogue.info.label;
  if (!std::all_of(label.begin(), label.end(),
                   [](std::uint8_t b) { return b == 0 || PrintableByte(b); })) {
    weighing.Add(1, "unprintable label");
  }
  const auto reserved = image.subspan(ReservedOffset, ReservedLength);
  if (!std::all_of(reserved.begin(), reserved.end(), [](std::uint8_t b) { return b == 0; })) {
    weighing.Add(2, "bytes 2280-2281 not zero");
  }
  const auto password = image.subspan(PasswordOffset, PasswordLength);
  if (!std::all_of(password.begin(), password.end(),
                   [](std::uint8_t b) { return b == 0 || b == ' '; })) {
    weighing.Add(2, "password area not blank");
  }
  if (image[InfoSectorOffset] != 0) weighing.Add(1, "byte 2048 not zero");
}

}  // namespace

const char* VerdictName(Verdict verdict) {
  switch (verdict) {
    case Verdict::Consistent:
      return "consistent";
    case Verdict::Plausible:
      return "plausible";
    case Verdict::Doubtful:
      return "doubtful";
  }
  return "doubtful";
}

DiskVerdict JudgeDisk(std::span<const std::uint8_t> image) {
  if (image.size() < CatalogueBytes) return {Verdict::Doubtful, {"shorter than a catalogue"}};
  return JudgeDisk(image, ReadCatalogue(image));
}

DiskVerdict JudgeDisk(std::span<const std::uint8_t> image, const Catalogue& catalogue) {
  const std::optional<DiskGeometry> geometry = GeometryOfDiskType(catalogue.info.diskType);
  if (!geometry) {
    return {Verdict::Doubtful, {"unknown disk type " + std::to_string(catalogue.info.diskType)}};
  }
  return JudgeDisk(image, catalogue, *geometry);
}

DiskVerdict JudgeDisk(std::span<const std::uint8_t> image, const Catalogue& catalogue,
                      const DiskGeometry& geometry) {
  Weighing weighing;
  WeighLayout(catalogue, geometry, weighing);
  WeighEntries(catalogue, weighing);
  WeighInfoBytes(image, catalogue, weighing);

  return std::move(weighing).Result();
}

}  // namespace quillmoor
