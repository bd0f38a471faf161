/*
 * Parses the scanner's JSON-lines output into Json values. ReadJsonLines gives each non-empty line
 * to a fresh JsonReader, which reads exactly one value by recursive descent and throws
 * std::runtime_error, carrying the position and the line, on anything else. The reader holds a
 * reference to the line and a cursor that every step moves forward; Peek skips whitespace before
 * it looks. TextLines only splits the output into lines.
 */
#include "json_lines.h"

#include <charconv>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <system_error>

namespace quillmoor::testing {
namespace {

class JsonReader {
 public:
  // Only a reference is stored, so the text must outlive the reader; in ReadJsonLines the line
  // does.
  explicit JsonReader(const std::string& text) : text_(text) {}

  Json ReadDocument() {
    Json value = ReadValue();
    SkipSpace();
    // Trailing text is rejected: "1 2" fails after reading 1.
    if (at_ != text_.size()) Fail("text after the value");
    return value;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    throw std::runtime_error("JSON: " + what + " at " + std::to_string(at_) + " of " + text_);
  }
  void SkipSpace() {
    while (at_ < text_.size() &&
           std::string_view(" \t\r\n").find(text_[at_]) != std::string::npos) {
      ++at_;
    }
  }
  char Peek() {
    SkipSpace();
    if (at_ >= text_.size()) Fail("unexpected end");
    return text_[at_];
  }
  void Expect(char c) {
    if (Peek() != c) Fail(std::string("expected '") + c + "'");
    ++at_;
  }
  // Skips no whitespace itself; the Peek in ReadValue has already done that.
  bool Literal(std::string_view word) {
    if (text_.compare(at_, word.size(), word) != 0) return false;
    at_ += word.size();
    return true;
  }

  Json ReadValue() {
    Json value;
    const char c = Peek();
    if (c == '{') {
      value.kind = Json::Kind::Object;
      ++at_;
      // The comma operator steps past '}' and returns the empty object.
      if (Peek() == '}') return ++at_, value;
      for (;;) {
        std::string key = ReadString();
        Expect(':');
        value.members.emplace_back(std::move(key), ReadValue());
        // A trailing comma, as in "[1,]", reaches ReadValue at ']' and fails as "not a value".
        if (Peek() != ',') break;
        ++at_;
      }
      Expect('}');
    } else if (c == '[') {
      value.kind = Json::Kind::Array;
      ++at_;
      if (Peek() == ']') return ++at_, value;
      for (;;) {
        value.items.push_back(ReadValue());
        if (Peek() != ',') break;
        ++at_;
      }
      Expect(']');
    } else if (c == '"') {
      value.kind = Json::Kind::String;
      value.text = ReadString();
    } else if (Literal("null")) {
    } else if (Literal("true")) {
      value.kind = Json::Kind::Bool;
      value.boolean = true;
    } else if (Literal("false")) {
      value.kind = Json::Kind::Bool;
    } else {
      // The report's numbers are integers.
      value.kind = Json::Kind::Number;
      const char* end = text_.data() + text_.size();
      // Only integers are read: "1.5" stops at '.', which then fails as trailing text or a missing
      // separator.
      const auto [next, error] = std::from_chars(text_.data() + at_, end, value.number);
      if (error != std::errc()) Fail("not a value");
      at_ = static_cast<std::size_t>(next - text_.data());
    }
    return value;
  }

  // A string's characters as UTF-8; \udcXX (a path byte that is not UTF-8)
  // as the byte XX itself.
  std::string ReadString() {
    Expect('"');
    std::string out;
    // An unterminated string runs to the end, and the Expect below then fails with "unexpected
    // end".
    while (at_ < text_.size() && text_[at_] != '"') {
      char c = text_[at_++];
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_ >= text_.size()) Fail("unfinished escape");
      c = text_[at_++];
      // Each escape letter and its meaning share a position in these two strings.
      const std::string_view plain = "\"\\/bfnrt";
      const std::string_view meant = "\"\\/\b\f\n\r\t";
      if (const auto i = plain.find(c); i != std::string_view::npos) {
        out += meant[i];
      } else if (c == 'u' && at_ + 4 <= text_.size()) {
        const unsigned code = std::stoul(text_.substr(at_, 4), nullptr, 16);
        at_ += 4;
        AppendCode(out, code);
      } else {
        Fail("bad escape");
      }
    }
    Expect('"');
    return out;
  }

  static void AppendCode(std::string& out, unsigned code) {
    if (code >= 0xDC80 && code <= 0xDCFF) {
      out += static_cast<char>(code - 0xDC00);
    } else if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      // U+00E9 becomes 0xC3 0xA9, since 0xE9 >> 6 is 3 and 0xE9 & 0x3F is 0x29.
      out += static_cast<char>(0xC0 | code >> 6);
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | code >> 12);
      out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  const std::string& text_;
  std::size_t at_ = 0;
};

}  // namespace

std::vector<Json> ReadJsonLines(const std::string& output) {
  std::vector<Json> lines;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) {
    // Blank lines are skipped, so a final newline adds no value.
    if (!line.empty()) lines.push_back(JsonReader(line).ReadDocument());
  }
  return lines;
}

std::vector<std::string> TextLines(const std::string& output) {
  std::vector<std::string> lines;
  std::istringstream in(output);
  // Unlike ReadJsonLines, empty lines in the middle are kept, but a final newline adds no empty
  // line.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace quillmoor::testing
