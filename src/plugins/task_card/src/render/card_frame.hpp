#pragma once

#include "quillmere/core/ecs/entity.hpp"

namespace quillmere::core {
struct WorldContext;
}

namespace quillmere::plugins::text {
class FontSource;
}

// What one pass of the task-card renderer does to one card, in its order: the card model's upkeep (scale,
// title box, title, height, clipping), the card's own shape and shadow with its inner panel, the rows of
// badges and chips, the scroll buttons of a clipped title, and the layout of the texts it made. Every write
// compares first, so an unchanged card costs no write and no change record.
namespace quillmere::plugins::task_card {

class TaskCardChildren;

// The card's own paint: the corner radius 0.08·min(w, h), the white panel's inset clamp(0.012·min(w, h), 1, 4)
// and the shadow's offset and blur, all from the card's size and font size.
struct CardPaint {
  float corner_radius = 0.0f;
  float inset = 0.0f;
  float panel_x = 0.0f;
  float panel_width = 0.0f;
  float panel_height = 0.0f;
  float panel_radius = 0.0f;
  float shadow_offset_y = 0.0f;
  float shadow_blur = 0.0f;
};

CardPaint card_paint(float width, float height, float font_size);

// The radius of a scroll button: 0.36·fs, kept between 6 and 9.
float scroll_button_radius(float font_size);

// Steps 8 to 12 of the pass for one card; `fonts` is the shared font store when the world has one (the
// texts are then laid out at once).
void update_task_card(core::WorldContext& world, TaskCardChildren& children, core::Entity card,
                      text::FontSource* fonts);

}  // namespace quillmere::plugins::task_card
