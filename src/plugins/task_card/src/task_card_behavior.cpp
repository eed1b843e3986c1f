#include "task_card_behavior.hpp"

#include <cmath>
#include <optional>

#include "model/task_card_measures.hpp"
#include "model/task_card_model.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/plugins/task_card/components.hpp"
#include "quillmere/plugins/text/editing/text_box_editing.hpp"
#include "quillmere/plugins/text/fonts/font_loader.hpp"
#include "quillmere/plugins/text/system/text_box_sync.hpp"

namespace quillmere::plugins::task_card {

namespace {

// A height this close below the natural one is taken as the natural height: the pin goes.
constexpr float unpin_margin = 1.0f;

struct ResizedSize {
  float width = 0.0f;
  float height = 0.0f;
};

// The width kind: the width never goes below the minimum, and the height follows the content again.
void resize_card_width(TaskCard& card, float new_width, const TaskCardMeasures& m, const TitleBoxState& title) {
  card.width = std::max(new_width, task_card_minimum_width(m));
  card.height = task_card_natural_height(m.font_size, title.text_height, title.padding, m.meta_row, m.tag_row);
  card.collapsed_height.reset();
}

// The height kind: close to the natural height or above it follows the content, below it pins a height
// between the pinned minimum and the natural height.
void resize_card_height(TaskCard& card, float new_height, const TaskCardMeasures& m, const TitleBoxState& title) {
  const float h = std::max(new_height, 1.0f);
  const float natural = task_card_natural_height(m.font_size, title.text_height, title.padding, m.meta_row, m.tag_row);
  if (h >= natural - unpin_margin) {
    card.height = natural;
    card.collapsed_height.reset();
    return;
  }
  const float minimum = task_card_pinned_minimum_height(m, title.padding);
  card.height = std::clamp(h, std::min(minimum, natural), natural);
  card.collapsed_height = card.height;
}

std::optional<ResizedSize> resize_card(core::WorldContext& world, core::Entity entity, const core::Rect& rect,
                                       std::uint8_t mode) {
  const TitleBoxState title = read_title_box_state(world, entity);
  auto card = world.get_mut<TaskCard>(entity);
  if (!card) return std::nullopt;
  const TaskCardMeasures m = task_card_measures(*card);
  if (mode == resize_width) {
    resize_card_width(*card, std::max(rect.max_x - rect.min_x, 1.0f), m, title);
  } else {
    resize_card_height(*card, rect.max_y - rect.min_y, m, title);
  }
  // From now on the size stays what it is shown at, even where it was derived from the old width.
  card->title_font_size = m.font_size;
  return ResizedSize{card->width, card->height};
}

bool finite_rect(const core::Rect& rect) {
  return std::isfinite(rect.min_x) && std::isfinite(rect.min_y) && std::isfinite(rect.max_x) &&
         std::isfinite(rect.max_y);
}

// Lays the one title box out again at once, so the card is fitted to what was just typed rather than to the
// layout of the previous frame. Without a font store the next frame's layout does it.
void relayout_title_box(core::WorldContext& world, core::Entity entity) {
  const auto* shared = world.resource<text::SharedFontLoader>();
  if (shared == nullptr) return;
  const text::SharedFontLoader fonts = *shared;
  auto store = fonts.borrow_mut();
  (void)text::sync_text_box(entity, world, *store);
}

}  // namespace

bool TaskCardBehavior::keeps_aspect_ratio(const core::WorldContext&, core::Entity) const { return true; }

bool TaskCardBehavior::resizes_by_size(const core::WorldContext&, core::Entity) const { return true; }

bool TaskCardBehavior::uses_own_size_resize(std::uint8_t mode) const {
  return mode == resize_width || mode == resize_height;
}

bool TaskCardBehavior::resize_to_rect(const core::Rect& rect, std::uint8_t mode, core::WorldContext& world,
                                      core::Entity entity) const {
  // A corner drag scales the Transform instead; a box that is not finite would give the card no size.
  if (!uses_own_size_resize(mode) || !finite_rect(rect)) return false;
  const auto size = resize_card(world, entity, rect, mode);
  if (!size) return false;
  world.changes.mark_changed<TaskCard>(entity);
  (void)world.insert_component(entity, task_card_geometry(size->width, size->height));
  (void)world.insert_component(entity, task_card_bounds(size->width, size->height));
  return true;
}

std::optional<std::vector<std::string>> TaskCardBehavior::resized_component_types(bool is_resize) const {
  if (!is_resize) return std::vector<std::string>{};
  return std::vector<std::string>{std::string(TaskCard::registry_key)};
}

void TaskCardBehavior::kind_hook_c(core::WorldContext& world, core::Entity entity, bool was_resize) const {
  if (was_resize) bake_task_card_scale(world, entity);
}

std::optional<std::string> TaskCardBehavior::text_component_type() const {
  return std::string(TaskCard::registry_key);
}

void TaskCardBehavior::begin_editing(core::WorldContext& world, core::Entity entity,
                                     std::optional<core::Vec2> point) const {
  sync_task_card_title_box(world, entity);
  EmbeddedTextBoxBehavior::begin_editing(world, entity, point);
  // An edited card shows all of its title, even when a smaller height is pinned.
  fit_task_card_height(world, entity);
}

void TaskCardBehavior::end_editing(core::WorldContext& world, core::Entity entity) const {
  EmbeddedTextBoxBehavior::end_editing(world, entity);
  pull_task_card_title(world, entity);
  fit_task_card_height(world, entity);
}

bool TaskCardBehavior::edit_key(core::WorldContext& world, core::Entity entity, std::string_view text,
                                std::string_view key, core::KeyModifiers modifiers) const {
  if (!EmbeddedTextBoxBehavior::edit_key(world, entity, text, key, modifiers)) return false;
  pull_task_card_title(world, entity);
  relayout_title_box(world, entity);
  fit_task_card_height(world, entity);
  return true;
}

}  // namespace quillmere::plugins::task_card
