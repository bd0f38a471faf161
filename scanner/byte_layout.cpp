/*
 * Names each layout by indexing a table with its enumerator's value, and finds a layout by
 * comparing every layout's name with the one asked for.
 */
#include "byte_layout.h"

namespace quillmoor {
namespace {

constexpr std::string_view Names[] = {"plain", "even", "odd", "swapped"};

}  // namespace

std::string_view LayoutName(Layout layout) {
  return Names[static_cast<std::size_t>(layout)];
}

std::optional<Layout> LayoutNamed(std::string_view name) {
  for (const Layout layout : AllLayouts) {
    if (LayoutName(layout) == name) return layout;
  }
  return std::nullopt;
}

}  // namespace quillmoor
