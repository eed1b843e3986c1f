#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/plugins/mindmap_node/components.hpp"
#include "quillmere/plugins/mindmap_node/geometry/mind_map_connector_path.hpp"
#include "quillmere/renderer/runtime/element_renderer.hpp"

// The mind-map renderer draws nothing itself. In every frame in which a map changed it derives what the map
// shows from the node data (title boxes, sizes, outlines, hidden markers, followers, connectors and collapse
// badges) and lays the maps out; the shape, text and connector renderers draw the result. Derived data is
// written straight into the world and compared first, so an unchanged map records nothing.
namespace quillmere::plugins::mindmap_node {

// The badge's geometry is this wide before its scale.
inline constexpr float mind_map_badge_size = 22.0f;
// The gap between a node's edge and its badge, in world units.
inline constexpr float mind_map_badge_gap = 7.0f;
inline constexpr std::int32_t mind_map_badge_z_index = 60;
inline constexpr std::string_view mind_map_toggle_collapse_action = "mindmap_toggle_collapse";

// One badge of an update's plan: the number shown and the colour of the collapsed node's branch.
struct PlannedBadge {
  std::uint64_t count = 0;
  std::array<float, 3> color{};

  friend bool operator==(const PlannedBadge&, const PlannedBadge&) = default;
};

using MindMapBadgeKey = std::pair<core::Entity, MindMapSide>;
using MindMapBadgePlan = std::map<MindMapBadgeKey, PlannedBadge>;

// The nodes below the node, each counted once: a parent cycle in received data ends the walk.
std::uint64_t count_mind_map_descendants(const core::WorldContext& world, core::Entity node);

// The badges the map asks for now: one per side of a collapsed, visible node with nodes folded away there.
MindMapBadgePlan plan_mind_map_badges(const core::WorldContext& world);

// The badge's diameter in world units for the zoom: 7 to 18 pixels on screen, 13 at zoom 1.
float mind_map_badge_diameter(float zoom);

// The zoom of the world's view, 1 when there is none or it is not above 1e-4.
float mind_map_view_zoom(const core::WorldContext& world);

// Redraws every connector from its node's parent to its node, or takes its bounds away while its node is
// hidden. A resolver shows nodes where they are drawn right now (a preview); none uses their Transforms.
void refresh_mind_map_connectors(core::WorldContext& world, const MindMapTransformResolver* resolver);

// Places every badge beside its node's edge at the zoom's size and despawns the badges of nodes that are gone.
void place_mind_map_badges(core::WorldContext& world, const MindMapTransformResolver* resolver);

// Takes the bounds off a hidden node's text entities, so that they are neither drawn nor hit.
void drop_hidden_text_bounds(core::WorldContext& world, core::Entity node);

class MindMapRenderer final : public renderer::ElementRenderer {
 public:
  static constexpr std::string_view renderer_name = "mindmap-node";

  std::string_view name() const override { return renderer_name; }
  void update_world(core::WorldContext& world, std::span<const core::Entity> owned) override;
  std::pair<std::uint32_t, std::uint32_t> counters() const override { return {node_count_, 0}; }
  // Called again next frame while some title still waits for its layout (fonts being fetched).
  // Also while a branch is being removed one generation per update.
  bool keep_animating() const override { return !settled_ || orphans_despawned_; }
  std::span<const core::TypeId> watched_components() const override;
  void prepare(core::WorldContext& world, std::span<const core::Entity> entities, renderer::FrameContext& frame,
               std::vector<renderer::DrawItem>& out) override;

  // Counts the nodes into node_count.
  void count_nodes(const core::WorldContext& world);

  std::uint32_t node_count() const { return node_count_; }
  bool fonts_were_loading() const { return fonts_were_loading_; }
  bool settled() const { return settled_; }
  // How many updates went past the quick exit.
  std::uint64_t full_passes() const { return full_passes_; }

 private:
  bool quick_exit(const core::WorldContext& world, bool force) const;
  void full_pass(core::WorldContext& world, bool force);

  std::uint32_t node_count_ = 0;
  bool fonts_were_loading_ = false;
  bool settled_ = false;
  // The last full pass despawned orphaned nodes, whose children it could not see as orphans yet.
  bool orphans_despawned_ = false;
  std::uint64_t full_passes_ = 0;
};

}  // namespace quillmere::plugins::mindmap_node
