#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quillmere::core {

// Keeps an auxiliary entity (a reaction badge, a table's hover button) out of every auto-layout container,
// whatever its LayoutItem says. No registry key: it is set locally by whoever makes such entities.
struct NonLayoutItem {
  static constexpr std::string_view type_path = "quillmere_plugin_layout::components::NonLayoutItem";

  friend constexpr bool operator==(const NonLayoutItem&, const NonLayoutItem&) = default;
};

// A value an element offers for sorting the members of a container: a number, a text or a flag.
using SortValue = std::variant<double, std::string, bool>;

// One sort key an element offers: the key a container's sort names, the label shown in the panel, the value.
struct LayoutSortEntry {
  std::string key;
  std::string label;
  SortValue value;

  friend bool operator==(const LayoutSortEntry&, const LayoutSortEntry&) = default;
};

// The sort keys an element offers to the container it belongs to, in the order the element lists them. No
// registry key: element kinds derive it from their own data.
struct LayoutSortMetadata {
  static constexpr std::string_view type_path = "quillmere_plugin_layout::components::LayoutSortMetadata";

  std::vector<LayoutSortEntry> entries;

  friend bool operator==(const LayoutSortMetadata&, const LayoutSortMetadata&) = default;
};

}  // namespace quillmere::core
