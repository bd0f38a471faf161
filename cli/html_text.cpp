/*
 * Turns bytes into text a page can hold. HtmlText cleans arbitrary bytes into UTF-8 through
 * XmlText and then escapes them, while HtmlEscaped only escapes. Base64 encodes picture bytes for
 * data: URLs, and UrlPath percent-encodes link paths.
 */
#include "html_text.h"

#include "dfxml_report.h"

#include <cstdio>

namespace quillmoor::cli {

std::string HtmlText(const std::string& bytes) {
  return HtmlEscaped(XmlText(bytes));
}

std::string HtmlEscaped(std::string_view text) {
  std::string html;
  for (const char c : text) {
    switch (c) {
      case '&':
        html += "&amp;";
        break;
      case '<':
        html += "&lt;";
        break;
      case '>':
        html += "&gt;";
        break;
      case '"':
        html += "&quot;";
        break;
      case '\'':
        html += "&#39;";
        break;
      default:
        html += c;
    }
  }
  return html;
}

// Each pass packs three bytes into 24 bits and emits four 6-bit digits, padding with '=' where
// bytes run out: "Ma" gives group 0x4D6100 and then "TWE=".
std::string Base64(std::span<const std::uint8_t> bytes) {
  static constexpr char Digits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t left = bytes.size() - i;
    const std::uint32_t group = std::uint32_t{bytes[i]} << 16 |
                                (left > 1 ? std::uint32_t{bytes[i + 1]} << 8 : 0) |
                                (left > 2 ? std::uint32_t{bytes[i + 2]} : 0);
    text += Digits[group >> 18 & 63];
    text += Digits[group >> 12 & 63];
    text += left > 1 ? Digits[group >> 6 & 63] : '=';
    text += left > 2 ? Digits[group & 63] : '=';
  }
  return text;
}

std::string UrlPath(std::string_view path) {
  std::string url;
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                            (byte >= '0' && byte <= '9') || c == '-' || c == '.' || c == '_' ||
                            c == '~' || c == '/';
    if (unreserved) {
      url += c;
    } else {
      char escaped[4];
      // byte is at most 255, so "%XX" and its terminator fill the four chars exactly; "my
      // disk#1.trd" becomes "my%20disk%231.trd".
      std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
      url += escaped;
    }
  }
  return url;
}

}  // namespace quillmoor::cli
