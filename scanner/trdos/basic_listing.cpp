#include "basic_listing.h"

#include <array>
#include <cstdio>
#include <string_view>
#include <utility>

namespace quillmoor {
namespace {

constexpr std::uint8_t FirstKeyword = 0xA3;         // SPECTRUM, then PLAY: the 128K's two
constexpr std::uint8_t FirstClassicKeyword = 0xA5;  // RND, the first of the 48K's
constexpr std::uint8_t NumberMark = 0x0E;           // five hidden bytes follow
constexpr std::size_t HiddenNumberBytes = 5;
constexpr std::uint8_t FirstColourCode = 0x10;    // INK, PAPER, FLASH, BRIGHT, INVERSE, OVER
constexpr std::uint8_t FirstPositionCode = 0x16;  // AT and TAB take two operands
constexpr std::uint8_t LastPositionCode = 0x17;
constexpr std::uint8_t EndOfLine = 0x0D;
constexpr std::uint8_t PoundSign = 0x60;
constexpr std::uint8_t CopyrightSign = 0x7F;
constexpr std::size_t LineHeaderBytes = 4;
// Line numbers run to 16383: a high byte of 0x40 or more is a variable's
// name, where the program ends.
constexpr std::uint8_t FirstVariableByte = 0x40;

constexpr std::array<std::string_view, 0x100 - FirstKeyword> Keywords = {
    "SPECTRUM", "PLAY",    "RND",     "INKEY$", "PI",     "FN",       "POINT",     "SCREEN$",
    "ATTR",     "AT",      "TAB",     "VAL$",   "CODE",   "VAL",      "LEN",       "SIN",
    "COS",      "TAN",     "ASN",     "ACS",    "ATN",    "LN",       "EXP",       "INT",
    "SQR",      "SGN",     "ABS",     "PEEK",   "IN",     "USR",      "STR$",      "CHR$",
    "NOT",      "BIN",     "OR",      "AND",    "<=",     ">=",       "<>",        "LINE",
    "THEN",     "TO",      "STEP",    "DEF FN", "CAT",    "FORMAT",   "MOVE",      "ERASE",
    "OPEN #",   "CLOSE #", "MERGE",   "VERIFY", "BEEP",   "CIRCLE",   "INK",       "PAPER",
    "FLASH",    "BRIGHT",  "INVERSE", "OVER",   "OUT",    "LPRINT",   "LLIST",     "STOP",
    "READ",     "DATA",    "RESTORE", "NEW",    "BORDER", "CONTINUE", "DIM",       "REM",
    "FOR",      "GO TO",   "GO SUB",  "INPUT",  "LOAD",   "LIST",     "LET",       "PAUSE",
    "NEXT",     "POKE",    "PRINT",   "PLOT",   "RUN",    "SAVE",     "RANDOMIZE", "IF",
    "CLS",      "DRAW",    "CLEAR",   "RETURN", "COPY"};
static_assert(Keywords.back() == "COPY", "one keyword for each code from 0xA3 to 0xFF");

// The Spectrum puts a space before a command or an operator word (OR and on,
// and the 128K's two), unless one was just printed; never before a function
// (RND to BIN) or a sign such as <>. It puts one after any keyword ending in a
// letter or $, except RND, INKEY$ and PI, which take no argument.
void AppendKeyword(std::string& text, std::uint8_t code) {
  const std::string_view word = Keywords[code - FirstKeyword];
  const bool function = code >= FirstClassicKeyword && code < 0xC5;
  const bool startsWithLetter = word.front() >= 'A' && word.front() <= 'Z';
  if (!function && startsWithLetter && !text.empty() && text.back() != ' ') text += ' ';
  text += word;
  const char last = word.back();
  const bool noArgument = code >= FirstClassicKeyword && code < FirstClassicKeyword + 3;
  if (((last >= 'A' && last <= 'Z') || last == '$') && !noArgument) text += ' ';
}

void AppendCharacter(std::string& text, std::uint8_t c) {
  if (c == PoundSign) {
    text += "\xC2\xA3";  // in UTF-8
  } else if (c == CopyrightSign) {
    text += "\xC2\xA9";
  } else if (c >= 0x20 && c < 0x7F && c != '\\') {
    text += static_cast<char>(c);
  } else {
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
    text += escaped;
  }
}

// The text of one line's bytes, up to its closing 0x0D.
std::string LineText(std::span<const std::uint8_t> bytes) {
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const std::uint8_t c = bytes[i];
    if (c == EndOfLine) break;
    if (c == NumberMark) {
      i += HiddenNumberBytes;
    } else if (c >= FirstColourCode && c <= LastPositionCode) {
      i += c >= FirstPositionCode ? 2 : 1;
    } else if (c >= FirstKeyword) {
      AppendKeyword(text, c);
    } else {
      AppendCharacter(text, c);
    }
  }
  return text;
}

}  // namespace

BasicListing ListBasic(std::span<const std::uint8_t> program, std::size_t maxLines,
                       std::optional<std::uint16_t> autostartLine) {
  BasicListing listing;
  bool autostartMarked = false;
  std::size_t at = 0;
  while (at < program.size()) {
    if (program.size() - at < LineHeaderBytes) {
      listing.cutShort = true;
      break;
    }
    const std::uint8_t* header = program.data() + at;
    if (header[0] >= FirstVariableByte) break;
    if (listing.lines.size() == maxLines) {
      listing.more = true;
      break;
    }
    const std::size_t length = header[2] | header[3] << 8;
    if (length > program.size() - at - LineHeaderBytes) {
      listing.cutShort = true;
      break;
    }
    BasicLine line;
    line.number = static_cast<std::uint16_t>(header[0] << 8 | header[1]);
    line.text = LineText(program.subspan(at + LineHeaderBytes, length));
    if (autostartLine && !autostartMarked && line.number >= *autostartLine) {
      line.autostart = autostartMarked = true;
    }
    listing.lines.push_back(std::move(line));
    at += LineHeaderBytes + length;
  }
  return listing;
}

}  // namespace quillmoor
