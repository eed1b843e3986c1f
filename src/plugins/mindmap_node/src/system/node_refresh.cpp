#include <cmath>

#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/plugins/mindmap_node/components.hpp"
#include "quillmere/plugins/mindmap_node/system/mind_map_node_refresh.hpp"
#include "quillmere/plugins/text/fonts/font_loader.hpp"
#include "system/refresh_memo.hpp"
#include "system/refresh_sizes.hpp"

namespace quillmere::plugins::mindmap_node {

namespace {
}  // namespace

float mind_map_node_font_size(const MindMapNode& node) {
  const float size = std::isfinite(node.font_size) && node.font_size > 0.0f ? node.font_size
                                                                             : MindMapNode::default_font_size;
  return clamp_ignoring_nan(size, node_min_font_size, node_max_font_size);
}

float mind_map_node_scale(const MindMapNode& node) {
  return mind_map_node_font_size(node) / MindMapNode::default_font_size;
}

void refresh_mind_map_node(core::WorldContext& world, core::Entity node) {
  // Every node is refreshed every frame; one at rest is recognised before anything is looked up or measured.
  if (mind_map_refresh_at_rest(world, node)) return;
  const auto* shared = world.resource<text::SharedFontLoader>();
  if (shared != nullptr) {
    // The borrow holds the shared cell itself, not the table's handle, so no handle is copied per node.
    auto fonts = shared->borrow_mut();
    fit_mind_map_node_to_text(world, node, *fonts);
  } else {
    fit_mind_map_node_height(world, node);
  }
  style_mind_map_node_outline(world, node);
  // Rest is noted only for a fit to the text: without fonts the width is not the title's yet.
  if (shared != nullptr) remember_mind_map_rest(world, node);
}

}  // namespace quillmere::plugins::mindmap_node
