/*
 * Creates a card's title text box when there is none and keeps an existing one aligned with the
 * card's measures. Targets worked out from the TaskCard go into the box on the same entity, first
 * through new_title_box and on later syncs through align_title_box. The text of an existing box
 * only travels back to the card here, through pull_task_card_title; the sync does not compare
 * titles.
 */
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "model/task_card_measures.hpp"
#include "model/task_card_model.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/text/display_text.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/plugins/text/model/plain_text.hpp"

namespace quillmere::plugins::task_card {

namespace {

using core::text::TextBoxContent;

// A stored 12.005 against a target of 12 is kept and 12.02 is rewritten, so rounding noise does
// not dirty the layout.
constexpr float title_measure_tolerance = 0.01f;
constexpr core::text::Color title_text_color{0.10f, 0.12f, 0.16f, 1.0f};

// Written so that a NaN on either side counts as off.
bool title_measure_off(float stored, float target) { return !(std::abs(stored - target) <= title_measure_tolerance); }

// Sets every measure that align_title_box checks, so the next sync with the same targets finds
// nothing to correct. Colour and centering are set here only and are not restored later.
TextBoxContent new_title_box(const std::string& title, const TitleBoxTargets& targets) {
  TextBoxContent box = text::with_plain_text(TextBoxContent(targets.width), title);
  box.font_size = targets.font_size;
  box.effective_font_size = targets.font_size;
  box.height = targets.height;
  box.origin = {targets.origin.x, targets.origin.y};
  box.centered = true;
  box.padding = targets.padding;
  box.color = title_text_color;
  box.vertical_align = core::text::VerticalAlign::Center;
  box.layout_dirty = true;
  return box;
}

// True when it changed anything.
bool align_title_box(TextBoxContent& box, const TitleBoxTargets& targets) {
  bool changed = false;
  if (box.vertical_align != core::text::VerticalAlign::Center) {
    box.vertical_align = core::text::VerticalAlign::Center;
    changed = true;
  }
  if (title_measure_off(box.effective_font_size, targets.font_size) || title_measure_off(box.font_size, targets.font_size)) {
    box.effective_font_size = targets.font_size;
    box.font_size = targets.font_size;
    changed = true;
  }
  if (title_measure_off(box.padding, targets.padding)) {
    box.padding = targets.padding;
    changed = true;
  }
  if (title_measure_off(box.width, targets.width)) {
    box.width = targets.width;
    changed = true;
  }
  // A box without a height gets one too; the optional is tested first because it is dereferenced
  // next.
  if (!box.height || title_measure_off(*box.height, targets.height)) {
    box.height = targets.height;
    changed = true;
  }
  // Distance over both axes together: 0.008 off in x and in y gives about 0.0113, which moves the
  // box.
  const float off_by = std::hypot(box.origin.x - targets.origin.x, box.origin.y - targets.origin.y);
  if (!(off_by <= title_measure_tolerance)) {
    box.origin = {targets.origin.x, targets.origin.y};
    changed = true;
  }
  return changed;
}

}  // namespace

TitleBoxState read_title_box_state(const core::WorldContext& world, core::Entity entity) {
  TitleBoxState state;
  const auto box = world.get<TextBoxContent>(entity);
  if (!box) return state;
  state.present = true;
  state.padding = box->padding;
  state.editing = box->is_editing;
  // The layout's height includes the padding on both sides; the card adds its own.
  if (box->layout) state.text_height = std::max(box->layout->content_height - 2.0f * box->padding, 0.0f);
  return state;
}

void sync_task_card_title_box(core::WorldContext& world, core::Entity card_entity) {
  const bool has_box = world.world.has<TextBoxContent>(card_entity);
  TitleBoxTargets targets;
  std::optional<std::string> title;
  {
    const auto card = world.get<TaskCard>(card_entity);
    if (!card) return;
    targets = title_box_targets(*card, task_card_measures(*card));
    // The title is copied only when a box must be created, and as a string of its own, so that the
    // insert below runs after the read of the card has ended.
    if (!has_box) title = card->title;
  }
  if (title) {
    (void)world.insert_component(card_entity, new_title_box(*title, targets));
    return;
  }
  auto box = world.get_mut<TextBoxContent>(card_entity);
  if (box && align_title_box(*box, targets)) box->layout_dirty = true;
}

void pull_task_card_title(core::WorldContext& world, core::Entity card_entity) {
  std::string text;
  {
    const auto box = world.get<TextBoxContent>(card_entity);
    if (!box) return;
    text = core::text::blocks_to_plain_text(box->blocks);
  }
  {
    const auto card = world.get<TaskCard>(card_entity);
    // Equal text returns before the mutable access, so a pull without edits writes nothing to the
    // card.
    if (!card || card->title == text) return;
  }
  world.get_mut<TaskCard>(card_entity)->title = std::move(text);
}

}  // namespace quillmere::plugins::task_card
