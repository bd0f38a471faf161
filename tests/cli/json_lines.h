#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace quillmoor::testing {

// A JSON value as the report's lines hold them: just what the tests need.
struct Json {
  enum class Kind { Null, Bool, Number, String, Array, Object };
  Kind kind = Kind::Null;
  bool boolean = false;
  std::int64_t number = 0;
  std::string text;
  std::vector<Json> items;
  std::vector<std::pair<std::string, Json>> members;

  bool IsNull() const { return kind == Kind::Null; }
  // The member `key` of an object; a null value when there is none.
  const Json& operator[](const std::string& key) const {
    static const Json none;
    for (const auto& [name, value] : members) {
      if (name == key) return value;
    }
    return none;
  }
  bool Has(const std::string& key) const {
    return std::any_of(members.begin(), members.end(),
                       [&](const auto& member) { return member.first == key; });
  }
};

// One value per non-empty line of `output`; throws std::runtime_error on a
// line that is not JSON.
std::vector<Json> ReadJsonLines(const std::string& output);

// The lines of a text report, each without its line break.
std::vector<std::string> TextLines(const std::string& output);

}  // namespace quillmoor::testing
