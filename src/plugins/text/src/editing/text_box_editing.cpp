/*
 * Turns keys, inserted text, pointer input and resize requests into changes on an entity's
 * TextBoxContent. Keys go through apply_key, which works on byte offsets in the plain display text
 * built from the blocks; replace_range carries an edit back into the styled blocks. No lines are
 * laid out here: the functions set dirty flags or a pending click, drag or vertical move to be
 * resolved later. Content is changed in an inner scope, and the entity is marked changed once that
 * scope has closed. TextBoxBehavior forwards to the same free functions.
 */
#include "quillmere/plugins/text/editing/text_box_editing.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/world_clock.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/core/text/caret.hpp"
#include "quillmere/core/text/display_text.hpp"
#include "quillmere/core/text/text_world.hpp"
#include "quillmere/plugins/text/components.hpp"
#include "quillmere/utils/utf8.hpp"

namespace quillmere::plugins::text {

namespace {

namespace ct = core::text;
using ct::TextBoxContent;
using ct::TextPosition;

struct Range {
  std::size_t lo = 0;
  std::size_t hi = 0;
  bool collapsed() const { return lo == hi; }
};

// Orders the two ends, because the focus lies before the anchor after selecting backwards: anchor
// 7 and focus 3 give [3, 7).
Range selection_of(const TextBoxContent& content) {
  const auto a = static_cast<std::size_t>(content.anchor.offset);
  const auto f = static_cast<std::size_t>(content.focus.offset);
  return {std::min(a, f), std::max(a, f)};
}

void place_caret(TextBoxContent& content, std::size_t offset) {
  content.anchor = content.focus = TextPosition{offset, true};
}

// Replaces [lo, hi) of the display text by `inserted`, carrying the styles along; the caret goes after it.
void replace_range(TextBoxContent& content, const std::string& display, Range range, std::string_view inserted) {
  // The blocks are updated from the whole edited text plus the place and lengths of the change.
  // Replacing [1, 3) of "hello" by "X" passes start 1, removed 2, inserted 1 and "hXlo", and puts
  // the caret at 2. A lo past the end of display makes std::string::replace throw.
  std::string edited = display;
  edited.replace(range.lo, range.hi - range.lo, inserted);
  content.blocks = ct::apply_plain_text_edit(content.blocks, range.lo, range.hi - range.lo, inserted.size(), edited);
  place_caret(content, range.lo + inserted.size());
}

// A typed text that is one character and no control character; an input-method text of several characters
// comes through the replacement hook instead.
std::vector<ct::ListItem>& items_of(ct::TextBlock& block) {
  if (auto* bullets = std::get_if<ct::BulletList>(&block)) return bullets->items;
  return std::get<ct::NumberedList>(block).items;
}

// Splits the list item holding the caret at the caret; the caret lands at the start of the new item's text.
bool split_list_item(TextBoxContent& content, std::size_t caret) {
  const auto found = ct::list_item_at(content.blocks, caret);
  if (!found) return false;
  auto& block = content.blocks[found->block];
  const bool numbered = std::holds_alternative<ct::NumberedList>(block);
  auto& items = items_of(block);
  ct::ListItem& item = items[found->item];

  std::vector<ct::TextSpan> head;
  std::vector<ct::TextSpan> tail;
  std::size_t position = found->text_start;
  // Spans ending at or before the caret move to head, those starting at or after it move to tail,
  // and one that straddles it is cut in two, both halves keeping its style.
  for (auto& span : item.spans) {
    const std::size_t start = position;
    const std::size_t end = start + span.text.size();
    position = end;
    if (end <= caret) {
      head.push_back(std::move(span));
    } else if (start < caret) {
      // Offset inside this span: a span starting at 10 with the caret at 13 is cut after 3 bytes.
      // The loop steps back while the cut would fall inside a multi-byte character, which would
      // leave broken UTF-8 on both sides.
      std::size_t cut = caret - start;
      while (cut > 0 && utils::is_utf8_continuation(span.text[cut])) --cut;
      if (cut > 0) head.push_back(ct::TextSpan::with_style(span.text.substr(0, cut), span.style));
      if (cut < span.text.size()) tail.push_back(ct::TextSpan::with_style(span.text.substr(cut), span.style));
    } else {
      tail.push_back(std::move(span));
    }
  }
  // Both items keep at least one span, so a split at the very start or end of the text leaves an
  // empty item.
  if (head.empty()) head.push_back(ct::TextSpan::plain(""));
  if (tail.empty()) tail.push_back(ct::TextSpan::plain(""));
  // The level is copied and the old item finished before the insert, because inserting may
  // reallocate the vector and leave item dangling.
  const std::uint8_t level = item.indent_level;
  item.spans = std::move(head);
  const std::size_t new_index = found->item + 1;
  items.insert(items.begin() + static_cast<std::ptrdiff_t>(new_index), ct::ListItem{std::move(tail), level});
  // The caret skips one byte for the line break and then the new item's marker. Item numbers count
  // from 1, so splitting the ninth item gives new_index 9, number "10" and a marker of 2 + 2 = 4
  // bytes: a caret at 50 moves to 55.
  const std::size_t marker = numbered ? std::to_string(new_index + 1).size() + 2 : ct::bullet_marker.size();
  place_caret(content, caret + 1 + marker);
  return true;
}

// Tells handle_text_box_key what to refresh: Moved and Deferred touch only the selection, Edited
// needs a new layout, and Unhandled reports the key as not taken.
enum class KeyOutcome { Unhandled, Moved, Deferred, Edited };

// The order of the checks matters: movement and select-all come before text input, and text input
// is skipped while command is held, so a shortcut not listed here ends as Unhandled instead of
// typing its letter.
KeyOutcome apply_key(TextBoxContent& content, std::string_view text, std::string_view code, bool shift,
                     bool command) {
  const std::string display = ct::blocks_to_plain_text(content.blocks);
  const std::size_t n = display.size();
  auto move_focus = [&](TextPosition focus) {
    content.focus = focus;
    if (!shift) content.anchor = focus;
    return KeyOutcome::Moved;
  };
  const auto focus = static_cast<std::size_t>(content.focus.offset);

  if (code == "ArrowLeft") {
    return move_focus(command ? ct::word_left_position(focus, display)
                              : ct::previous_caret_position(focus, content.focus.downstream, display));
  }
  if (code == "ArrowRight") {
    return move_focus(command ? ct::word_right_position(focus, display)
                              : ct::next_caret_position(focus, content.focus.downstream, display));
  }
  if (code == "ArrowUp" || code == "ArrowDown") {
    const int direction = code == "ArrowUp" ? -1 : 1;
    // Moving by line needs the laid-out lines, which an edit discards. Direction and shift state
    // are stored until lines exist again, and the caret stays where it is for now.
    if (!content.layout) {
      content.pending_vertical_move = direction;
      content.vertical_move_extends = shift;
      return KeyOutcome::Deferred;
    }
    const ct::Selection current{content.anchor, content.focus};
    const auto& lines = content.layout->lines;
    const ct::Selection moved = direction < 0 ? ct::move_caret_line_up(current, lines, shift)
                                              : ct::move_caret_line_down(current, lines, n, shift);
    content.anchor = moved.anchor;
    content.focus = moved.focus;
    return KeyOutcome::Moved;
  }
  if (code == "Home") return move_focus(TextPosition{0, true});
  if (code == "End") return move_focus(TextPosition{n, false});
  if (code == "KeyA" && command) {
    content.anchor = TextPosition{0, true};
    content.focus = TextPosition{n, false};
    return KeyOutcome::Moved;
  }

  const Range range = selection_of(content);
  if (!command && utils::is_single_printable_utf8(text)) {
    replace_range(content, display, range, text);
    return KeyOutcome::Edited;
  }
  if (code == "Backspace") {
    if (!range.collapsed()) {
      replace_range(content, display, range, "");
    } else if (range.lo > 0) {
      const TextPosition back = ct::previous_caret_position(range.lo, content.focus.downstream, display);
      replace_range(content, display, Range{static_cast<std::size_t>(back.offset), range.lo}, "");
    }
    // At offset 0 nothing is removed, yet the key still counts as handled and is reported as an
    // edit.
    return KeyOutcome::Edited;
  }
  if (code == "Delete") {
    if (!range.collapsed()) {
      replace_range(content, display, range, "");
    } else if (range.lo < n) {
      const TextPosition next = ct::next_caret_position(range.lo, content.focus.downstream, display);
      // The removed text lies after the caret, so its offset stays valid. replace_range sets a
      // fresh caret there; restoring the saved positions keeps the focus's downstream flag as it
      // was.
      const TextPosition anchor = content.anchor;
      const TextPosition kept_focus = content.focus;
      replace_range(content, display, Range{range.lo, static_cast<std::size_t>(next.offset)}, "");
      content.anchor = anchor;
      content.focus = kept_focus;
    }
    return KeyOutcome::Edited;
  }
  if (code == "Enter" && !content.single_line) {
    // Only a bare caret can split a list item; with a selection, or outside a list, the range is
    // replaced by a newline.
    if (!range.collapsed() || !split_list_item(content, range.lo)) replace_range(content, display, range, "\n");
    return KeyOutcome::Edited;
  }
  return KeyOutcome::Unhandled;
}

bool editable(const TextBoxContent& content) { return content.is_editing && !content.js_editing; }

}  // namespace

// Can be called again while editing: the click and caret clock are renewed, but
// editing_just_started becomes false and no new layout is requested. Without a point, an earlier
// pending click is dropped.
void text_box_begin_editing(core::WorldContext& world, core::Entity entity, std::optional<TextPoint> point) {
  {
    auto content = ct::text_box_content_mut(world, entity);
    if (!content) return;
    const bool was_editing = content->is_editing;
    content->is_editing = true;
    content->editing_just_started = !was_editing;
    content->pending_click = point;
    content->caret_clock = core::world_now_ms(world);
    if (!was_editing) content->layout_dirty = true;
  }
  ct::mark_text_box_content_changed(world, entity);
}

// Refused while editing_just_started is still set, so the click that opened the editor keeps its
// effect. Otherwise the word selection takes the place of the pending click.
void text_box_select_word_at(core::WorldContext& world, core::Entity entity, std::optional<TextPoint> point) {
  if (!point) return;
  {
    auto content = ct::text_box_content_mut(world, entity);
    if (!content || !editable(*content) || content->editing_just_started) return;
    content->pending_word_select = point;
    content->pending_click.reset();
    content->layout_dirty = true;
    content->caret_clock = core::world_now_ms(world);
  }
  ct::mark_text_box_content_changed(world, entity);
}

void text_box_end_editing(core::WorldContext& world, core::Entity entity) {
  {
    auto content = ct::text_box_content_mut(world, entity);
    if (!content || content->js_editing) return;
    content->is_editing = false;
    place_caret(*content, 0);
    // While typing, a clipped box scrolled to keep the caret in view; that scroll is this screen's alone, so
    // an edited box would go on showing its end here while every other screen shows its start.
    content->scroll_y = 0.0f;
    content->layout_dirty = true;
  }
  ct::mark_text_box_content_changed(world, entity);
  std::vector<core::Entity> doomed;
  {
    auto links = ct::text_box_links_mut(world, entity);
    if (!links) return;
    // The ids are taken out of the links first, so the component does not go on naming dead
    // entities. Despawning waits until the links scope has closed, because it changes the world.
    doomed = std::exchange(links->selection_entities, {});
    if (links->caret_entity) doomed.push_back(*std::exchange(links->caret_entity, std::nullopt));
  }
  ct::mark_text_box_links_changed(world, entity);
  for (core::Entity doomed_entity : doomed) (void)world.despawn(doomed_entity);
}

bool handle_text_box_key(core::WorldContext& world, core::Entity entity, std::string_view text, std::string_view code,
                         bool shift, bool ctrl, bool alt, bool meta) {
  (void)alt;
  KeyOutcome outcome;
  {
    auto content = ct::text_box_content_mut(world, entity);
    if (!content || !editable(*content)) return false;
    content->caret_clock = core::world_now_ms(world);
    outcome = apply_key(*content, text, code, shift, ctrl || meta);
    switch (outcome) {
      case KeyOutcome::Unhandled: return false;
      case KeyOutcome::Moved:
      case KeyOutcome::Deferred: content->selection_dirty = true; break;
      case KeyOutcome::Edited:
        // A vertical move before the next layout waits for it instead of using stale lines.
        content->layout.reset();
        content->layout_dirty = true;
        break;
    }
  }
  ct::mark_text_box_content_changed(world, entity);
  return true;
}

// Tells whether the caret is already at the text's limit in the arrow's direction. A selection
// gives false, and so do up and down without laid-out lines. With three lines, ArrowDown is at the
// edge on line index 2.
bool text_box_caret_at_edge(const core::WorldContext& world, core::Entity entity, std::string_view code) {
  auto content = ct::text_box_content(world, entity);
  if (!content || !content->is_editing || content->anchor.offset != content->focus.offset) return false;
  const auto offset = content->focus.offset;
  if (code == "ArrowLeft") return offset == 0;
  if (code == "ArrowRight") return offset == ct::blocks_to_plain_text(content->blocks).size();
  if (code != "ArrowUp" && code != "ArrowDown") return false;
  if (!content->layout || content->layout->lines.empty()) return false;
  const std::size_t line = ct::line_of_position(content->focus, content->layout->lines);
  return code == "ArrowUp" ? line == 0 : line + 1 == content->layout->lines.size();
}

// Enters editing in one call: a given text replaces the whole content, while no text just puts the
// caret at the end. An empty string differs from no text, since it clears the box.
bool text_box_edit_with_text(core::WorldContext& world, core::Entity entity, std::optional<std::string_view> text) {
  {
    auto content = ct::text_box_content_mut(world, entity);
    if (!content) return false;
    content->is_editing = true;
    const std::string display = ct::blocks_to_plain_text(content->blocks);
    if (text) {
      replace_range(*content, display, Range{0, display.size()}, *text);
    } else {
      place_caret(*content, display.size());
    }
    content->layout_dirty = true;
    content->selection_dirty = true;
  }
  ct::mark_text_box_content_changed(world, entity);
  return true;
}

// Needs only is_editing, so text can be read even while js_editing blocks replacement. Offsets are
// cut to the display text: [3, 9) of a 5-byte text gives its last two bytes.
std::optional<std::string> text_box_selected_text(const core::WorldContext& world, core::Entity entity) {
  auto content = ct::text_box_content(world, entity);
  if (!content || !content->is_editing) return std::nullopt;
  const Range range = selection_of(*content);
  if (range.collapsed()) return std::nullopt;
  const std::string display = ct::blocks_to_plain_text(content->blocks);
  if (range.lo >= display.size()) return std::nullopt;
  return display.substr(range.lo, std::min(range.hi, display.size()) - range.lo);
}

bool text_box_replace_selection(core::WorldContext& world, core::Entity entity, std::string_view text) {
  {
    auto content = ct::text_box_content_mut(world, entity);
    if (!content || !editable(*content)) return false;
    const std::string display = ct::blocks_to_plain_text(content->blocks);
    Range range = selection_of(*content);
    // The upper end is clamped first, then the lower one against it, so lo <= hi holds: with 5
    // bytes of text, [7, 9) becomes [5, 5) and the text is appended.
    range.hi = std::min(range.hi, display.size());
    range.lo = std::min(range.lo, range.hi);
    if (text.empty() && range.collapsed()) return false;
    replace_range(*content, display, range, text);
    // The old lines no longer match the text, so a following ArrowUp or ArrowDown is deferred
    // until a new layout exists.
    content->layout.reset();
    content->layout_dirty = true;
    content->selection_dirty = true;
    content->caret_clock = core::world_now_ms(world);
  }
  ct::mark_text_box_content_changed(world, entity);
  return true;
}

void text_box_pointer_down(core::WorldContext& world, core::Entity entity, float x, float y) {
  {
    auto content = ct::text_box_content_mut(world, entity);
    if (!content || !content->is_editing) return;
    content->drag_anchor = content->pending_click = TextPoint{x, y};
    content->selection_dirty = true;
  }
  ct::mark_text_box_content_changed(world, entity);
}

void text_box_pointer_drag(core::WorldContext& world, core::Entity entity, float x, float y) {
  {
    auto content = ct::text_box_content_mut(world, entity);
    // drag_anchor is set from pointer down to pointer up, so moves outside a press are ignored.
    // The latest point overwrites pending_drag.
    if (!content || !content->is_editing || !content->drag_anchor) return;
    content->pending_drag = TextPoint{x, y};
    content->selection_dirty = true;
  }
  ct::mark_text_box_content_changed(world, entity);
}

// pending_click is left alone, so a quick press and release still keeps its click; a drag point
// not yet used is dropped.
void text_box_pointer_up(core::WorldContext& world, core::Entity entity) {
  {
    auto content = ct::text_box_content_mut(world, entity);
    if (!content) return;
    content->drag_anchor.reset();
    content->pending_drag.reset();
  }
  ct::mark_text_box_content_changed(world, entity);
}

bool text_box_contains_point(const core::Transform& transform, const core::BoundingBox& bounds, float x, float y) {
  // A negative scale swaps the corners, hence the min and max below: bounds 0 to 10 with scale -2
  // and position 100 give 100 and 80, so the box spans 80 to 100.
  const float x0 = bounds.min.x * transform.scale.x + transform.position.x;
  const float x1 = bounds.max.x * transform.scale.x + transform.position.x;
  const float y0 = bounds.min.y * transform.scale.y + transform.position.y;
  const float y1 = bounds.max.y * transform.scale.y + transform.position.y;
  const float min_x = std::min(x0, x1), max_x = std::max(x0, x1);
  const float min_y = std::min(y0, y1), max_y = std::max(y0, y1);
  if (std::fabs(transform.rotation) < 0.001f) return x >= min_x && x <= max_x && y >= min_y && y <= max_y;
  // Turns the point back by the rotation around the centre of the scaled box, then compares with
  // half the size. For a quarter turn, a box 20 wide and 4 high and a point at dx 0, dy 5, local_x
  // is 5 and local_y 0: a hit, though the unrotated box would miss.
  const float dx = x - (min_x + max_x) * 0.5f;
  const float dy = y - (min_y + max_y) * 0.5f;
  const float c = std::cos(transform.rotation);
  const float s = std::sin(transform.rotation);
  const float local_x = c * dx + s * dy;
  const float local_y = c * dy - s * dx;
  return std::fabs(local_x) <= (max_x - min_x) * 0.5f && std::fabs(local_y) <= (max_y - min_y) * 0.5f;
}

bool text_box_set_size(core::WorldContext& world, core::Entity entity, float width, float height, bool force) {
  std::optional<core::BoundingBox> bounds;
  {
    auto content = ct::text_box_content_mut(world, entity);
    if (!content) return false;
    content->width = width;
    // A box with no stored height keeps none unless forced or in ShrinkToFit mode; the given
    // height then serves only for the bounds below. A stored height changes only by more than
    // 0.01, so rounding noise does not alter it.
    const bool replace = force || content->auto_fit == ct::AutoFit::ShrinkToFit ||
                         (content->height && std::fabs(*content->height - height) > 0.01f);
    if (replace) content->height = height;
    content->layout_dirty = true;
    if (!world.world.has<core::Geometry>(entity)) {
      // Shapes keep their own bounds; a text box takes its size.
      const float w = std::max(width, 1.0f);
      const float h = std::max(content->height.value_or(height), 1.0f);
      // A centred box grows evenly around its origin: origin (100, 50) with 40 by 20 gives (80,
      // 40) to (120, 60). Otherwise the corner stays at (0, 0).
      if (content->centered) {
        const core::Vec2 origin{content->origin.x, content->origin.y};
        bounds = core::BoundingBox{origin - core::Vec2{w * 0.5f, h * 0.5f}, origin + core::Vec2{w * 0.5f, h * 0.5f}};
      } else {
        bounds = core::BoundingBox{{0.0f, 0.0f}, {w, h}};
      }
    }
  }
  // Waits until the content scope has closed, since inserting a component changes the world;
  // bounds carries the result out of it.
  if (bounds) (void)world.insert_component(entity, *bounds);
  ct::mark_text_box_content_changed(world, entity);
  return true;
}

bool text_box_fit_to_rect(core::WorldContext& world, core::Entity entity, const core::Rect& rect, bool force) {
  return text_box_set_size(world, entity, std::max(rect.width(), 1.0f), std::max(rect.height(), 1.0f), force);
}

bool text_box_fit_to_rect_for_mode(core::WorldContext& world, core::Entity entity, const core::Rect& rect,
                                   std::uint8_t mode) {
  // Only mode 2 forces the height; other modes leave it to the rule in text_box_set_size.
  return text_box_fit_to_rect(world, entity, rect, mode == 2);
}

std::vector<std::string> text_box_resize_components(bool by_handle) {
  if (!by_handle) return {};
  return {std::string(text_box_component_key())};
}

std::string_view text_box_component_key() { return text_box_key; }

// ---- TextBoxBehavior ----

bool TextBoxBehavior::contains_point(core::Vec2 point, const core::Transform& transform,
                                     const core::BoundingBox& bounds) const {
  return text_box_contains_point(transform, bounds, point.x, point.y);
}

bool TextBoxBehavior::hit_test(core::Vec2 point, const core::Transform& transform, const core::BoundingBox& bounds,
                               const core::WorldContext&, core::Entity, float) const {
  return text_box_contains_point(transform, bounds, point.x, point.y);
}

bool TextBoxBehavior::resizes_by_size(const core::WorldContext&, core::Entity) const { return true; }
bool TextBoxBehavior::uses_own_size_resize(std::uint8_t) const { return true; }

void TextBoxBehavior::set_size(float width, float height, bool flag, core::WorldContext& world,
                               core::Entity entity) const {
  text_box_set_size(world, entity, width, height, flag);
}

bool TextBoxBehavior::set_size_from_rect(const core::Rect& rect, bool flag, core::WorldContext& world,
                                         core::Entity entity) const {
  return text_box_fit_to_rect(world, entity, rect, flag);
}

bool TextBoxBehavior::resize_to_rect(const core::Rect& rect, std::uint8_t mode, core::WorldContext& world,
                                     core::Entity entity) const {
  return text_box_fit_to_rect_for_mode(world, entity, rect, mode);
}

// The optional always holds a value: without a handle the answer is an empty list, not an absent
// one.
std::optional<std::vector<std::string>> TextBoxBehavior::resized_component_types(bool by_handle) const {
  return text_box_resize_components(by_handle);
}

std::optional<std::string> TextBoxBehavior::text_component_type() const {
  return std::string(text_box_component_key());
}

bool TextBoxBehavior::takes_selection_typing() const { return true; }

bool has_text_box(const core::WorldContext& world, core::Entity entity) {
  return world.world.has<TextBoxContent>(entity);
}

// Pairs the predicate with one shared const object, so the presence of TextBoxContent decides
// whether the behaviour applies to an entity.
void register_text_box_behavior(core::ElementBehaviors& behaviors) {
  behaviors.push_back(has_text_box, std::make_shared<const TextBoxBehavior>());
}

}  // namespace quillmere::plugins::text
