/*
 * Reads what a disk card shows from the disk's bytes: each live catalogue entry is read as a
 * TR-DOS file, screen files are decoded and encoded as PNG, and BASIC files are listed. Each
 * picture or listing keeps its entry's position in image.files, which the card uses to title it
 * through EntryTitle.
 */
#include "disk_contents.h"

#include "catalogue_format.h"
#include "png_image.h"
#include "spectrum_screen.h"
#include "trd_file.h"

namespace quillmoor::cli {

DiskContents ReadDiskContents(const FoundImage& image, std::span<const std::uint8_t> bytes) {
  DiskContents contents;
  for (std::size_t i = 0; i < image.files.size(); ++i) {
    const CatalogueEntry& entry = image.files[i];
    // Deleted entries and the end marker are skipped, but `i` still counts them, so the kept
    // indices remain positions in the full catalogue.
    if (entry.Deleted() || entry.EndMarker()) continue;
    const TrdFile file = ReadTrdFile(bytes, entry);
    if (IsScreenFile(entry)) {
      const std::optional<RgbImage> screen = DecodeScreen(file.data);
      // A screen that fails to decode, or whose PNG cannot be made, is dropped without a note, and
      // the loop goes on.
      if (!screen) continue;
      if (auto png = EncodePng(screen->width, screen->height, screen->rgb)) {
        contents.screens.push_back({i, std::move(*png)});
      }
    } else if (entry.type == BasicFileType) {
      const BasicFile basic = ReadBasicFile(file, entry);
      contents.programs.push_back({i,
                                   ListBasic(basic.program, ListedBasicLines, basic.autostartLine),
                                   basic.autostartLine});
    }
  }
  return contents;
}

std::string EntryTitle(const CatalogueEntry& entry) {
  // Trailing spaces that pad the name are trimmed: "GAMES   " of type B becomes "GAMES <B>".
  std::size_t length = entry.name.size();
  while (length > 0 && entry.name[length - 1] == ' ') --length;
  return PrintableBytes(entry.name.data(), length) + " <" + PrintableBytes(&entry.type, 1) + ">";
}

}  // namespace quillmoor::cli
