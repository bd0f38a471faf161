/*
 * Turns a mapfile's text into a Mapfile line by line, skipping blank lines and lines whose first
 * word starts with '#'. The first other line must be the current-position line. Every later line
 * is a block that must start where the earlier blocks end, and each block grows the covered size.
 * Blocks not marked '+' go into notRecovered, joined to the previous range when they touch it. The
 * first bad line ends the parse with its number, counted from 1, and a message.
 */
#include "mapfile.h"

#include <charconv>
#include <string_view>

namespace quillmoor::cli {
namespace {

constexpr std::string_view Blank = " \t\r";
constexpr std::string_view BlockStatuses = "?*/-+";
// A run still going on is in one of these; a finished one is '+'.
constexpr std::string_view RunStatuses = "?*/-FG+";

std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  for (std::size_t at = line.find_first_not_of(Blank); at != std::string_view::npos;
       at = line.find_first_not_of(Blank, at)) {
    // find_first_of gives npos for a last word that runs to the line's end; min turns that into
    // the line's size.
    const std::size_t end = std::min(line.find_first_of(Blank, at), line.size());
    words.push_back(line.substr(at, end - at));
    at = end;
  }
  return words;
}

// A whole word as a number, written as C writes integer constants.
std::optional<std::uint64_t> Number(std::string_view word) {
  int base = 10;
  // "0x1F" is read as 31 in base 16 and "017" as 15 in base 8; a lone "0" stays decimal.
  if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
    base = 16;
    word.remove_prefix(2);
  } else if (word.size() > 1 && word[0] == '0') {
    base = 8;
  }
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value, base);
  // The whole word must be consumed, so "12k" is refused, and a value too big for 64 bits comes
  // back as an error.
  if (error != std::errc() || end != word.data() + word.size()) return std::nullopt;
  return value;
}

bool IsStatus(std::string_view word, std::string_view allowed) {
  return word.size() == 1 && allowed.find(word[0]) != std::string_view::npos;
}

MapfileParse Refuse(int line, std::string message) {
  return {std::nullopt, {line, std::move(message)}};
}

}  // namespace

MapfileParse ParseMapfile(std::string_view text) {
  Mapfile map;
  bool statusSeen = false;
  int number = 0;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    const std::string_view line = text.substr(at, end - at);
    at = end + 1;
    ++number;
    const std::vector<std::string_view> words = Words(line);
    if (words.empty() || words[0][0] == '#') continue;
    if (!statusSeen) {
      const bool passOk = words.size() < 3 || Number(words[2]).has_value();
      if (words.size() < 2 || words.size() > 3 || !Number(words[0]) ||
          !IsStatus(words[1], RunStatuses) || !passOk) {
        return Refuse(number, "expected the current position \"POS STATUS [PASS]\"");
      }
      statusSeen = true;
      map.lastLine = number;
      continue;
    }
    const std::optional<std::uint64_t> position =
        words.size() == 3 ? Number(words[0]) : std::nullopt;
    const std::optional<std::uint64_t> size = words.size() == 3 ? Number(words[1]) : std::nullopt;
    if (!position || !size || !IsStatus(words[2], BlockStatuses)) {
      return Refuse(number, "expected a block \"POS SIZE STATUS\"");
    }
    if (*position != map.size) {
      return Refuse(number, "the block does not start where the one before ends (" +
                                std::to_string(map.size) + ")");
    }
    // Zero-size blocks are refused, and the check keeps position plus size within 64 bits.
    if (*size == 0 || *size > UINT64_MAX - *position) {
      return Refuse(number, "the block's size is out of range");
    }
    map.size = *position + *size;
    map.lastLine = number;
    if (words[2][0] == '+') continue;
    // A '-' block over [0,512) followed by a '?' block over [512,1024) become one range [0,1024);
    // a '+' block between them keeps the two ranges apart.
    if (!map.notRecovered.empty() && map.notRecovered.back().end == *position) {
      map.notRecovered.back().end = map.size;
    } else {
      map.notRecovered.push_back({*position, map.size});
    }
  }
  // When the text holds only comments or blank lines, the line after the last one is reported.
  if (!statusSeen) return Refuse(number + 1, "no current-position line");
  return {std::move(map), {}};
}

}  // namespace quillmoor::cli
