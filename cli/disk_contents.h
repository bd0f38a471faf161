#pragma once

#include "basic_listing.h"
#include "scan_sink.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quillmoor::cli {

// A Spectrum screen a disk holds, drawn as a 256 x 192 PNG.
struct ScreenPicture {
  std::size_t entry = 0;  // its place in the catalogue, from 0
  std::vector<std::uint8_t> png;
};

// The first lines of a BASIC program a disk holds.
struct BasicProgram {
  std::size_t entry = 0;
  BasicListing listing;
  std::optional<std::uint16_t> autostartLine;  // where RUN starts on loading
};

// What a disk's card shows beyond its catalogue: every screen and BASIC
// program among its files, in catalogue order.
struct DiskContents {
  std::vector<ScreenPicture> screens;
  std::vector<BasicProgram> programs;
};

// The lines of each BASIC program a card lists.
inline constexpr std::size_t ListedBasicLines = 20;

// The screens and programs of `image`, read from its `bytes`. Deleted files
// are left out: their sectors may hold another file's bytes by now. A file
// the image holds too little of to draw is left out too; a program cut short
// lists the lines it holds.
DiskContents ReadDiskContents(const FoundImage& image, std::span<const std::uint8_t> bytes);

// A catalogue entry's name as a card and a picture's text alternative show
// it: its printable bytes (others as \xNN, see PrintableBytes) without the
// trailing spaces, then its type letter in brackets: "SCREEN <C>".
std::string EntryTitle(const CatalogueEntry& entry);

}  // namespace quillmoor::cli
