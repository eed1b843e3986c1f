#pragma once

#include <cstdint>
#include <string_view>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/plugins/task_card/components.hpp"
#include "quillmere/utils/color.hpp"

namespace quillmere::core {
struct WorldContext;
}

// The rows below a card's title: the meta row (status badge, date badge with its calendar icon, and the
// assignee's picture or initials at its right end) and the row of up to eight tag chips, all child entities
// of the card. Sizes come from the card's font size and are estimated without fonts, so the rows never wait
// for one.
namespace quillmere::plugins::task_card {

class TaskCardChildren;

// The fixed colours of the rows and the fallbacks of colours a card does not name.
inline constexpr std::string_view status_fallback_color = "#94A3B8";
inline constexpr std::string_view assignee_fallback_color = "#64748B";
inline constexpr utils::Color date_badge_fill{0.90f, 0.91f, 0.94f, 1.0f};
inline constexpr utils::Color date_ink{0.30f, 0.33f, 0.39f, 1.0f};

// Where the rows lie in the card's own frame (centred on its position), world units.
struct CardRowMeasures {
  float font_size = 0.0f;   // the effective title font size, fs
  float meta_row = 0.0f;    // 0 without a meta row
  float tag_row = 0.0f;     // 0 without tags
  float left = 0.0f;        // x0: left end of both rows, past the colour strip and the band
  float right = 0.0f;       // xR: right end of both rows
  float meta_y = 0.0f;      // centre of the meta row
  float tags_y = 0.0f;      // centre of the tag row
  float badge_font = 0.0f;  // bf: the meta-row badges' font size
  float badge_height = 0.0f;
  float badge_padding = 0.0f;  // each side of a badge's text
};

CardRowMeasures card_row_measures(const TaskCard& card);

// What the last pass over a card's rows was made from, kept on the card: a signature of everything the pass
// reads (the card's fields, its stacking value and its assignee's picture) and which of the rows' parts it
// left in place. A pass whose signature and parts match has nothing to write and stops there, instead of
// comparing some thirty children component by component. Local bookkeeping, never exchanged.
struct TaskCardBadgeState {
  static constexpr std::string_view type_path = "quillmere_plugin_task_card::renderer::TaskCardBadgeState";

  std::uint64_t signature = 0;
  std::uint64_t parts = 0;  // bit (code - 20) for every part the pass left

  friend bool operator==(const TaskCardBadgeState&, const TaskCardBadgeState&) = default;
};

// Brings the card's status badge (codes 21, 22), date badge and calendar icon (26 to 31), assignee picture
// (25) or circle and initials (23, 24) and tag chips (40 + 2·i, 41 + 2·i) in line with its TaskCard,
// removing the parts it does not show, at the card's ZIndex. Reads AssigneeAvatars afresh. Writes only what
// differs: on a card that did not change it writes and records nothing. Does nothing without a TaskCard.
// Children are rebuilt whenever an input changed or one of them went missing; a card whose inputs are not
// all finite numbers is compared child by child on every pass.
void update_card_badges(core::WorldContext& world, TaskCardChildren& children, core::Entity card);

}  // namespace quillmere::plugins::task_card
