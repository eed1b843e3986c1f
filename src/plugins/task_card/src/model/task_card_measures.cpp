/*
 * Derives a card's layout from its stored sizes. The effective font size comes first, the row
 * heights follow from it, and the height formulas and title box targets build on both, so a change
 * to one share must be matched in the others.
 */
#include "model/task_card_measures.hpp"

#include <algorithm>

namespace quillmere::plugins::task_card {

// Exactly 0.5 still counts as unset: with a width of 300 it gives 15.
float effective_title_font_size(float title_font_size, float width) {
  return title_font_size > 0.5f ? title_font_size : 0.05f * width;
}

TaskCardMeasures task_card_measures(const TaskCard& card) {
  TaskCardMeasures measures;
  measures.font_size = effective_title_font_size(card.title_font_size, card.width);
  measures.base = std::max(measures.font_size, 1.0f);
  measures.meta_row = card.has_meta_row() ? 1.4f * measures.base : 0.0f;
  measures.tag_row = card.tags.empty() ? 0.0f : 1.3f * measures.base;
  return measures;
}

// With a font size of 20, text 48 high, padding 1.6 and no rows: 48 + 3.2 + 28 = 79.2.
float task_card_natural_height(float font_size, float text_height, float padding, float meta_row, float tag_row) {
  const float base = std::max(font_size, 1.0f);
  return std::max(text_height, base) + 2.0f * padding + 1.4f * font_size + meta_row + tag_row;
}

// Takes no text height, so a longer title does not raise this limit.
float task_card_pinned_minimum_height(const TaskCardMeasures& measures, float padding) {
  return measures.font_size + 2.0f * padding + 1.4f * measures.font_size + measures.meta_row + measures.tag_row;
}

float task_card_minimum_width(const TaskCardMeasures& measures) { return 13.6f * measures.base; }

// Undoes the natural height: a 400 by 105.2 card with font size 20 and both rows (54) gets a box
// 368 wide and 105.2 - 54 - 28 = 23.2 high, one line of 20 plus twice the padding of 1.6. The
// floors of 1 keep a small card's box from vanishing or turning negative.
TitleBoxTargets title_box_targets(const TaskCard& card, const TaskCardMeasures& measures) {
  const float fs = measures.font_size;
  const float rows = measures.meta_row + measures.tag_row;
  TitleBoxTargets targets;
  targets.font_size = fs;
  targets.padding = 0.08f * fs;
  // 0.2·fs more on the left than the 0.7·fs band on each side, hence the centre 0.1·fs right of the card's.
  targets.width = std::max(card.width - 1.6f * fs, 1.0f);
  targets.height = std::max(card.height - rows - 1.4f * fs, 1.0f);
  targets.origin = {0.1f * fs, -rows / 2.0f};
  return targets;
}

core::Geometry task_card_geometry(float width, float height) {
  return core::Geometry{.kind = core::Geometry::rounded_rect, .values = {width, height, 0.05f * std::min(width, height)}};
}

core::BoundingBox task_card_bounds(float width, float height) {
  return core::BoundingBox{{-width / 2.0f, -height / 2.0f}, {width / 2.0f, height / 2.0f}};
}

}  // namespace quillmere::plugins::task_card
