/*
 * Draws a card's status badge, date badge, assignee and tag chips as child entities, and skips the
 * work when nothing they depend on has changed. update_card_badges hashes the inputs and compares
 * the hash and the set of live children with the stored TaskCardBadgeState; on a match it returns.
 * Otherwise the measures are taken once and each updater creates, adjusts or removes its own
 * parts, the status badge handing its end to the date badge. The new state is stored last, once
 * the children are in place. Positions are relative to the card's centre, with y growing
 * downwards.
 */
#include "render/card_badges.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "model/task_card_measures.hpp"
#include "model/write_if_changed.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/local_z.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/plugins/image_element/components.hpp"
#include "quillmere/utils/siphash.hpp"
#include "render/card_children.hpp"
#include "render/card_colors.hpp"
#include "render/card_part.hpp"
#include "render/card_texts.hpp"
#include "render/child_spawn.hpp"
#include "render/child_writes.hpp"

namespace quillmere::plugins::task_card {

namespace {

using core::text::TextAlign;

// A picture is re-sent to the image renderer only when its size moved by more than this.
constexpr float picture_size_tolerance = 0.5f;

// Empty counts as unset. The view may point into the optional's string, so the card must stay
// alive while it is used.
std::string_view color_or(const std::optional<std::string>& color, std::string_view fallback) {
  return color && !color->empty() ? std::string_view(*color) : fallback;
}

void remove_parts(core::WorldContext& world, TaskCardChildren& children, core::Entity card,
                  std::initializer_list<CardPart> parts) {
  for (const CardPart part : parts) remove_card_child(world, children, card, part_code(part));
}

// The status badge at the left end of the meta row; answers the x at which the next badge begins.
float update_status_badge(core::WorldContext& world, TaskCardChildren& children, core::Entity entity,
                          const TaskCard& card, const CardRowMeasures& m, std::int32_t z, float x) {
  // Both a status and a label with text are needed; with either missing, the date badge starts at
  // the unchanged x and no gap is left.
  if (!card.status || !card.status_label || card.status_label->empty()) {
    remove_parts(world, children, entity, {CardPart::status_background, CardPart::status_text});
    return x;
  }
  const utils::Color fill = parse_task_card_color(color_or(card.status_color, status_fallback_color));
  const std::string& label = *card.status_label;
  // The second operand is a floor that keeps a one-letter badge wider than it is high. With font
  // 11, padding 6.05, height 18.6 and a text estimated at 40, the width is 52.1 against a floor of
  // 20.46, and the next badge begins 57.6 further right.
  const float width =
      std::max(2.0f * m.badge_padding + estimate_text_width(label, m.badge_font), 1.1f * m.badge_height);
  ensure_card_badge(world, children, entity,
                    Badge{.background_code = part_code(CardPart::status_background),
                          .text_code = part_code(CardPart::status_text),
                          .x = x + width / 2.0f,
                          .y = m.meta_y,
                          .width = width,
                          .height = m.badge_height,
                          .font_size = m.badge_font,
                          .text = label,
                          .fill = fill,
                          .text_color = contrast_text_color_over(fill),
                          .z = z,
                          .inset = 0.0f,
                          .alignment = TextAlign::Center});
  return x + width + 0.5f * m.badge_font;
}

// The small calendar drawn inside the date badge's left inset: a body, its page and two rings on top.
void update_calendar_icon(core::WorldContext& world, TaskCardChildren& children, core::Entity card,
                          const CardRowMeasures& m, std::int32_t z, float cx, float icon_width, float icon_height) {
  // For a 10 by 10 icon centred at y 0, top is -5, margin 1.2, bottom 3.8 and upper -2, so the
  // page is 7.6 by 5.8 centred at y 0.9, leaving a band of the body's ink above it.
  const float top = m.meta_y - icon_height / 2.0f;
  ensure_card_shape_child(world, children, card, part_code(CardPart::calendar_body), cx, m.meta_y, icon_width,
                          icon_height, 0.18f * icon_width, date_ink, z, 3);
  const float margin = 0.12f * icon_width;
  const float bottom = m.meta_y + icon_height / 2.0f - margin;
  const float upper = top + 0.3f * icon_height;
  ensure_card_shape_child(world, children, card, part_code(CardPart::calendar_page), cx, (bottom + upper) / 2.0f,
                          std::max(icon_width - 2.0f * margin, 1.0f), std::max(bottom - upper, 1.0f),
                          0.06f * icon_width, date_badge_fill, z, 4);
  // Both rings are centred on the body's top edge, so half of each stands out above it.
  for (const auto& [part, side] : {std::pair{CardPart::calendar_left_ring, -1.0f},
                                   std::pair{CardPart::calendar_right_ring, 1.0f}}) {
    ensure_card_shape_child(world, children, card, part_code(part), cx + side * 0.22f * icon_width, top,
                            0.1f * icon_width, 0.26f * icon_height, 0.05f * icon_width, date_ink, z, 4);
  }
}

void update_date_badge(core::WorldContext& world, TaskCardChildren& children, core::Entity entity,
                       const TaskCard& card, const CardRowMeasures& m, std::int32_t z, float x) {
  // Without a meta row the date text is not even built, and the parts are removed just as for a
  // card with no date text.
  const std::optional<std::string> date = m.meta_row > 0.0f ? card_date_text(card.start_date, card.end_date)
                                                             : std::nullopt;
  if (!date) {
    remove_parts(world, children, entity,
                 {CardPart::date_background, CardPart::date_text, CardPart::calendar_body, CardPart::calendar_page,
                  CardPart::calendar_left_ring, CardPart::calendar_right_ring});
    return;
  }
  // The icon sits after the left padding, and the inset holds padding, icon and a small gap before
  // the text. With badge height 20, font 10 and padding 5.5, the icon is 11.04 wide and 12 high
  // and the inset is 18.34.
  const float icon_height = 0.6f * m.badge_height;
  const float icon_width = 0.92f * icon_height;
  const float inset = m.badge_padding + icon_width + 0.18f * m.badge_font;
  const float width =
      std::max(estimate_text_width(*date, m.badge_font) + inset + m.badge_padding, 1.1f * m.badge_height);
  ensure_card_badge(world, children, entity,
                    Badge{.background_code = part_code(CardPart::date_background),
                          .text_code = part_code(CardPart::date_text),
                          .x = x + width / 2.0f,
                          .y = m.meta_y,
                          .width = width,
                          .height = m.badge_height,
                          .font_size = m.badge_font,
                          .text = *date,
                          .fill = date_badge_fill,
                          .text_color = date_ink,
                          .z = z,
                          .inset = inset,
                          .alignment = TextAlign::Left});
  update_calendar_icon(world, children, entity, m, z, x + m.badge_padding + icon_width / 2.0f, icon_width,
                       icon_height);
}

// The round picture: its ImageSource is rewritten only when the URL or (by more than half a unit) the size
// changed, so the image renderer keeps its texture.
void update_assignee_picture(core::WorldContext& world, TaskCardChildren& children, core::Entity card,
                             const std::string& url, float cx, float cy, float size, std::int32_t z) {
  using image_element::ImageSource;
  // Shared by the spawn and the rewrite, so both send the same source; a radius of half the size
  // makes the square picture round.
  const auto make_source = [&] {
    ImageSource source;
    source.url = url;
    source.width = size;
    source.height = size;
    source.corner_radius = size / 2.0f;
    return source;
  };
  const std::uint8_t code = part_code(CardPart::assignee_picture);
  const auto child = existing_card_child(world, children, card, code);
  if (!child) {
    spawn_card_child(world, children, card, code, core::LocalZ{4}, placed_at(cx, cy),
                     core::BoundingBox{{-size / 2.0f, -size / 2.0f}, {size / 2.0f, size / 2.0f}},
                     core::ZIndex{z + 2, core::ZIndex::normal_layer}, make_source());
    return;
  }
  // Place and bounds follow the exact size, even when the picture itself is kept within the
  // tolerance.
  set_transform_if_changed(world, *child, placed_at(cx, cy));
  core::set_bounds_if_changed(world, *child,
                        core::BoundingBox{{-size / 2.0f, -size / 2.0f}, {size / 2.0f, size / 2.0f}});
  set_z_index_if_changed(world, *child, z + 2);
  // Stays true when the child has no ImageSource, so one is put back.
  bool stale = true;
  if (const auto source = world.get<ImageSource>(*child)) {
    // The comparison is with the stored size, so small steps add up: from 20, a size of 20.3 is
    // kept and 20.6 is rewritten. Width stands for both sides, as make_source sets them equal.
    stale = source->url != url || !(std::abs(source->width - size) <= picture_size_tolerance);
  }
  if (stale) (void)world.insert_component(*child, make_source());
}

void update_assignee_initials(core::WorldContext& world, TaskCardChildren& children, core::Entity card,
                              std::string_view name, std::string_view color, float cx, float cy, float size,
                              std::int32_t z) {
  const utils::Color fill = parse_task_card_color(color);
  ensure_card_rounded_child(world, children, card, part_code(CardPart::assignee_circle), cx, cy, size, size,
                            size / 2.0f, fill, z, 2);
  const std::string initials = assignee_initials(name);
  const BadgeText text{initials, 0.42f * size, size, size, contrast_text_color_over(fill), TextAlign::Center};
  ensure_card_text_child(world, children, card, part_code(CardPart::assignee_initials), cx, cy, text, z + 1, 3);
}

void update_assignee(core::WorldContext& world, TaskCardChildren& children, core::Entity entity, const TaskCard& card,
                     const CardRowMeasures& m, std::int32_t z, const std::string* picture) {
  const std::string_view name =
      card.assignee_name ? trim_card_text(*card.assignee_name) : std::string_view();
  // A blank name hides the assignee altogether, even when a picture is available. The negated
  // comparison also catches a NaN meta row.
  if (name.empty() || !(m.meta_row > 0.0f)) {
    remove_parts(world, children, entity,
                 {CardPart::assignee_circle, CardPart::assignee_initials, CardPart::assignee_picture});
    return;
  }
  // With a meta row of 30, font 20 and right edge 86, the size is max(18.6, 14) = 18.6 and the
  // centre lies at 76.7, so the circle ends exactly at the edge.
  const float size = std::max(0.62f * m.meta_row, 0.7f * m.font_size);
  const float cx = m.right - size / 2.0f;
  // Picture and initials exclude each other, so each branch removes the other's parts; a card
  // whose picture arrives or goes switches over on its next pass.
  if (picture) {
    remove_parts(world, children, entity, {CardPart::assignee_circle, CardPart::assignee_initials});
    update_assignee_picture(world, children, entity, *picture, cx, m.meta_y, size, z);
    return;
  }
  update_assignee_initials(world, children, entity, name, color_or(card.assignee_color, assignee_fallback_color), cx,
                           m.meta_y, size, z);
  remove_parts(world, children, entity, {CardPart::assignee_picture});
}

void update_tag_chips(core::WorldContext& world, TaskCardChildren& children, core::Entity entity,
                      const TaskCard& card, const CardRowMeasures& m, std::int32_t z) {
  // Counts the chips drawn; it stays zero without a tag row, so the loop at the end then clears
  // every chip slot.
  int placed = 0;
  if (m.tag_row > 0.0f) {
    const float chip_font = 0.5f * m.font_size;
    const float chip_height = std::max(0.62f * m.tag_row, 1.4f * chip_font);
    float x = m.left;
    const int shown = std::min<int>(max_tag_chips, static_cast<int>(card.tags.size()));
    for (int i = 0; i < shown; ++i) {
      const TaskLabel& tag = card.tags[static_cast<std::size_t>(i)];
      // The label gets one chip font of extra width. With left -82, right 86 and chips 40 wide at
      // chip font 10, chips start at -82, -38 and 6; a fourth would end at 90 and stops the loop,
      // and a shorter tag after it is not tried.
      const float width = std::max(estimate_text_width(tag.label, chip_font) + chip_font, 1.1f * chip_height);
      const utils::Color fill = parse_task_card_color(tag.color);
      // The first chip is always placed, even when it is wider than the row.
      if (i > 0 && x + width > m.right) break;
      ensure_card_badge(world, children, entity,
                        Badge{.background_code = tag_chip_background(i),
                              .text_code = tag_chip_text(i),
                              .x = x + width / 2.0f,
                              .y = m.tags_y,
                              .width = width,
                              .height = chip_height,
                              .font_size = chip_font,
                              .text = tag.label,
                              .fill = fill,
                              .text_color = contrast_text_color_over(fill),
                              .z = z,
                              .inset = 0.0f,
                              .alignment = TextAlign::Center});
      x += width + 0.4f * chip_font;
      ++placed;
    }
  }
  // Slots are filled from 0 without gaps, so those from placed on are left over from an earlier
  // pass or were not used.
  for (int i = placed; i < max_tag_chips; ++i) {
    remove_card_child(world, children, entity, tag_chip_background(i));
    remove_card_child(world, children, entity, tag_chip_text(i));
  }
}

// The codes the rows' parts use: 21 to 31 and the chips' 40 to 55.
constexpr std::uint8_t first_row_code = part_code(CardPart::status_background);
// The range test relies on the numbering of CardPart: a row part with a code outside these bounds
// would be missing from live_row_parts.
constexpr std::uint8_t last_meta_code = part_code(CardPart::calendar_right_ring);

bool is_row_code(std::uint8_t code) {
  return (code >= first_row_code && code <= last_meta_code) ||
         (code >= tag_chip_background(0) && code <= tag_chip_text(max_tag_chips - 1));
}

// Codes are counted from inner_panel, which must not exceed the code given; row codes up to 55
// keep the shift below 64.
std::uint64_t part_bit(std::uint8_t code) { return std::uint64_t{1} << (code - part_code(CardPart::inner_panel)); }

void write_optional(utils::SipHasher13& hasher, const std::optional<std::string>& text) {
  hasher.write_u8(text ? 1 : 0);
  if (text) hasher.write_str(*text);
}

// Hashes the bit pattern, so 0.0 and -0.0 differ, which can only cause an extra redraw.
void write_float(utils::SipHasher13& hasher, float value) {
  std::uint32_t bits = 0;
  static_assert(sizeof bits == sizeof value);
  std::memcpy(&bits, &value, sizeof bits);
  hasher.write_u32(bits);
}

// None when a size is not finite: such a card never settles, as every comparison with a NaN differs.
std::optional<std::uint64_t> rows_signature(const TaskCard& card, std::int32_t z, const std::string* picture) {
  if (!std::isfinite(card.width) || !std::isfinite(card.height) || !std::isfinite(card.title_font_size)) {
    return std::nullopt;
  }
  utils::SipHasher13 hasher;
  // Every input the row updaters draw from must be hashed here; a field left out could change
  // without the rows following. The title and the tag ids are absent because no updater reads
  // them.
  write_float(hasher, card.width);
  write_float(hasher, card.height);
  write_float(hasher, card.title_font_size);
  hasher.write_u32(static_cast<std::uint32_t>(z));
  write_optional(hasher, card.status);
  write_optional(hasher, card.status_label);
  write_optional(hasher, card.status_color);
  write_optional(hasher, card.assignee);
  write_optional(hasher, card.assignee_name);
  write_optional(hasher, card.assignee_color);
  write_optional(hasher, card.start_date);
  write_optional(hasher, card.end_date);
  hasher.write_u8(picture ? 1 : 0);
  if (picture) hasher.write_str(*picture);
  hasher.write_u64(card.tags.size());
  for (const TaskLabel& tag : card.tags) {
    hasher.write_str(tag.label);
    hasher.write_str(tag.color);
  }
  return hasher.finish();
}

// The rows' parts that have a live child, as bits.
std::uint64_t live_row_parts(const core::WorldContext& world, const TaskCardChildren& children, core::Entity card) {
  std::uint64_t parts = 0;
  for (std::uint8_t code = first_row_code; code <= tag_chip_text(max_tag_chips - 1); ++code) {
    if (is_row_code(code) && existing_card_child(world, children, card, code)) parts |= part_bit(code);
  }
  return parts;
}

// Null when the card has no assignee, the world has no AssigneeAvatars, or that resource hands
// back null; the assignee is then drawn with initials.
const std::string* picture_for_assignee(const core::WorldContext& world, const TaskCard& card) {
  if (!card.assignee) return nullptr;
  const auto* avatars = world.resource<AssigneeAvatars>();
  return avatars ? avatars->picture_url(*card.assignee) : nullptr;
}

void keep_rows_state(core::WorldContext& world, core::Entity entity, const TaskCardBadgeState& state) {
  if (auto stored = world.get_mut<TaskCardBadgeState>(entity)) {
    // Bookkeeping of this pass alone: no change is recorded for it.
    *stored = state;
    return;
  }
  (void)world.insert_component(entity, state);
}

}  // namespace

CardRowMeasures card_row_measures(const TaskCard& card) {
  const TaskCardMeasures base = task_card_measures(card);
  const float fs = base.font_size;
  CardRowMeasures m;
  m.font_size = fs;
  m.meta_row = base.meta_row;
  m.tag_row = base.tag_row;
  // For a card 200 by 120 with font 20, meta row 30 and tag row 24, left is -82, right 86, meta_y
  // 31 and tags_y 4. The extra 0.2 of the font applies on the left side only.
  m.left = -card.width / 2.0f + 0.2f * fs + 0.7f * fs;
  m.right = card.width / 2.0f - 0.7f * fs;
  m.meta_y = card.height / 2.0f - 0.7f * fs - base.meta_row / 2.0f;
  // The tag row sits directly above the meta row; with no meta row it drops into that place, from
  // 4 to 34 in the same example.
  m.tags_y = card.height / 2.0f - 0.7f * fs - base.meta_row - base.tag_row / 2.0f;
  m.badge_font = 0.55f * fs;
  // std::max hands back its first argument when the comparison is undefined: 0.62·meta then.
  m.badge_height = std::max(0.62f * base.meta_row, 1.5f * m.badge_font);
  m.badge_padding = 0.55f * m.badge_font;
  return m;
}

void update_card_badges(core::WorldContext& world, TaskCardChildren& children, core::Entity entity) {
  std::int32_t z = 0;
  if (const auto z_index = world.get<core::ZIndex>(entity)) z = z_index->value;
  std::optional<std::uint64_t> signature;
  {
    // Read in place for the whole pass: it writes children only, never a TaskCard.
    const auto card = world.get<TaskCard>(entity);
    if (!card) return;
    const std::string* picture = picture_for_assignee(world, *card);
    signature = rows_signature(*card, z, picture);
    if (signature) {
      const auto kept = world.get<TaskCardBadgeState>(entity);
      // The hash alone is not enough: a child removed or added outside this pass leaves it
      // unchanged but alters the live parts, and the rows are then updated again.
      if (kept && kept->signature == *signature && kept->parts == live_row_parts(world, children, entity)) return;
    }
    const CardRowMeasures m = card_row_measures(*card);
    const float after_status = update_status_badge(world, children, entity, *card, m, z, m.left);
    update_date_badge(world, children, entity, *card, m, z, after_status);
    update_assignee(world, children, entity, *card, m, z, picture);
    update_tag_chips(world, children, entity, *card, m, z);
  }
  // Live parts are read again after the updaters, as they may have spawned or removed children;
  // storing the earlier set would make the next pass repeat the work. Without a signature the
  // stored state is removed, so an old hash cannot match later.
  if (signature) {
    keep_rows_state(world, entity, TaskCardBadgeState{*signature, live_row_parts(world, children, entity)});
  } else if (world.world.has<TaskCardBadgeState>(entity)) {
    (void)world.remove_component<TaskCardBadgeState>(entity);
  }
}

}  // namespace quillmere::plugins::task_card
