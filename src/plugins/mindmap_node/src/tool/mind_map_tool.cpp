/*
 * Builds the two JSON components that describe a new mind map root and sets up the placement tool,
 * which takes its id, icon and shortcut from the scene's tool table.
 */
#include "quillmere/plugins/mindmap_node/tool/mind_map_tool.hpp"

#include <string>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/json_values.hpp"
#include "quillmere/plugins/mindmap_node/components.hpp"
#include "quillmere/scene/plugin_identifiers.hpp"

namespace quillmere::plugins::mindmap_node {

using nlohmann::json;

namespace {
constexpr int new_root_z_index = 1;
}

// The entity type comes first, then the node, which starts with an empty title, the first palette
// colour and the default size. The given x and y are stored as passed, with no offset for that
// size.
std::vector<json> new_mind_map_root_components(float x, float y) {
  json type{{"type", "entity_type"}, {"entity_type", std::string(scene::kinds::mindmap_node)}};
  json node{{"type", std::string(MindMapNode::registry_key)},
            {"title", ""},
            {"shape", "rounded"},
            {"branchColor", std::string(MIND_MAP_BRANCH_PALETTE[0])},
            {"direction", "horizontal"},
            {"auto", true},
            {"width", core::f32_to_json(MindMapNode::default_width)},
            {"height", core::f32_to_json(MindMapNode::default_height)},
            {"x", core::f32_to_json(x)},
            {"y", core::f32_to_json(y)},
            {"zIndex", new_root_z_index}};
  return {std::move(type), std::move(node)};
}

MindMapTool::MindMapTool() : PlacementTool({.select = false, .begin_editing = false}) {}

std::string_view MindMapTool::id() const { return scene::tools::mindmap.id; }

std::string_view MindMapTool::icon() const { return scene::tools::mindmap.icon; }

std::optional<std::string_view> MindMapTool::shortcut() const { return scene::tools::mindmap.shortcut; }

// Settings that are not a JSON object, null included, are ignored and leave the tool as it was.
void MindMapTool::configure(const json& settings) {
  if (settings.is_object()) read_spawn_setting(settings);
}

}  // namespace quillmere::plugins::mindmap_node
