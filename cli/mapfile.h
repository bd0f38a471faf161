#pragma once

#include "byte_range.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmoor::cli {

// What a GNU ddrescue mapfile says about the image it belongs to.
struct Mapfile {
  // The areas not marked finished ('+'), merged, as file offsets.
  std::vector<ByteRange> notRecovered;
  std::uint64_t size = 0;  // the bytes its blocks cover, from offset 0
  int lastLine = 0;        // the line of its last block (or status line)
};

// Why a mapfile was refused, and on which line (from 1).
struct MapfileError {
  int line = 0;
  std::string message;
};

// Reads a mapfile's text: comment lines starting with '#' and blank lines
// anywhere; first the current-position line "POS STATUS [PASS]", then one
// block a line, "POS SIZE STATUS", the blocks contiguous from offset 0. Numbers
// are hexadecimal with "0x", octal with a leading 0, or decimal; a block's
// status is one of '?' (not tried), '*' (not trimmed), '/' (not scraped),
// '-' (bad sector) and '+' (finished).
struct MapfileParse {
  std::optional<Mapfile> map;
  MapfileError error;  // when there is no map
};
MapfileParse ParseMapfile(std::string_view text);

}  // namespace quillmoor::cli
