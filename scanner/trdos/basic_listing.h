#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quillmoor {

// One line of a BASIC program as the Spectrum lists it.
struct BasicLine {
  std::uint16_t number = 0;
  // The line's text after its number: keywords spelt out with the spaces the
  // Spectrum prints around them, numbers as typed (their hidden binary forms
  // left out), colour and position codes (INK, PAPER, FLASH, BRIGHT, INVERSE,
  // OVER, AT, TAB, 0x10-0x17) left out with their operands, as a listing on
  // the screen applies them rather than showing them. The pound sign (0x60)
  // and the copyright sign (0x7F) are written in UTF-8; a backslash and every
  // other byte that does not print, block graphics and user-defined graphics
  // included, as \xNN.
  std::string text;
  // Where a RUN on loading starts: the first line numbered at or above the
  // file's autostart line.
  bool autostart = false;
};

struct BasicListing {
  std::vector<BasicLine> lines;
  // The program holds more lines than were asked for.
  bool more = false;
  // A line's length runs past the program's end, or fewer than a line's four
  // header bytes are left: the listing stops before it.
  bool cutShort = false;
};

// The first `maxLines` lines of `program` (a BASIC program's bytes, without
// its variables). Each line is its number (big-endian), its length (little-
// endian, counting the text and its closing 0x0D) and the text.
BasicListing ListBasic(std::span<const std::uint8_t> program, std::size_t maxLines,
                       std::optional<std::uint16_t> autostartLine = std::nullopt);

}  // namespace quillmoor
