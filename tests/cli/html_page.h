#pragma once

#include "test_support.h"

#include <filesystem>
#include <string>
#include <vector>

namespace quillmoor::testing {

// What a report page holds, read back with libxml2's HTML parser.
struct HtmlPage {
  bool parsed = false;
  std::string lang;
  std::string title;
  int scripts = 0;  // <script> elements: there must be none
  struct Card {
    std::string id;
    std::string heading;    // its h3's text
    bool doubtful = false;  // inside the collapsed <details>
  };
  std::vector<Card> cards;  // in document order
  struct Picture {
    std::string src;
    std::string alt;
  };
  std::vector<Picture> pictures;
  std::vector<std::string> links;  // every href, in document order
  std::string text;                // the body's text
};

HtmlPage ReadHtmlPage(const std::filesystem::path& path);

// The bytes of a data:image/png;base64 URL; empty for any other.
Bytes DataUrlBytes(const std::string& url);

// A URL path with its %XX escapes decoded.
std::string PercentDecoded(const std::string& url);

// A PNG's width and height, or 0 x 0 when it does not decode (libpng).
struct PngSize {
  unsigned width = 0, height = 0;
};
PngSize DecodedPngSize(const Bytes& png);
// Its pixels as RGB, row after row; empty when it does not decode.
Bytes DecodedPngRgb(const Bytes& png, PngSize& size);

// A consistent 80-track disk labelled `label` holding a Spectrum screen named
// `screenName` (a code file of 6,912 bytes at 16384, stripes of colour) and a
// two-line BASIC program "boot" that runs from line 20.
Bytes MakeDiskWithScreen(const std::string& label, const std::string& screenName);

}  // namespace quillmoor::testing
