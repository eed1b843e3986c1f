/*
 * Translates container settings and memberships between JSON and their structs. The readers fill
 * each field from its key or a default, and the enumerations pass through name tables in both
 * directions. The writers put out one normal form, so several spellings accepted on input, such as
 * a bare number for a length or a single gap, come back in their full form. Parsing that output
 * again gives the same settings without relying on the defaults.
 */
#include "model/layout_codec.hpp"

#include <array>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/json_values.hpp"
#include "quillmere/core/json/json_fields.hpp"
#include "quillmere/utils/f32.hpp"
#include "quillmere/utils/text.hpp"

namespace quillmere::plugins::layout {
namespace {

using nlohmann::json;
namespace jf = core::json_fields;

constexpr float default_gap = 16.0f;
constexpr float default_padding = 24.0f;

// A name's position in its table is the numeric value of its enumerator, since the code below
// casts between the two in both directions. Names and enumerators must therefore be added or
// reordered together.
constexpr std::array<std::string_view, 6> justify_names{"start",         "center",       "end",
                                                        "space-between", "space-around", "space-evenly"};
constexpr std::array<std::string_view, 3> align_names{"start", "center", "end"};
constexpr std::array<std::string_view, 6> align_content_names{"start",         "center",       "end",
                                                              "space-between", "space-around", "stretch"};

// The index of the name among `names`, 0 (start) for any other text.
template <std::size_t N>
std::size_t name_index(const std::array<std::string_view, N>& names, std::string_view name) {
  // Index 0 is the result when nothing matches, so it needs no comparison. Among the align names
  // "end" gives 2, while "stretch", which is not one of them, gives 0.
  for (std::size_t i = 1; i < N; ++i) {
    if (names[i] == name) return i;
  }
  return 0;
}

// Sides not given fall back to their opposite (right to top, bottom to top, left to right), so {"top": 8}
// pads evenly; a value that is not an object pads 24 all round.
LayoutPadding parse_padding(const json& padding) {
  // The order of these reads matters, because each side may serve as the default of a later one.
  // {"top": 8, "right": 4} gives bottom 8 and left 4, whereas {"left": 10} leaves the other three
  // at 24.
  LayoutPadding sides;
  sides.top = jf::finite_f32_or(padding, "top", default_padding);
  sides.right = jf::finite_f32_or(padding, "right", sides.top);
  sides.bottom = jf::finite_f32_or(padding, "bottom", sides.top);
  sides.left = jf::finite_f32_or(padding, "left", sides.right);
  return sides;
}

// A JSON integer of any sign cut to its low 32 bits; none when the value is no integer in integer form.
json padding_to_json(const LayoutPadding& padding) {
  return json{{"top", core::f32_to_json(padding.top)},
              {"right", core::f32_to_json(padding.right)},
              {"bottom", core::f32_to_json(padding.bottom)},
              {"left", core::f32_to_json(padding.left)}};
}

// No sort is written as null, which parse_layout_sort reads back as no sort.
json sort_to_json(const std::optional<LayoutSortSpec>& sort) {
  if (!sort) return nullptr;
  return json{{"key", sort->key}, {"direction", sort->descending ? "desc" : "asc"}};
}

}  // namespace

// The index is not range-checked here or in the two functions below, so the value must be one of
// the declared enumerators.
std::string_view justify_name(LayoutJustify justify) { return justify_names[static_cast<std::size_t>(justify)]; }
std::string_view align_name(LayoutAlign align) { return align_names[static_cast<std::size_t>(align)]; }
std::string_view align_content_name(LayoutAlignContent align_content) {
  return align_content_names[static_cast<std::size_t>(align_content)];
}

// "row" and "column" are accepted as grid too. The distinction is not kept, so such a container is
// written back as "grid".
LayoutMode mode_from_name(std::string_view name) {
  return name == "grid" || name == "row" || name == "column" ? LayoutMode::grid : LayoutMode::none;
}
LayoutJustify justify_from_name(std::string_view name) {
  return static_cast<LayoutJustify>(name_index(justify_names, name));
}
LayoutAlign align_from_name(std::string_view name) { return static_cast<LayoutAlign>(name_index(align_names, name)); }
LayoutAlignContent align_content_from_name(std::string_view name) {
  return static_cast<LayoutAlignContent>(name_index(align_content_names, name));
}

// A missing key is treated like "manual". The stored key is the trimmed one, so " price " becomes
// "price", and any direction other than exactly "desc" sorts ascending.
std::optional<LayoutSortSpec> parse_layout_sort(const json& sort) {
  if (sort.is_null()) return std::nullopt;
  const std::string* key = jf::string_member(sort, "key");
  const std::string_view trimmed = key ? utils::trim_unicode_white_space(*key) : std::string_view("manual");
  if (trimmed.empty() || trimmed == "manual") return std::nullopt;
  return LayoutSortSpec{std::string(trimmed), jf::string_view_or(sort, "direction") == "desc"};
}

LayoutContainer parse_layout_settings(const json& component) {
  LayoutContainer container;
  container.mode = mode_from_name(jf::string_view_or(component, "mode"));
  container.wrap = jf::string_view_or(component, "wrap") == "wrap";
  // The common gap is read first because it is the default of both axes: {"gap": 10, "gapY": 4}
  // gives 10 across and 4 down, and with no gap keys both are 16.
  const float gap = jf::finite_f32_or(component, "gap", default_gap);
  container.gap_x = jf::finite_f32_or(component, "gapX", gap);
  container.gap_y = jf::finite_f32_or(component, "gapY", gap);
  if (const json* padding = jf::member(component, "padding")) {
    container.padding = parse_padding(*padding);
  } else {
    // The single value is consulted only when there is no "padding" member; where both are given,
    // "padding" wins.
    const float all = jf::finite_f32_or(component, "paddingAll", default_padding);
    container.padding = LayoutPadding{all, all, all, all};
  }
  container.justify = justify_from_name(jf::string_view_or(component, "justify"));
  container.align = align_from_name(jf::string_view_or(component, "align"));
  container.align_content = align_content_from_name(jf::string_view_or(component, "alignContent"));
  // A count that is not given is stored as 0, and is written back as 0 rather than left out.
  container.grid_columns = jf::optional_u32_low_bits(component, "gridColumns").value_or(0);
  container.grid_rows = jf::optional_u32_low_bits(component, "gridRows").value_or(0);
  if (const json* sort = jf::member(component, "sort")) container.sort = parse_layout_sort(*sort);
  return container;
}

// "gap" repeats the horizontal gap. A different vertical gap still survives a round trip, since
// parse_layout_settings lets "gapX" and "gapY" override it.
json layout_container_to_json(const LayoutContainer& container) {
  return json{{"type", LayoutContainer::registry_key},
              {"mode", container.mode == LayoutMode::grid ? "grid" : "none"},
              {"wrap", container.wrap ? "wrap" : "no-wrap"},
              {"gap", core::f32_to_json(container.gap_x)},
              {"gapX", core::f32_to_json(container.gap_x)},
              {"gapY", core::f32_to_json(container.gap_y)},
              {"padding", padding_to_json(container.padding)},
              {"justify", justify_name(container.justify)},
              {"align", align_name(container.align)},
              {"alignContent", align_content_name(container.align_content)},
              {"gridColumns", container.grid_columns},
              {"gridRows", container.grid_rows},
              {"sort", sort_to_json(container.sort)}};
}

std::optional<LayoutLength> parse_length(const json* value) {
  if (!value) return std::nullopt;
  if (value->is_number()) {
    // A number with no finite f32 value becomes automatic, not 0 pixels.
    const auto pixels = core::finite_f32_from_json(*value);
    return pixels ? LayoutLength::pixels(*pixels) : LayoutLength::automatic();
  }
  if (!value->is_object()) return LayoutLength::automatic();
  const std::string_view kind = jf::string_view_or(*value, "kind");
  // A "px" or "percent" object without a usable number gets the length 0; it does not turn
  // automatic.
  const float number = jf::finite_f32_or(*value, "value", 0.0f);
  if (kind == "px") return LayoutLength::pixels(number);
  if (kind == "percent") return LayoutLength::percent(number);
  return LayoutLength::automatic();
}

// An automatic length leaves the switch and is written without its number, so whatever `value`
// holds in that case is lost.
json length_to_json(const LayoutLength& length) {
  switch (length.kind) {
    case LayoutLength::Kind::px:
      return json{{"kind", "px"}, {"value", core::f32_to_json(length.value)}};
    case LayoutLength::Kind::percent:
      return json{{"kind", "percent"}, {"value", core::f32_to_json(length.value)}};
    case LayoutLength::Kind::automatic:
      break;
  }
  return json{{"kind", "auto"}};
}

// An item that names no container ends up naming `own`, the entity it sits on. An order of
// 4294967295 is cut to 32 set bits and read as -1, and absent lengths become automatic.
LayoutItem parse_layout_item(const json& component, core::Entity own) {
  LayoutItem item;
  item.container = jf::entity_id(component, "container").value_or(own);
  // Only the low 32 bits of an order count, read as a signed number.
  item.order = static_cast<std::int32_t>(static_cast<std::uint32_t>(jf::int64_or(component, "order", 0)));
  item.width = parse_length(jf::member(component, "width")).value_or(LayoutLength::automatic());
  item.height = parse_length(jf::member(component, "height")).value_or(LayoutLength::automatic());
  return item;
}

// The container is written as its whole bit pattern in one integer, which is also what
// join_container puts into pasted components.
json layout_item_to_json(const LayoutItem& item) {
  return json{{"type", LayoutItem::registry_key},
              {"container", item.container.to_bits()},
              {"order", item.order},
              {"width", length_to_json(item.width)},
              {"height", length_to_json(item.height)}};
}

}  // namespace quillmere::plugins::layout
