#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/ecs/world_system.hpp"
#include "quillmere/core/spatial/vec2.hpp"
#include "quillmere/plugins/mindmap_node/components.hpp"
#include "quillmere/utils/color.hpp"

// The round buttons beside mind-map nodes: a collapse toggle on each side of every expanded node with
// children there, for the map under or near the pointer; and add buttons around the one node under the
// pointer (a branch on each side of a root; a child beyond and a sibling beside any other node), kept while
// the pointer travels from the node to them. They are local entities spawned and despawned straight in the
// world, never commands, so they are neither sent nor undone; their sizes are pixels (world units over the
// zoom). A click raises the button's action with {"node_id"} or {"node_id", "side"}.
namespace quillmere::plugins::mindmap_node {

inline constexpr std::string_view mind_map_add_child_action = "mindmap_add_child";
inline constexpr std::string_view mind_map_add_sibling_action = "mindmap_add_sibling";
inline constexpr std::string_view mind_map_add_branch_action = "mindmap_add_branch";
inline constexpr std::int32_t mind_map_hover_button_z_index = 100;
// Below this zoom no hover button is shown.
inline constexpr float mind_map_hover_min_zoom = 0.35f;

enum class MindMapHoverIcon : std::uint8_t { Plus, Minus, Sibling };

// One node of the hovered map, as the toggles are built from it.
struct MindMapHoverRecord {
  core::Entity entity;
  std::optional<core::Entity> parent;
  float width = 0.0f;
  float height = 0.0f;
  float x = 0.0f;
  float y = 0.0f;
  std::array<float, 3> color{};  // the branch colour, each channel in 0..1
  bool collapsed = false;
  std::optional<MindMapSide> side;
  std::uint64_t color_hash = 0;  // of the branch colour's text; feeds the fingerprint only

  friend bool operator==(const MindMapHoverRecord&, const MindMapHoverRecord&) = default;
};

// Keeps the buttons, once per frame after the renderers' world updates. Given an interaction state, the
// selected node counts as hovered, a drag removes every button and connectors and badges follow the drag
// previews; without one, nodes stand where their Transforms put them. Buttons are rebuilt only when what
// they were built from changes, compared at half-pixel precision, so a still pointer costs only the reads.
class MindMapHoverButtons final : public core::WorldSystem {
 public:
  void run(core::WorldContext& world, core::InteractionState* interaction) override;

  bool toggle_state_valid = false;
  std::uint64_t toggle_fingerprint = 0;
  bool add_state_valid = false;
  std::uint64_t add_key_node = 0;
  std::int64_t add_key_zoom = 0;
  std::int64_t add_key_x = 0;
  std::int64_t add_key_y = 0;
  std::int64_t add_key_width = 0;
  // round(2 × zoom × height) × 256 + (1 when collapsed) + 2 × the node's child-side bits.
  std::int64_t add_key_height_flags = 0;
  std::vector<core::Entity> add_buttons;
  std::vector<core::Entity> toggle_buttons;
  std::optional<core::Entity> add_anchor;
  std::optional<core::Entity> toggle_map_root;

 private:
  void run_toggles(core::WorldContext& world, const core::InteractionState* interaction, float zoom);
  void run_add_buttons(core::WorldContext& world, const core::InteractionState* interaction, float zoom);
  void clear_toggles(core::WorldContext& world);
  void clear_add_buttons(core::WorldContext& world);
};

// What the plug-in's row registers with the late systems: the buttons as the frame loop runs them, without
// its interaction state, so nothing counts as selected or dragged and nodes stand at their Transforms.
class MindMapFrameHoverButtons final : public core::WorldSystem {
 public:
  void run(core::WorldContext& world, core::InteractionState*) override { buttons.run(world, nullptr); }

  MindMapHoverButtons buttons;
};

// Spawns one button centred at (x, y), `size` across, with its icon; a toggle passes its node's branch colour
// as `color_style` (white disc, coloured ring and icon, clicked within 22 pixels), an add button none.
core::Entity create_hover_button(core::WorldContext& world, float x, float y, float size, float zoom,
                                 std::string_view action, core::Entity node, std::optional<MindMapSide> side,
                                 MindMapHoverIcon icon, std::optional<std::array<float, 3>> color_style);

// One stroke of a button's icon: a rounded bar `width` × `height` at (dx, dy) from the button's centre,
// turned by `rotation` radians, drawn just above the button.
core::Entity add_icon_stroke(core::WorldContext& world, core::Entity button, float width, float height, float dx,
                             float dy, float rotation, utils::Color color);
core::Entity add_centred_icon_stroke(core::WorldContext& world, core::Entity button, float width, float height,
                                     utils::Color color);

// Despawns every listed button with its icon strokes and empties the list.
void remove_hover_buttons(core::WorldContext& world, std::vector<core::Entity>& buttons);

// (x, y) moved `distance` towards the side along the map's main axis.
core::Vec2 hover_button_position(bool horizontal, float x, float y, MindMapSide side, float distance);

// Round to nearest with halves away from zero; beyond the range of i64 the nearest end of it, NaN 0.
std::int64_t mind_map_hover_key(double value);

}  // namespace quillmere::plugins::mindmap_node
