#pragma once

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/spatial/vec2.hpp"
#include "quillmere/plugins/task_card/components.hpp"

// The sizes every part of the task-card code derives from a card, in world units and 32-bit floats. Pure:
// no world, so the layout rules are tested with tables.
namespace quillmere::plugins::task_card {

// A card without a title box lays out as if it had one of this padding and no text.
inline constexpr float padding_without_title_box = 8.0f;

struct TaskCardMeasures {
  float font_size = 0.0f;  // the effective title font size, fs
  float base = 0.0f;       // max(fs, 1): the unit of the rows, never below 1
  float meta_row = 0.0f;   // 0 without a meta row
  float tag_row = 0.0f;    // 0 without tags
};

// titleFontSize when it is above 0.5, else 5% of the width.
float effective_title_font_size(float title_font_size, float width);

TaskCardMeasures task_card_measures(const TaskCard& card);

// The height that shows all of the title: the text (at least one base unit) inside its padding, a band of
// 0.7·fs above and below, and the rows.
float task_card_natural_height(float font_size, float text_height, float padding, float meta_row, float tag_row);

// The least height a pinned card may have: room for one title line of fs and the rows.
float task_card_pinned_minimum_height(const TaskCardMeasures& measures, float padding);

// The least width a width resize leaves: 13.6 base units.
float task_card_minimum_width(const TaskCardMeasures& measures);

// What the title box of a card is made to be. The box is centred on the card centre plus `origin`.
struct TitleBoxTargets {
  float font_size = 0.0f;
  float padding = 0.0f;
  float width = 0.0f;
  float height = 0.0f;  // the box's fixed height
  core::Vec2 origin;
};

TitleBoxTargets title_box_targets(const TaskCard& card, const TaskCardMeasures& measures);

// The card's shape: a rounded rectangle of width × height with radius 0.05·min(width, height).
core::Geometry task_card_geometry(float width, float height);

// (−width/2, −height/2) to (width/2, height/2): the card is centred on its position.
core::BoundingBox task_card_bounds(float width, float height);

}  // namespace quillmere::plugins::task_card
