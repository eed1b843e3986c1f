/*
 * Turns a cursor kind into its CSS name: a custom cursor supplies its own, a named one is looked
 * up in a table.
 */
#include "quillmere/core/interaction/cursor_kind.hpp"

#include <array>

namespace quillmere::core {

std::string_view css_name(CursorKind::Named named) {
  // Indexed by the enumerator's numeric value, so both orders must match; a value of 12 or more
  // gives "default".
  static constexpr std::array<std::string_view, 12> names = {
      "default",  "pointer",   "crosshair",   "move",        "grab", "grabbing",
      "ew-resize", "ns-resize", "nesw-resize", "nwse-resize", "text", "not-allowed",
  };
  const auto index = static_cast<std::size_t>(named);
  return index < names.size() ? names[index] : names[0];
}

std::string_view CursorKind::css_name() const {
  if (const auto* custom = std::get_if<Custom>(&value_)) return custom->name;
  return quillmere::core::css_name(std::get<Named>(value_));
}

}  // namespace quillmere::core
