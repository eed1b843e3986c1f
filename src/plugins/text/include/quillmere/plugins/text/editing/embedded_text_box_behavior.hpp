#pragma once

// The editing hooks of an element whose text is a text box: the element's own box (a text, a sticky note, a
// table cell, a mind-map node, a task card) or the box of an entity it owns (a stack's title label). Every
// hook goes to that box through the text box editing functions, the element's point moved into the box's
// frame first. A kind derives from it, says where its box is and how its points map, and wraps a hook
// where it keeps something of its own in step (its derived hook calls this one around its bookkeeping).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/plugins/element_behavior.hpp"
#include "quillmere/core/spatial/rect.hpp"
#include "quillmere/core/spatial/vec2.hpp"

namespace quillmere::core {
struct WorldContext;
}

namespace quillmere::plugins::text {

class EmbeddedTextBoxBehavior : public core::ElementBehavior {
 public:
  // Whether the element has a text box to edit.
  bool has_text(const core::WorldContext& world, core::Entity entity) const override;
  // A point the box does not take (caret_point answers none) begins no editing; without a point the caret
  // stays where the text has it.
  void begin_editing(core::WorldContext& world, core::Entity entity, std::optional<core::Vec2> point) const override;
  void select_word_at(core::WorldContext& world, core::Entity entity, core::Vec2 point) const override;
  void end_editing(core::WorldContext& world, core::Entity entity) const override;
  bool edit_key(core::WorldContext& world, core::Entity entity, std::string_view text, std::string_view key,
                core::KeyModifiers modifiers) const override;
  void pointer_down(core::WorldContext& world, core::Entity entity, core::Vec2 point) const override;
  void pointer_drag(core::WorldContext& world, core::Entity entity, core::Vec2 point) const override;
  void pointer_up(core::WorldContext& world, core::Entity entity, core::Vec2 point) const override;

  // Typing over a selected element, the selected text and the caret at the text's edge: the box's own
  // answers where takes_selection_typing says so, else the element behaviour's defaults (no text, false).
  bool caret_at_edge(const core::WorldContext& world, core::Entity entity, std::string_view arrow_key) const override;
  bool edit_with_text(core::WorldContext& world, core::Entity entity, std::optional<std::string> text) const override;
  std::optional<std::string> selected_text(const core::WorldContext& world, core::Entity entity) const override;
  bool replace_selection(core::WorldContext& world, core::Entity entity, std::string_view text) const override;

 protected:
  // The entity that holds the box: the element itself unless the kind keeps it elsewhere; none leaves every
  // hook without effect (false, no text).
  virtual std::optional<core::Entity> text_box_entity(const core::WorldContext& world, core::Entity entity) const;
  // Where a click that begins editing or selects a word lands in the box's frame; none drops the click.
  virtual std::optional<core::Vec2> caret_point(const core::WorldContext& world, core::Entity entity,
                                                core::Vec2 point) const;
  // Where a drag selection's point lands in the box's frame; none drops that step of the drag.
  virtual std::optional<core::Vec2> drag_point(const core::WorldContext& world, core::Entity entity,
                                               core::Vec2 point) const;
  // Whether the kind edits through the box's selection hooks (typing over a selected element, copying its
  // selected text, moving out of it at an edge).
  virtual bool takes_selection_typing() const;
};

// An element with an embedded text box that is resized to its own size (a sticky note, a stack of them):
// every resize, from a layout's size, a rectangle or a handle, calls resize_to_size, a rectangle's sides
// taken at least 1 and a handle's mode playing no part; a resize by a handle changes the one component that
// carries the element's size and text, which is also the one its text edits are recorded on.
class OwnSizeTextBoxBehavior : public EmbeddedTextBoxBehavior {
 public:
  bool resizes_by_size(const core::WorldContext& world, core::Entity entity) const override;
  bool uses_own_size_resize(std::uint8_t mode) const override;
  void set_size(float width, float height, bool flag, core::WorldContext& world, core::Entity entity) const override;
  bool set_size_from_rect(const core::Rect& rect, bool flag, core::WorldContext& world,
                          core::Entity entity) const override;
  bool resize_to_rect(const core::Rect& rect, std::uint8_t mode, core::WorldContext& world,
                      core::Entity entity) const override;
  // The sized component when by a handle, else none of them.
  std::optional<std::vector<std::string>> resized_component_types(bool by_handle) const override;
  std::optional<std::string> text_component_type() const override;

 protected:
  // Gives the element the size; false, with nothing changed, when it cannot take it.
  virtual bool resize_to_size(core::WorldContext& world, core::Entity entity, float width, float height) const = 0;
  // The registry key of the component that carries the element's size and its text: a constant text.
  virtual std::string_view sized_component_key() const = 0;
};

}  // namespace quillmere::plugins::text
