/*
 * Builds the JSON that describes an element to the panels from its container settings and its
 * membership. The two parts are read independently, so a container nested in another one yields
 * both. The sort choices are not stored anywhere: each call gathers them again by going through
 * every membership in the world.
 */
#include "panel/layout_properties.hpp"

#include <string>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "model/layout_codec.hpp"
#include "model/member_order.hpp"
#include "quillmere/core/components/json_values.hpp"
#include "quillmere/plugins/layout/components.hpp"

namespace quillmere::plugins::layout {
namespace {

using nlohmann::json;

json padding_json(const LayoutPadding& padding) {
  return json{{"top", core::f32_to_json(padding.top)},
              {"right", core::f32_to_json(padding.right)},
              {"bottom", core::f32_to_json(padding.bottom)},
              {"left", core::f32_to_json(padding.left)}};
}

// No sort is written as JSON null, so the "sort" key is there in both cases.
json sort_json(const std::optional<LayoutSortSpec>& sort) {
  if (!sort) return nullptr;
  return json{{"key", sort->key}, {"direction", sort->descending ? "desc" : "asc"}};
}

json container_json(const core::WorldContext& world, core::Entity entity, const LayoutContainer& container) {
  // "gap" repeats the horizontal gap alone: gaps of 8 and 12 give gap 8, gapX 8 and gapY 12.
  return json{{"mode", container.mode == LayoutMode::grid ? "grid" : "none"},
              {"gridColumns", container.grid_columns},
              {"gridRows", container.grid_rows},
              {"wrap", container.wrap ? "wrap" : "no-wrap"},
              {"gap", core::f32_to_json(container.gap_x)},
              {"gapX", core::f32_to_json(container.gap_x)},
              {"gapY", core::f32_to_json(container.gap_y)},
              {"padding", padding_json(container.padding)},
              {"justify", justify_name(container.justify)},
              {"align", align_name(container.align)},
              {"alignContent", align_content_name(container.align_content)},
              {"sort", sort_json(container.sort)},
              {"availableSortKeys", available_sort_keys(world, entity)}};
}

json item_json(const LayoutItem& item) {
  // The container is written as the bits of the local entity handle.
  return json{{"container", item.container.to_bits()},
              {"width", length_to_json(item.width)},
              {"height", length_to_json(item.height)}};
}

}  // namespace

json available_sort_keys(const core::WorldContext& world, core::Entity container) {
  json options = json::array();
  std::unordered_set<std::string> seen;
  // The set decides whether a key is new, the array keeps the order. The built-in keys are offered
  // first, so a member's own "manual" entry cannot replace their label.
  const auto offer = [&](const std::string& key, const std::string& label) {
    if (seen.insert(key).second) options.push_back(json{{"key", key}, {"label", label}});
  };
  offer("manual", "Manual");
  offer(std::string(added_to_layout_key), "Added To Layout");
  for (auto [entity, item] : world.query<const LayoutItem>()) {
    // Elements marked NonLayoutItem are not arranged by the layout pass either, so their keys
    // would sort nothing.
    if (item.container != container || world.world.has<NonLayoutItem>(entity)) continue;
    const auto metadata = world.get<LayoutSortMetadata>(entity);
    if (!metadata) continue;
    for (const LayoutSortEntry& entry : metadata->entries) offer(entry.key, entry.label);
  }
  return options;
}

std::optional<json> layout_properties(const core::WorldContext& world, core::Entity entity) {
  json properties = json::object();
  if (const auto container = world.get<LayoutContainer>(entity)) {
    properties["layout"] = container_json(world, entity, *container);
  }
  if (const auto item = world.get<LayoutItem>(entity)) properties["layoutItem"] = item_json(*item);
  // None, rather than an empty object, tells the caller that the element has no part in any
  // layout.
  if (properties.empty()) return std::nullopt;
  return properties;
}

}  // namespace quillmere::plugins::layout
