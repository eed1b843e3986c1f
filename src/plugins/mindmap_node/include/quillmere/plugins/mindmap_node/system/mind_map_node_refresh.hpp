#pragma once

#include <array>
#include <string_view>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/plugins/mindmap_node/components.hpp"

namespace quillmere::core {
struct WorldContext;
}

namespace quillmere::plugins::text {
class FontSource;
}

// A node's look follows from its MindMapNode alone: the title is shown in the text box on the node entity,
// the node's width follows the widest title line, its height the laid-out text, and its outline is a rounded
// rectangle (Geometry, Fill, Stroke, BoundingBox on the node) tinted with the branch colour. These operations
// keep all of that in step. Every write compares first, so refreshing a node that did not change records
// nothing in the change tracker. Entities without a MindMapNode are left alone.
namespace quillmere::plugins::mindmap_node {

// Sizes in world units are these values at font size 18 times the node's scale.
inline constexpr float mind_map_node_min_width = 60.0f;
inline constexpr float mind_map_node_max_width = 360.0f;
inline constexpr float mind_map_title_inset_x = 44.0f;  // both sides together
inline constexpr float mind_map_title_inset_y = 20.0f;
inline constexpr std::array<float, 3> mind_map_title_color = {0.10f, 0.12f, 0.16f};
// A branch colour that does not read.
inline constexpr std::array<float, 3> mind_map_fallback_rgb = {0.49f, 0.36f, 1.0f};

// The node's font size when it is a positive finite number, else 18, within [6, 144].
float mind_map_node_font_size(const MindMapNode& node);
// The font size over 18, within [1/3, 8].
float mind_map_node_scale(const MindMapNode& node);

// Creates the node's title box (marked changed) or brings its sizes, alignment and text in step with the node
// in place, without a change mark. While the box is being edited its text is left alone: the typed text wins
// until take_title_from_text_box copies it back.
void sync_node_title_text_box(core::WorldContext& world, core::Entity node);

// With the world's font store: fit_mind_map_node_to_text; without: fit_mind_map_node_height only. Then
// style_mind_map_node_outline.
void refresh_mind_map_node(core::WorldContext& world, core::Entity node);

// Measures the title at the widest node's wrap width, sets the node's width from its widest line (60 s to
// 360 s), lays the box out at that width and fits the height. While the title is being typed a shrink of up
// to 3 units is not taken, and a node on a side of a horizontal map moves so that its edge facing the parent
// stays. A settled node is recognised from its last fit and is neither measured nor laid out again.
void fit_mind_map_node_to_text(core::WorldContext& world, core::Entity node, text::FontSource& fonts);

// Height = 20 s + the larger of the box's laid-out height and one line of the node's font with its padding;
// written only when it moves by more than half a unit.
void fit_mind_map_node_height(core::WorldContext& world, core::Entity node);

// The outline from the node's shape, size and branch colour; transparent while the external editor holds the
// title box, and for shape none (whose geometry is kept for hit testing and bounds).
void style_mind_map_node_outline(core::WorldContext& world, core::Entity node);

// Copies the title box's plain text into `title` when it differs, without a change mark; nothing without a box.
void take_title_from_text_box(core::WorldContext& world, core::Entity node);

// "#RGB" or "#RRGGBB" (white space and every leading "#" trimmed) as red, green, blue in 0..1; any other length
// or a digit that does not read gives mind_map_fallback_rgb for all three channels.
std::array<float, 3> parse_hex_color_text(std::string_view text);

}  // namespace quillmere::plugins::mindmap_node
