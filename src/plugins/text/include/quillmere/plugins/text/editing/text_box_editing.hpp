#pragma once

// In-place editing of a text box: keys, typed text, word and drag selection, ending editing, the point
// test and sizing. Every text change goes through the display text; caret and selection positions are
// byte offsets into it. The hooks only record what pointer points ask for (pending clicks, word selections,
// drags, line moves): the next synchronisation resolves them against the laid-out lines.
//
// Each hook takes the world and the box entity. An entity without a TextBoxContent changes nothing and
// answers false or none. "Marked changed" means the box's TextBoxContent is marked in the change tracker,
// which makes the text systems look at the box in the next frame. "Now" is the world clock.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/plugins/element_behavior.hpp"
#include "quillmere/core/spatial/rect.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/plugins/text/editing/embedded_text_box_behavior.hpp"

namespace quillmere::core {
struct WorldContext;
class ElementBehaviors;
}  // namespace quillmere::core

namespace quillmere::plugins::text {

using core::text::TextPoint;

// Enters editing, optionally with a click to turn into a caret.
void text_box_begin_editing(core::WorldContext& world, core::Entity entity, std::optional<TextPoint> point);
// Records a double click while editing; refused right after editing began, so the double click that
// starts editing only places the caret.
void text_box_select_word_at(core::WorldContext& world, core::Entity entity, std::optional<TextPoint> point);
// Leaves editing (unless the external editor holds the box) and despawns the caret and selection entities.
void text_box_end_editing(core::WorldContext& world, core::Entity entity);

// One key press while editing: `code` is the physical key name ("ArrowLeft", "KeyA", "Enter"), `text`
// what it typed. True when handled; Alt plays no part.
bool handle_text_box_key(core::WorldContext& world, core::Entity entity, std::string_view text, std::string_view code,
                         bool shift, bool ctrl, bool alt, bool meta);
// Whether an arrow key would leave the text (for moving to a neighbouring table cell).
bool text_box_caret_at_edge(const core::WorldContext& world, core::Entity entity, std::string_view code);
// Starts editing a selected element: a typed text replaces the whole content, none puts the caret at the end.
bool text_box_edit_with_text(core::WorldContext& world, core::Entity entity, std::optional<std::string_view> text);
std::optional<std::string> text_box_selected_text(const core::WorldContext& world, core::Entity entity);
// Replaces the selection (or inserts at the caret); an empty text over a collapsed selection is no edit.
bool text_box_replace_selection(core::WorldContext& world, core::Entity entity, std::string_view text);

// The drag selection; points are in the element's own frame (from its BoundingBox minimum, unscaled).
void text_box_pointer_down(core::WorldContext& world, core::Entity entity, float x, float y);
void text_box_pointer_drag(core::WorldContext& world, core::Entity entity, float x, float y);
void text_box_pointer_up(core::WorldContext& world, core::Entity entity);

// The element's scaled rectangle at its position, turned by its rotation about the rectangle's centre;
// edges count as inside.
bool text_box_contains_point(const core::Transform& transform, const core::BoundingBox& bounds, float x, float y);

// Sizing from outside. True when the entity has a text box.
bool text_box_set_size(core::WorldContext& world, core::Entity entity, float width, float height, bool force);
bool text_box_fit_to_rect(core::WorldContext& world, core::Entity entity, const core::Rect& rect, bool force);
// Force is set only for mode 2.
bool text_box_fit_to_rect_for_mode(core::WorldContext& world, core::Entity entity, const core::Rect& rect,
                                   std::uint8_t mode);

// "text.content" when the resize goes through a handle, else nothing.
std::vector<std::string> text_box_resize_components(bool by_handle);
std::string_view text_box_component_key();

// The behaviour of every entity with a TextBoxContent that no more specific behaviour claims: its own box,
// typing over it when selected included. Holds no data.
class TextBoxBehavior final : public EmbeddedTextBoxBehavior {
 public:
  bool contains_point(core::Vec2 point, const core::Transform& transform,
                      const core::BoundingBox& bounds) const override;
  bool hit_test(core::Vec2 point, const core::Transform& transform, const core::BoundingBox& bounds,
                const core::WorldContext& world, core::Entity entity, float tolerance) const override;
  bool resizes_by_size(const core::WorldContext& world, core::Entity entity) const override;
  bool uses_own_size_resize(std::uint8_t mode) const override;
  void set_size(float width, float height, bool flag, core::WorldContext& world, core::Entity entity) const override;
  bool set_size_from_rect(const core::Rect& rect, bool flag, core::WorldContext& world,
                          core::Entity entity) const override;
  bool resize_to_rect(const core::Rect& rect, std::uint8_t mode, core::WorldContext& world,
                      core::Entity entity) const override;
  std::optional<std::vector<std::string>> resized_component_types(bool by_handle) const override;
  std::optional<std::string> text_component_type() const override;

 protected:
  bool takes_selection_typing() const override;
};

// The matcher of TextBoxBehavior.
bool has_text_box(const core::WorldContext& world, core::Entity entity);
// Appends (has_text_box, TextBoxBehavior) at the end of the list, behind every more specific behaviour.
void register_text_box_behavior(core::ElementBehaviors& behaviors);

}  // namespace quillmere::plugins::text
