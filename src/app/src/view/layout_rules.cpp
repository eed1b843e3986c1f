/*
 * Supplies the rules for layout elements: their toolbar section, tool, palette entry, list entry
 * and the shape of a sort change. The toolbar section shows what read_layout_props finds in the
 * selection, and a new sort is written back under the same "layout" and "sort" members it was read
 * from.
 */
#include <fmt/format.h>

#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "kavelo/app/board/selection_readers.hpp"
#include "kavelo/app/state/records.hpp"
#include "kavelo/app/view/element_kind_rules.hpp"
#include "kavelo/app/view/icons.hpp"
#include "kavelo/app/view/texts/board_bar_texts.hpp"
#include "kavelo/app/view/texts/tool_palette_texts.hpp"
#include "kavelo/app/view/tool_icons.hpp"
#include "kavelo/app/view/toolbar_builder.hpp"
#include "quillmere/core/json/json_fields.hpp"

// Layouts in the property toolbar: the sort key and, unless sorted by hand, the direction.
namespace kavelo::app {

namespace {

void layout_sort_section(ToolbarBuilder& out, std::span<const SelectionItem> items, const PropertyToolbarInputs&) {
  // The section is offered every selection, so it has to turn away those that are not layouts
  // itself.
  if (!selection_is_layout(items)) return;
  const LayoutProps props = read_layout_props(items);
  out.dropdown(layout_sort_label(props.sort_key, props.available_sort_keys), 156.0F, "layout-sort");
  if (props.sort_key != "manual") {
    out.dropdown(fmt::format("Dir: {}", props.sort_direction == "desc" ? "Desc" : "Asc"), 92.0F, "layout-dir");
  }
}

}  // namespace

// The sort controls read the layout section of a layout's properties.
LayoutProps read_layout_props(Selection items) {
  namespace json_fields = quillmere::core::json_fields;
  const nlohmann::json& props = first_props(items, "layout");
  LayoutProps out;
  // Without a sort member, the key and direction keep the defaults of LayoutProps.
  if (const auto* sort = json_fields::member(props, "sort")) {
    out.sort_key = json_fields::string_or(*sort, "key", out.sort_key);
    const auto* direction = json_fields::member(*sort, "direction");
    // The type is tested before the read because get throws on a value that is not a string. Only
    // the exact text "desc" gives descending; "DESC", a number or a missing direction gives "asc".
    out.sort_direction = direction && direction->is_string() && direction->get<std::string>() == "desc" ? "desc" : "asc";
  }
  if (const auto* keys = json_fields::member(props, "availableSortKeys"); keys && keys->is_array()) {
    for (const auto& entry : *keys) {
      // Entries that are not objects are skipped, while one lacking a key or label stays in the
      // list with empty text.
      if (!entry.is_object()) continue;
      out.available_sort_keys.push_back(SortKeyOption{json_fields::string_or(entry, "key", ""), json_fields::string_or(entry, "label", "")});
    }
  }
  // Covers a missing list, one of the wrong type and one with no usable entries, so the sort
  // dropdown has at least these two keys to label.
  if (out.available_sort_keys.empty()) {
    out.available_sort_keys = {{"manual", "Manual"}, {"added_to_layout", "Added To Layout"}};
  }
  return out;
}

ElementKindRules layout_rules() {
  ElementKindRules rules = toolbar_section_rules("layout", ToolbarStage::BeforeText, layout_sort_section);
  rules.arranges_items = true;
  rules.tools.push_back({"layout", {}, std::nullopt, {}, {}});
  rules.palette = PaletteEntry{.tool = "layout", .tooltip = texts::tools::kLayout, .icon = tool_icons::kLayout, .order = 50};
  // The sort is a member of the layout's own properties.
  rules.sort_change = [](nlohmann::json sort) { return nlohmann::json{{"layout", {{"sort", std::move(sort)}}}}; };
  // Takes the kind as it stands now, so this must follow the call that sets up the rules.
  rules.list_entries = {{rules.kind, std::string(texts::board_bar::kLayout), std::string(tool_icons::kLayout)}};
  return rules;
}

}  // namespace kavelo::app
