#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/utils/color.hpp"

namespace quillmere::core {
struct WorldContext;
}

// The child entities that draw the parts of cards, and the operations that make or update one child so that
// it is written only where a value differs.
namespace quillmere::plugins::task_card {

// (card, part code) → child entity, made from every TaskCardOwned of the world at the start of a pass and
// extended as the pass spawns children. Codes outside the renderer's range (20 to 55) are never recorded.
// Cards are found by their entity index in a flat table, since the map is made afresh on every pass and
// each card asks for some thirty children.
class TaskCardChildren {
 public:
  static TaskCardChildren from_world(const core::WorldContext& world);

  std::optional<core::Entity> get(core::Entity card, std::uint8_t code) const;
  void insert(core::Entity card, std::uint8_t code, core::Entity child);
  // Forgets the pair and hands back the child that was recorded.
  std::optional<core::Entity> take(core::Entity card, std::uint8_t code);

 private:
  static constexpr std::uint8_t first_code = 20;
  static constexpr std::size_t code_count = 36;

  struct CardSlots {
    core::Entity card;
    // Entities in their 64-bit form; 0 (generation 0) is no entity.
    std::array<std::uint64_t, code_count> children{};
  };

  static bool in_range(std::uint8_t code) {
    return code >= first_code && static_cast<std::size_t>(code - first_code) < code_count;
  }
  const CardSlots* find(core::Entity card) const;
  CardSlots& find_or_add(core::Entity card);

  // Card entity index → 1 + its position in cards_; 0 for none.
  std::vector<std::uint32_t> position_by_index_;
  std::vector<CardSlots> cards_;
};

// Forgets the pair and, when a child was recorded, despawns it with everything beneath it (its text runs).
void remove_card_child(core::WorldContext& world, TaskCardChildren& children, core::Entity card, std::uint8_t code);

// The recorded child of (card, code) while it is alive.
std::optional<core::Entity> existing_card_child(const core::WorldContext& world, const TaskCardChildren& children,
                                                core::Entity card, std::uint8_t code);

// A rounded rectangle child centred at (x, y) of the card, filled solid, at ZIndex z and `local_z` among the
// card's children.
core::Entity ensure_card_shape_child(core::WorldContext& world, TaskCardChildren& children, core::Entity card,
                                     std::uint8_t code, float x, float y, float width, float height, float radius,
                                     const utils::Color& fill, std::int32_t z, std::int32_t local_z);

// The same shape child, but its LocalZ is given only when the child is made.
core::Entity ensure_card_rounded_child(core::WorldContext& world, TaskCardChildren& children, core::Entity card,
                                       std::uint8_t code, float x, float y, float width, float height, float radius,
                                       const utils::Color& fill, std::int32_t z, std::int32_t local_z_when_made);

// What a badge's text box is made to be; the box is centred on its entity.
struct BadgeText {
  std::string_view text;
  float font_size = 0.0f;
  float width = 0.0f;
  float height = 0.0f;  // the box's fixed height
  utils::Color color;
  core::text::TextAlign alignment = core::text::TextAlign::Center;
};

// A new box of the badge text: one paragraph per line, vertically centred, laid out when next synchronised.
core::text::TextBoxContent new_badge_text_box(const BadgeText& badge);

// Brings an existing box to the badge text: the text when its plain text differs, font size, width and
// fixed height when more than 0.5 off (a fixed height also when it has none), colour and alignment when they
// differ, vertical centring and padding. Marks the layout dirty and answers true when anything changed.
bool sync_badge_text_box(core::text::TextBoxContent& box, const BadgeText& badge);

// The text child `code` of the card at (x, y), with a box of the badge text, ZIndex z and LocalZ `local_z`
// set when it is made. An in-place change of the box is recorded, so the text is laid out again.
core::Entity ensure_card_text_child(core::WorldContext& world, TaskCardChildren& children, core::Entity card,
                                    std::uint8_t code, float x, float y, const BadgeText& badge, std::int32_t z,
                                    std::int32_t local_z);

// A pill of `fill` (corner radius min(width/2, 0.28·height)) centred at (x, y) with its text: the text box
// is `inset` narrower and shifted right by inset/2, leaving room on the left.
struct Badge {
  std::uint8_t background_code = 0;
  std::uint8_t text_code = 0;
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
  float font_size = 0.0f;
  std::string_view text;
  utils::Color fill;
  utils::Color text_color;
  std::int32_t z = 0;
  float inset = 0.0f;
  core::text::TextAlign alignment = core::text::TextAlign::Center;
};

void ensure_card_badge(core::WorldContext& world, TaskCardChildren& children, core::Entity card, const Badge& badge);

}  // namespace quillmere::plugins::task_card
