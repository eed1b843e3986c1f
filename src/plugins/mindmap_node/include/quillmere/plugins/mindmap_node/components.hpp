#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "quillmere/core/ecs/entity.hpp"

namespace quillmere::plugins::mindmap_node {

// The element kind of a mind-map node.
inline constexpr std::string_view node_kind = "mindmap-node";

// The range a node's title font size is held to, however it was read, refreshed or resized.
inline constexpr float node_min_font_size = 6.0f;
inline constexpr float node_max_font_size = 144.0f;

// The side of its parent a node sits on. Left and up lie towards smaller main-axis coordinates.
enum class MindMapSide : std::uint8_t { Left = 0, Right = 1, Up = 2, Down = 3 };
enum class MindMapNodeShape : std::uint8_t { None = 0, Rounded = 1, Rect = 2, Square = 3 };
enum class MindMapDirection : std::uint8_t { Horizontal = 0, Vertical = 1 };
enum class MindMapConnectorStyle : std::uint8_t { Curved = 0, Elbow = 1 };

// The main-axis sign of each side, indexed by its stored value: left -1, right +1, up -1, down +1.
inline constexpr std::array<float, 4> MIND_MAP_SIDE_SIGN = {-1.0f, 1.0f, -1.0f, 1.0f};

inline constexpr float mind_map_side_sign(MindMapSide side) {
  const auto index = static_cast<std::uint8_t>(side);
  return index < MIND_MAP_SIDE_SIGN.size() ? MIND_MAP_SIDE_SIGN[index] : 1.0f;
}

// The branch colours new branches cycle through; the first is the default.
inline constexpr std::array<std::string_view, 8> MIND_MAP_BRANCH_PALETTE = {
    "#7C5CFF", "#22C55E", "#F59E0B", "#EF4444", "#0EA5E9", "#EC4899", "#14B8A6", "#8B5CF6"};

std::string default_branch_color();

// One node of a mind map (registry key "mindmap.node"). The root names itself as `root` and has no
// `parent`; it alone carries the map-wide `direction`, `auto_layout` and `connector_style`.
struct MindMapNode {
  static constexpr std::string_view type_path = "quillmere_plugin_mindmap_node::components::MindMapNode";
  static constexpr std::string_view registry_key = "mindmap.node";
  static constexpr float default_width = 60.0f;
  static constexpr float default_height = 42.0f;
  static constexpr float default_font_size = 18.0f;

  std::string title;
  std::string branch_color = std::string(MIND_MAP_BRANCH_PALETTE[0]);
  core::Entity root;
  std::optional<core::Entity> parent;
  float width = default_width;
  float height = default_height;
  std::int32_t order = 0;
  float font_size = default_font_size;
  bool collapsed = false;
  MindMapDirection direction = MindMapDirection::Horizontal;
  bool auto_layout = true;
  MindMapConnectorStyle connector_style = MindMapConnectorStyle::Curved;
  MindMapNodeShape shape = MindMapNodeShape::Rounded;
  std::optional<MindMapSide> side;

  friend bool operator==(const MindMapNode&, const MindMapNode&) = default;
};

// Marker of a node that lies under a collapsed ancestor. Derived each frame; no JSON form, never stored.
struct MindMapHidden {
  static constexpr std::string_view type_path = "quillmere_plugin_mindmap_node::components::MindMapHidden";
  friend constexpr bool operator==(const MindMapHidden&, const MindMapHidden&) = default;
};

// The node's values at the first step of the resize gesture under way: every step scales the font size against
// these, never against the previous step. Present only for the length of the gesture; no JSON form, so it is
// never stored, copied or synchronised.
struct MindMapResizeBaseline {
  static constexpr std::string_view type_path = "quillmere_plugin_mindmap_node::components::MindMapResizeBaseline";

  float width = 0.0f;
  float height = 0.0f;
  float font_size = 0.0f;

  friend bool operator==(const MindMapResizeBaseline&, const MindMapResizeBaseline&) = default;
};

// Marker of a connector entity that the mind-map update made for `node` (the line from its parent to it).
// `root` is the node's root when the connector was made. No JSON form: never stored, copied or synchronised.
struct MindMapConnector {
  static constexpr std::string_view type_path = "quillmere_plugin_mindmap_node::components::MindMapConnector";

  core::Entity root;
  core::Entity node;

  friend constexpr bool operator==(const MindMapConnector&, const MindMapConnector&) = default;
};

// Marker of the numbered badge on one side of a collapsed node, counting the nodes folded away there.
// No JSON form.
struct MindMapCollapseBadge {
  static constexpr std::string_view type_path = "quillmere_plugin_mindmap_node::components::MindMapCollapseBadge";

  core::Entity node;
  MindMapSide side = MindMapSide::Right;

  friend constexpr bool operator==(const MindMapCollapseBadge&, const MindMapCollapseBadge&) = default;
};

// The JSON names of the enumerations, compared exactly (case matters); anything else, or no text, is none.
std::optional<MindMapSide> parse_mind_map_side(std::optional<std::string_view> text);
std::optional<MindMapNodeShape> parse_mind_map_node_shape(std::optional<std::string_view> text);
std::optional<MindMapDirection> parse_mind_map_direction(std::optional<std::string_view> text);
std::optional<MindMapConnectorStyle> parse_mind_map_connector_style(std::optional<std::string_view> text);

std::string_view mind_map_side_name(MindMapSide side);
std::string_view mind_map_node_shape_name(MindMapNodeShape shape);
std::string_view mind_map_direction_name(MindMapDirection direction);
std::string_view mind_map_connector_style_name(MindMapConnectorStyle style);

}  // namespace quillmere::plugins::mindmap_node
