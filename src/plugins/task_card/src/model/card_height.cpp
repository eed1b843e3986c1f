#include <cmath>
#include <optional>

#include "model/task_card_measures.hpp"
#include "model/task_card_model.hpp"
#include "model/write_if_changed.hpp"
#include "quillmere/core/ecs/world_context.hpp"

namespace quillmere::plugins::task_card {

namespace {

// Differences up to this leave the stored height alone, so layout jitter does not rewrite the card.
constexpr float stored_height_tolerance = 0.5f;

struct HeightInputs {
  float width = 0.0f;
  float height = 0.0f;
  std::optional<float> pinned;
  TaskCardMeasures measures;
};

std::optional<HeightInputs> read_height_inputs(const core::WorldContext& world, core::Entity entity) {
  const auto card = world.get<TaskCard>(entity);
  if (!card) return std::nullopt;
  return HeightInputs{card->width, card->height, card->collapsed_height, task_card_measures(*card)};
}

}  // namespace

void fit_task_card_height(core::WorldContext& world, core::Entity card_entity) {
  const auto inputs = read_height_inputs(world, card_entity);
  // A NaN width stops here too: it would give the card no shape to draw or pick.
  if (!inputs || !(inputs->width > 0.0f)) return;
  const TaskCardMeasures& m = inputs->measures;
  const TitleBoxState title = read_title_box_state(world, card_entity);

  const float natural = task_card_natural_height(m.font_size, title.text_height, title.padding, m.meta_row, m.tag_row);
  float height = natural;
  if (inputs->pinned && !title.editing) {
    const float minimum = task_card_pinned_minimum_height(m, title.padding);
    // When either side is NaN the comparison fails and the pinned height is taken.
    height = *inputs->pinned < minimum ? minimum : *inputs->pinned;
  }
  if (!(std::abs(inputs->height - height) <= stored_height_tolerance)) {
    world.get_mut<TaskCard>(card_entity)->height = height;
  }
  set_geometry_if_changed(world, card_entity, task_card_geometry(inputs->width, height));
  core::set_bounds_if_changed(world, card_entity, task_card_bounds(inputs->width, height));
}

}  // namespace quillmere::plugins::task_card
