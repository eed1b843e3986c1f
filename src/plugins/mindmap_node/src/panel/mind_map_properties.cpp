/*
 * Builds the JSON that the property panel reads for one mind map node. mind_map_properties copies
 * the node into a NodeView and writes its settings under "mindmap". If the entity also has a title
 * box, the box's own properties follow under "text", extended with the in-place editing layout,
 * the switched-off controls and the title's world bounds. The lengths of that layout are constants
 * multiplied by the node's scale, so the editor matches a resized node.
 */
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "panel/mind_map_panel.hpp"
#include "quillmere/core/components/json_values.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/plugins/mindmap_node/components.hpp"
#include "quillmere/plugins/mindmap_node/model/mind_map_node_factory.hpp"
#include "quillmere/plugins/mindmap_node/system/mind_map_node_refresh.hpp"
#include "quillmere/plugins/text/fonts/font_loader.hpp"
#include "quillmere/plugins/text/panel/text_box_properties.hpp"

namespace quillmere::plugins::mindmap_node {
namespace {

using nlohmann::json;

// The in-place editor's chrome at font size 18; every length scales with the node. The box grows up to the
// widest node's title width.
constexpr float editor_inset_x = 22.0f;
constexpr float editor_inset_y = 10.0f;
constexpr float editor_corner_radius = 18.0f;
constexpr float editor_stroke_min = 2.0f;
constexpr float editor_stroke_max = 4.0f;
// A ratio to the box and not a length, so it is sent unscaled; the two limits above are lengths
// and are scaled in editing_layout.
constexpr double editor_stroke_share = 0.045;

// What the panel reads of the node: copied, so that no borrow is held while the box is read.
struct NodeView {
  MindMapNodeShape shape = MindMapNodeShape::Rounded;
  std::string branch_color;
  std::optional<MindMapSide> side;
  bool is_root = true;
  MindMapDirection direction = MindMapDirection::Horizontal;
  bool auto_layout = true;
  MindMapConnectorStyle connector_style = MindMapConnectorStyle::Curved;
  float scale = 1.0f;
};

NodeView view_of(const MindMapNode& node) {
  // A node without a parent counts as the root. The scale is worked out here because the view
  // keeps no way back to the node.
  return {.shape = node.shape,
          .branch_color = node.branch_color,
          .side = node.side,
          .is_root = !node.parent,
          .direction = node.direction,
          .auto_layout = node.auto_layout,
          .connector_style = node.connector_style,
          .scale = mind_map_node_scale(node)};
}

json node_settings(const NodeView& node) {
  // The "side" key is written as null when the node has none, so a reader finds the same set of
  // keys for every node.
  return json{{"shape", mind_map_node_shape_name(node.shape)},
              {"branchColor", node.branch_color},
              {"side", node.side ? json(mind_map_side_name(*node.side)) : json(nullptr)},
              {"isRoot", node.is_root},
              {"direction", mind_map_direction_name(node.direction)},
              {"auto", node.auto_layout},
              {"connectorStyle", mind_map_connector_style_name(node.connector_style)}};
}

// A node right of its parent grows rightwards from its edge facing the parent, one on the left leftwards;
// any other grows about its centre.
std::string_view growth_anchor(std::optional<MindMapSide> side) {
  if (side == MindMapSide::Right) return "start";
  if (side == MindMapSide::Left) return "end";
  return "center";
}

json editing_layout(const NodeView& node) {
  const float s = node.scale;
  // The inset is taken off the widest node width before it is sent, because the limit applies to
  // the title box and not to the whole node.
  const json auto_grow = {{"maxBoxWidth", core::f32_to_json(mind_map_node_max_width * s - mind_map_title_inset_x * s)},
                          {"anchor", growth_anchor(node.side)},
                          {"wrapAtMax", true},
                          {"hugWrappedLines", true}};
  const json stroke = {{"relativeToMinSize", editor_stroke_share},
                       {"min", core::f32_to_json(editor_stroke_min * s)},
                       {"max", core::f32_to_json(editor_stroke_max * s)}};
  const json chrome = {{"kind", "tinted-shape"},
                       {"shape", mind_map_node_shape_name(node.shape)},
                       {"accent", node.branch_color},
                       {"insetX", core::f32_to_json(editor_inset_x * s)},
                       {"insetY", core::f32_to_json(editor_inset_y * s)},
                       {"cornerRadius", core::f32_to_json(editor_corner_radius * s)},
                       {"stroke", stroke}};
  return json{{"autoGrow", auto_grow}, {"chrome", chrome}};
}

// The panel offers none of the text box's own settings for a node title: the node decides them.
json hidden_text_controls() {
  return json{{"fontSize", false},      {"alignment", false},     {"verticalAlign", false}, {"lineHeight", false},
              {"textDirection", false}, {"backgroundColor", false}, {"boxFill", false}};
}

json point_json(float x, float y) { return json{{"x", core::f32_to_json(x)}, {"y", core::f32_to_json(y)}}; }

// The title box in world coordinates: a centred box, its centre offset and size scaled by the node.
json title_world_bounds(const core::text::TextBoxContent& box, const core::Transform& transform) {
  // The box's origin is an offset from the node's position, so it is scaled before it is added:
  // position 100, origin 10 and scale 2 put the centre at 120. Rotation plays no part in these
  // bounds.
  const float cx = transform.position.x + box.origin.x * transform.scale.x;
  const float cy = transform.position.y + box.origin.y * transform.scale.y;
  const float half_width = box.width * 0.5f * transform.scale.x;
  // A box without a set height is taken to be one font size high: at font size 18 and scale 1,
  // half the height is 9.
  const float half_height = (box.height ? *box.height : box.font_size) * 0.5f * transform.scale.y;
  return json{{"min", point_json(cx - half_width, cy - half_height)},
              {"max", point_json(cx + half_width, cy + half_height)}};
}

json title_box_properties(const core::WorldContext& world, const core::text::TextBoxContent& box) {
  // The borrow is held in a named variable so that the pointer taken from it stays valid through
  // the call. Without a loader in the world the same properties are built from a null font source.
  if (const auto* shared = world.resource<text::SharedFontLoader>()) {
    const auto fonts = shared->borrow();
    return text::text_box_properties_json(box, fonts.get());
  }
  return text::text_box_properties_json(box, nullptr);
}

}  // namespace

// None comes back only for an entity without a MindMapNode. Lesser gaps shorten the result
// instead: no title box means no "text", and no Transform means "text" has no "textWorldBounds".
std::optional<json> mind_map_properties(const core::WorldContext& world, core::Entity entity) {
  NodeView node;
  {
    const auto record = get_mind_map_node(world, entity);
    if (!record) return std::nullopt;
    node = view_of(*record);
  }
  json properties = {{"mindmap", node_settings(node)}};
  const auto box = world.get<core::text::TextBoxContent>(entity);
  if (!box) return properties;
  json text = title_box_properties(world, *box);
  // Assigning by key to a JSON array, string or number throws, so a result that is not an object
  // is replaced by an empty one first.
  if (!text.is_object()) text = json::object();
  // Set after the text plugin's properties, so these two keys replace any of the same name that
  // came with them.
  text["editingLayout"] = editing_layout(node);
  text["controls"] = hidden_text_controls();
  if (const auto transform = world.get<core::Transform>(entity)) {
    text["textWorldBounds"] = title_world_bounds(*box, *transform);
  }
  properties["text"] = std::move(text);
  return properties;
}

}  // namespace quillmere::plugins::mindmap_node
