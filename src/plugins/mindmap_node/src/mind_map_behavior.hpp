#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillmere/core/plugins/element_behavior.hpp"
#include "quillmere/plugins/text/editing/embedded_text_box_behavior.hpp"

namespace quillmere::plugins::mindmap_node {

// How the select tool and the host treat a node. A root moves freely; any other node moves only in a map
// laid out by hand. Resizing scales the node's title rather than stretching it (corner handles only), and a
// drag that ends across the root of a manual map turns the branch over. The title is typed in the node's
// own text box: the box's hooks do the editing, and the node takes the typed text as its title after every
// handled key and at the end. Holds no data.
class MindMapBehavior final : public text::EmbeddedTextBoxBehavior {
 public:
  // A node drags its branch and the connectors to its parent along.
  bool drag_redraws_board() const override { return true; }
  std::optional<bool> can_move(const core::WorldContext& world, core::Entity entity) const override;
  std::uint8_t handle_mode(const core::WorldContext& world, core::Entity entity) const override;
  bool resizes_by_size(const core::WorldContext& world, core::Entity entity) const override;
  bool uses_own_size_resize(std::uint8_t mode) const override;
  bool resize_to_rect(const core::Rect& rect, std::uint8_t mode, core::WorldContext& world,
                      core::Entity entity) const override;
  std::vector<std::string> snapshot_component_types() const override;
  std::optional<std::vector<std::string>> resized_component_types(bool flag) const override;
  void kind_hook_c(core::WorldContext& world, core::Entity entity, bool was_resize) const override;
  std::optional<std::string> text_component_type() const override;
  void begin_editing(core::WorldContext& world, core::Entity entity, std::optional<core::Vec2> point) const override;
  void end_editing(core::WorldContext& world, core::Entity entity) const override;
  bool edit_key(core::WorldContext& world, core::Entity entity, std::string_view text, std::string_view key,
                core::KeyModifiers modifiers) const override;
};

}  // namespace quillmere::plugins::mindmap_node
