#include <string>

#include <nlohmann/json.hpp>

#include "panel/mind_map_panel.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/json/json_fields.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/plugins/mindmap_node/components.hpp"
#include "quillmere/plugins/mindmap_node/system/mind_map_node_refresh.hpp"

namespace quillmere::plugins::mindmap_node {

namespace {

using nlohmann::json;

// What one panel change sets; each field none where the change does not set it.
struct NodeChange {
  std::optional<std::string> title;
  std::optional<MindMapNodeShape> shape;
  std::optional<std::string> branch_color;
  std::optional<MindMapDirection> direction;
  std::optional<bool> auto_layout;
  std::optional<MindMapConnectorStyle> connector_style;
};

NodeChange read_change(const json& property) {
  NodeChange change;
  if (const auto title = core::json_fields::optional_string_view(property, "title")) change.title = std::string(*title);
  change.shape = parse_mind_map_node_shape(core::json_fields::optional_string_view(property, "shape"));
  if (const auto color = core::json_fields::optional_string_view(property, "branchColor"); color && !color->empty()) {
    change.branch_color = std::string(*color);
  }
  change.direction = parse_mind_map_direction(core::json_fields::optional_string_view(property, "direction"));
  change.auto_layout = core::json_fields::optional_bool(property, "auto");
  change.connector_style =
      parse_mind_map_connector_style(core::json_fields::optional_string_view(property, "connectorStyle"));
  return change;
}

template <typename T>
bool take(T& field, const std::optional<T>& value) {
  if (!value) return false;
  field = *value;
  return true;
}

// The map-wide settings live on the root; on any other node they are ignored.
struct Applied {
  bool any = false;
  bool title = false;
};

Applied apply_change(MindMapNode& node, const NodeChange& change) {
  Applied applied;
  applied.title = take(node.title, change.title);
  applied.any = applied.title;
  applied.any |= take(node.shape, change.shape);
  applied.any |= take(node.branch_color, change.branch_color);
  if (!node.parent) {
    applied.any |= take(node.direction, change.direction);
    applied.any |= take(node.auto_layout, change.auto_layout);
    applied.any |= take(node.connector_style, change.connector_style);
  }
  return applied;
}

}  // namespace

void apply_mind_map_properties(core::WorldContext& world, std::span<const core::Entity> entities,
                               const json& property) {
  const NodeChange change = read_change(property);
  for (const core::Entity entity : entities) {
    Applied applied;
    {
      auto node = world.get_mut<MindMapNode>(entity);
      if (!node) continue;
      applied = apply_change(*node, change);
    }
    if (!applied.any) continue;
    world.changes.mark_changed<MindMapNode>(entity);
    // The codec writes the title box's text, so the host would record no change of a new title (and the next
    // save would write the old one back) unless the box takes it now. A box being typed in keeps its text.
    if (applied.title && world.world.has<core::text::TextBoxContent>(entity)) sync_node_title_text_box(world, entity);
    refresh_mind_map_node(world, entity);
  }
}

}  // namespace quillmere::plugins::mindmap_node
