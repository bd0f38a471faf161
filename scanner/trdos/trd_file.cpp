#include "trd_file.h"

#include "disk_geometry.h"

#include <algorithm>

namespace quillmoor {
namespace {

constexpr std::uint8_t AutostartMark0 = 0x80;
constexpr std::uint8_t AutostartMark1 = 0xAA;
constexpr std::size_t AutostartBytes = 4;  // the mark and the line number

// The bytes of `image` from `offset` on, at most `count` of them: empty when
// `offset` lies past its end.
std::span<const std::uint8_t> Within(std::span<const std::uint8_t> image, std::size_t offset,
                                     std::size_t count) {
  if (offset >= image.size()) return {};
  return image.subspan(offset, std::min(count, image.size() - offset));
}

}  // namespace

TrdFile ReadTrdFile(std::span<const std::uint8_t> image, const CatalogueEntry& entry) {
  const std::size_t firstSector =
      std::size_t{entry.firstTrack} * DiskGeometry::SectorsPerTrack + entry.firstSector;
  const std::size_t sectorBytes = std::size_t{entry.sectors} * DiskGeometry::SectorSize;
  TrdFile file;
  file.sectors = Within(image, firstSector * DiskGeometry::SectorSize, sectorBytes);
  // A BASIC file's start field is its length with the variables; the
  // length field counts the program only.
  const std::size_t length = entry.type == BasicFileType ? entry.start : entry.length;
  const std::size_t wanted = std::min(length, sectorBytes);
  file.data = file.sectors.first(std::min(wanted, file.sectors.size()));
  file.cutShort = file.sectors.size() < sectorBytes;
  return file;
}

BasicFile ReadBasicFile(const TrdFile& file, const CatalogueEntry& entry) {
  BasicFile basic;
  const std::size_t programLength = std::min<std::size_t>(entry.length, file.data.size());
  basic.program = file.data.first(programLength);
  basic.variables = file.data.subspan(programLength);
  // The mark stands right after the program and its variables, as long as
  // the file's sectors have room for it.
  const std::size_t total = entry.start;
  if (total + AutostartBytes <= file.sectors.size()) {
    const std::uint8_t* mark = file.sectors.data() + total;
    const auto line = static_cast<std::uint16_t>(mark[2] | mark[3] << 8);
    if (mark[0] == AutostartMark0 && mark[1] == AutostartMark1 && line <= LastBasicLine) {
      basic.autostartLine = line;
    }
  }
  return basic;
}

}  // namespace quillmoor
