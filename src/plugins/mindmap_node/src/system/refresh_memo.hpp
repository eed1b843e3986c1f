#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/plugins/mindmap_node/components.hpp"
#include "quillmere/plugins/text/system/text_box_sync.hpp"

namespace quillmere::core {
struct WorldContext;
}

// What the last refresh of a node left behind, so that refreshing a node at rest costs a few comparisons. No
// registry key: it is rebuilt whenever it is missing or out of date, and nothing outside the refresh reads it.
namespace quillmere::plugins::mindmap_node {

struct MindMapRefreshMemo {
  static constexpr std::string_view type_path = "quillmere_plugin_mindmap_node::refresh::MindMapRefreshMemo";

  // The title's measure: the signature the title box carried after the fit's last layout, the font size it
  // was measured at and its widest line at the widest node's wrap width. While the box still carries that
  // signature and is not dirty, nothing a layout reads has changed, so the title need not be measured again.
  text::TextLayoutSignature signature;
  float measured_font_size = 0.0f;
  float widest_line = 0.0f;

  // The state a complete refresh found settled, valid while `at_rest` is set. Derived components are only
  // ever replaced by inserts, which raise the world's change counter, and the box is laid out only through
  // inserts of its signature; so while the counter is the one seen then, and the node and the box hold the
  // same values in place, a refresh would find everything as it left it.
  bool at_rest = false;
  std::uint64_t change_counter = 0;
  float node_width = 0.0f;
  float node_height = 0.0f;
  float node_font_size = 0.0f;
  MindMapNodeShape shape = MindMapNodeShape::Rounded;
  std::string branch_color;
  float box_width = 0.0f;
  float box_height = 0.0f;
  float box_font_size = 0.0f;
  float box_padding = 0.0f;
};

// True when the node is at rest as the memo saw it: nothing of the refresh needs doing.
bool mind_map_refresh_at_rest(const core::WorldContext& world, core::Entity node);

// After a complete refresh with fonts: notes the state it left, when the title is neither edited nor dirty.
void remember_mind_map_rest(core::WorldContext& world, core::Entity node);

}  // namespace quillmere::plugins::mindmap_node
