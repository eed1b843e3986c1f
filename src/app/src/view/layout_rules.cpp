#include <fmt/format.h>

#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "kavelo/app/board/selection_readers.hpp"
#include "kavelo/app/state/records.hpp"
#include "kavelo/app/view/element_kind_rules.hpp"
#include "kavelo/app/view/icons.hpp"
#include "kavelo/app/view/texts/tool_palette_texts.hpp"
#include "kavelo/app/view/tool_icons.hpp"
#include "kavelo/app/view/toolbar_builder.hpp"

// Layouts in the property toolbar: the sort key and, unless sorted by hand, the direction.
namespace kavelo::app {

namespace {

void layout_sort_section(ToolbarBuilder& out, std::span<const SelectionItem> items, const PropertyToolbarInputs&) {
  if (!selection_is_layout(items)) return;
  const LayoutProps props = read_layout_props(items);
  out.dropdown(layout_sort_label(props.sort_key, props.available_sort_keys), 156.0F, "layout-sort");
  if (props.sort_key != "manual") {
    out.dropdown(fmt::format("Dir: {}", props.sort_direction == "desc" ? "Desc" : "Asc"), 92.0F, "layout-dir");
  }
}

}  // namespace

ElementKindRules layout_rules() {
  ElementKindRules rules = toolbar_section_rules("layout", ToolbarStage::BeforeText, layout_sort_section);
  rules.arranges_items = true;
  rules.tools.push_back({"layout", {}, std::nullopt, {}, {}});
  rules.palette = PaletteEntry{.tool = "layout", .tooltip = texts::tools::kLayout, .icon = tool_icons::kLayout, .order = 50};
  // The sort is a member of the layout's own properties.
  rules.sort_change = [](nlohmann::json sort) { return nlohmann::json{{"layout", {{"sort", std::move(sort)}}}}; };
  return rules;
}

}  // namespace kavelo::app
