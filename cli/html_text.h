#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quillmoor::cli {

// Arbitrary bytes as HTML text or an attribute value: made well-formed UTF-8
// first, as the DFXML report's text is (other bytes, and the backslash, as
// \xNN; see XmlText), then & < > " and ' escaped.
std::string HtmlText(const std::string& bytes);

// Text that is well-formed UTF-8 already, and shows its other bytes in a
// form of its own (PrintableBytes, a BASIC listing), with & < > " and '
// escaped: cleaning it again would show each of its backslashes as \x5C.
std::string HtmlEscaped(std::string_view text);

// `bytes` in base64, as a data: URL carries them.
std::string Base64(std::span<const std::uint8_t> bytes);

// A relative path as the path of a URL: every byte but the unreserved ones
// and '/' percent-encoded, so that spaces, '#', '?' and bytes that are not
// UTF-8 reach the file they name.
std::string UrlPath(std::string_view path);

}  // namespace quillmoor::cli
