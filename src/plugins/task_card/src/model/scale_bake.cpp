#include <algorithm>
#include <cmath>
#include <optional>

#include "model/task_card_measures.hpp"
#include "model/task_card_model.hpp"
#include "model/write_if_changed.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"

namespace quillmere::plugins::task_card {

namespace {

// Squared distance from (1, 1) below which a scale is taken as unit: float noise of the select tool.
constexpr float unit_scale_squared_distance = 1e-6f;
constexpr float smallest_scale_factor = 0.001f;

// The factor a size is multiplied by: the scale's magnitude, at least 0.001. A scale that is not finite
// (no reader produces one, but a tool could) keeps the size, so the card never takes a NaN or an
// infinite size.
float bake_factor(float scale) {
  if (!std::isfinite(scale)) return 1.0f;
  return std::max(std::abs(scale), smallest_scale_factor);
}

struct BakedSize {
  float width = 0.0f;
  float height = 0.0f;
};

std::optional<BakedSize> scale_card_sizes(core::WorldContext& world, core::Entity entity, float ax, float ay) {
  auto card = world.get_mut<TaskCard>(entity);
  if (!card) return std::nullopt;
  const float stored_font_size = card->title_font_size;
  card->width *= ax;
  card->height *= ay;
  // A derived size becomes a stored one here, of the new width.
  const float font_size = stored_font_size > 0.5f ? stored_font_size : 0.05f * card->width;
  card->title_font_size = (ax + ay) / 2.0f * font_size;
  if (card->collapsed_height) *card->collapsed_height *= ay;
  return BakedSize{card->width, card->height};
}

}  // namespace

void bake_task_card_scale(core::WorldContext& world, core::Entity entity) {
  core::Vec2 scale;
  {
    const auto transform = world.get<core::Transform>(entity);
    if (!transform) return;
    scale = transform->scale;
  }
  const float dx = scale.x - 1.0f;
  const float dy = scale.y - 1.0f;
  if (dx * dx + dy * dy < unit_scale_squared_distance) return;

  const auto baked = scale_card_sizes(world, entity, bake_factor(scale.x), bake_factor(scale.y));
  if (baked) {
    set_geometry_if_changed(world, entity, task_card_geometry(baked->width, baked->height));
    core::set_bounds_if_changed(world, entity, task_card_bounds(baked->width, baked->height));
  }
  world.get_mut<core::Transform>(entity)->scale = {1.0f, 1.0f};
  world.changes.mark_changed<core::Transform>(entity);
  if (baked) world.changes.mark_changed<TaskCard>(entity);
}

}  // namespace quillmere::plugins::task_card
