/*
 * Finds, updates, creates and removes the child entities that draw a card's parts. A pass takes
 * one snapshot of the world's TaskCardOwned components as a (card, code) table, and the ensure
 * functions look each part up there. A living child has its components compared and written in
 * place; a missing one is spawned with the full set. The table can outlast the entities it names,
 * so these functions go through existing_card_child, which checks that the child still lives. A
 * badge is put together from two such children, a rounded background and a text box above it.
 */
#include "render/card_children.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <variant>

#include "model/write_if_changed.hpp"
#include "quillmere/core/commands/entity_hierarchy.hpp"
#include "quillmere/core/components/element_flags.hpp"
#include "quillmere/core/components/local_z.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/components/shape_style.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/text/display_text.hpp"
#include "quillmere/plugins/task_card/components.hpp"
#include "quillmere/plugins/text/model/plain_text.hpp"
#include "render/child_spawn.hpp"
#include "render/child_writes.hpp"

namespace quillmere::plugins::task_card {

namespace {

using core::text::TextBoxContent;

// Badge texts are estimated, not measured: changes below half a unit are not worth a new layout.
constexpr float badge_text_tolerance = 0.5f;

// Written as a negated <= so that a NaN on either side counts as off and is written again. A
// stored 12.0 is kept for a target of 12.5 and replaced for 12.6.
bool badge_measure_off(float stored, float target) { return !(std::abs(stored - target) <= badge_text_tolerance); }

// Exact and member by member: a colour holding a NaN never equals itself and is rewritten on each
// comparison.
bool same_text_color(const utils::Color& a, const utils::Color& b) {
  return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

// A tenth of the font size but at least 1 unit: size 14 gives 1.4, size 8 gives 1.
float badge_text_padding(float font_size) { return std::max(0.1f * font_size, 1.0f); }

// Whether the blocks read as `text` in plain form, without building that form: the boxes of badges hold
// paragraphs only, compared span by span; anything else takes the general conversion.
bool plain_text_equals(const core::text::Blocks& blocks, std::string_view text) {
  // This has to be settled before the loop below, where std::get would throw on a block of another
  // kind.
  const bool paragraphs_only = std::all_of(blocks.begin(), blocks.end(), [](const core::text::TextBlock& block) {
    return std::holds_alternative<core::text::Paragraph>(block);
  });
  if (!paragraphs_only) return core::text::blocks_to_plain_text(blocks) == text;
  std::string_view rest = text;
  // Paragraphs are joined by one newline, so "a\nb" matches the two paragraphs "a" and "b". No
  // blocks at all match only an empty text.
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if (i > 0) {
      if (!rest.starts_with('\n')) return false;
      rest.remove_prefix(1);
    }
    for (const core::text::TextSpan& span : std::get<core::text::Paragraph>(blocks[i]).spans) {
      if (!rest.starts_with(span.text)) return false;
      rest.remove_prefix(span.text.size());
    }
  }
  // Text left over means the blocks hold just a beginning of it: blocks reading "ab" do not equal
  // "abc".
  return rest.empty();
}

core::Geometry rounded_rect_geometry(float width, float height, float radius) {
  return core::Geometry{.kind = core::Geometry::rounded_rect, .values = {width, height, radius}};
}

// The box is relative to the child's own position, which is the centre of its shape.
core::BoundingBox centred_box(float width, float height) {
  return core::BoundingBox{{-width / 2.0f, -height / 2.0f}, {width / 2.0f, height / 2.0f}};
}

// The shape components every rounded child carries, each written only when it differs.
void write_rounded_child(core::WorldContext& world, core::Entity child, float x, float y, float width, float height,
                         float radius, const utils::Color& fill, std::int32_t z) {
  // LocalZ is left to the callers, because ensure_card_shape_child keeps it in line while
  // ensure_card_rounded_child sets it only at spawning.
  set_transform_if_changed(world, child, placed_at(x, y));
  set_geometry_if_changed(world, child, rounded_rect_geometry(width, height, radius));
  core::set_fill_if_changed(world, child, core::Fill::solid_color(fill));
  core::set_bounds_if_changed(world, child, centred_box(width, height));
  set_z_index_if_changed(world, child, z);
}

}  // namespace

// ---- TaskCardChildren ----

TaskCardChildren TaskCardChildren::from_world(const core::WorldContext& world) {
  TaskCardChildren children;
  for (auto [entity, owned] : world.query<const TaskCardOwned>()) {
    // An index past the store's table never named a live card; such a child is an orphan, not recorded.
    if (owned.card.index >= world.world.slot_count()) continue;
    // When two children claim the same card and part, the one visited last takes the slot. The
    // check above also limits how far position_by_index_ can grow, since find_or_add sizes it by
    // the card's index.
    children.insert(owned.card, owned.part, entity);
  }
  return children;
}

// Positions are stored plus one, so an entry of 3 leads to cards_[2] and 0 means none. The whole
// entity is compared as well, because an index can be reused by a later card, which must not be
// given the old card's children.
const TaskCardChildren::CardSlots* TaskCardChildren::find(core::Entity card) const {
  if (card.index >= position_by_index_.size()) return nullptr;
  const std::uint32_t position = position_by_index_[card.index];
  if (position == 0 || !(cards_[position - 1].card == card)) return nullptr;
  return &cards_[position - 1];
}

// The returned reference holds only until another card is added, since cards_ may then reallocate.
TaskCardChildren::CardSlots& TaskCardChildren::find_or_add(core::Entity card) {
  if (card.index >= position_by_index_.size()) position_by_index_.resize(std::size_t{card.index} + 1, 0);
  std::uint32_t& position = position_by_index_[card.index];
  if (position != 0 && cards_[position - 1].card == card) return cards_[position - 1];
  // A card of another generation on the same index replaces the old one's slots.
  if (position != 0) {
    cards_[position - 1] = CardSlots{card, {}};
    return cards_[position - 1];
  }
  // The size after the push is the new position plus one, which is the form the index table
  // stores.
  cards_.push_back(CardSlots{card, {}});
  position = static_cast<std::uint32_t>(cards_.size());
  return cards_.back();
}

// An answer says only that a child was recorded, not that it is still alive; existing_card_child
// adds that check.
std::optional<core::Entity> TaskCardChildren::get(core::Entity card, std::uint8_t code) const {
  if (!in_range(code)) return std::nullopt;
  const CardSlots* slots = find(card);
  if (!slots) return std::nullopt;
  return core::Entity::from_bits(slots->children[code - first_code]);
}

void TaskCardChildren::insert(core::Entity card, std::uint8_t code, core::Entity child) {
  if (!in_range(code)) return;
  find_or_add(card).children[code - first_code] = child.to_bits();
}

std::optional<core::Entity> TaskCardChildren::take(core::Entity card, std::uint8_t code) {
  if (!in_range(code)) return std::nullopt;
  // Asking find first keeps a request for an unknown card from adding slots for it. After that
  // find_or_add returns the existing slots in writable form, and the exchange leaves 0 behind so
  // the child cannot be handed out twice.
  if (!find(card)) return std::nullopt;
  return core::Entity::from_bits(std::exchange(find_or_add(card).children[code - first_code], 0));
}

// ---- Children ----

void remove_card_child(core::WorldContext& world, TaskCardChildren& children, core::Entity card, std::uint8_t code) {
  // The entry is cleared even when the child has already gone, for instance despawned along with
  // something else; only a living child is passed on to the despawn.
  const auto child = children.take(card, code);
  if (child && world.world.contains(*child)) (void)core::despawn_recursive(world, *child);
}

std::optional<core::Entity> existing_card_child(const core::WorldContext& world, const TaskCardChildren& children,
                                                core::Entity card, std::uint8_t code) {
  const auto child = children.get(card, code);
  if (child && world.world.contains(*child)) return child;
  return std::nullopt;
}

core::Entity ensure_card_shape_child(core::WorldContext& world, TaskCardChildren& children, core::Entity card,
                                     std::uint8_t code, float x, float y, float width, float height, float radius,
                                     const utils::Color& fill, std::int32_t z, std::int32_t local_z) {
  if (const auto child = existing_card_child(world, children, card, code)) {
    write_rounded_child(world, *child, x, y, width, height, radius, fill, z);
    set_local_z_if_changed(world, *child, local_z);
    return *child;
  }
  return spawn_card_child(world, children, card, code, placed_at(x, y), rounded_rect_geometry(width, height, radius),
                          core::Fill::solid_color(fill), centred_box(width, height),
                          core::ZIndex{z, core::ZIndex::normal_layer}, core::LocalZ{local_z});
}

core::Entity ensure_card_rounded_child(core::WorldContext& world, TaskCardChildren& children, core::Entity card,
                                       std::uint8_t code, float x, float y, float width, float height, float radius,
                                       const utils::Color& fill, std::int32_t z, std::int32_t local_z_when_made) {
  if (const auto child = existing_card_child(world, children, card, code)) {
    write_rounded_child(world, *child, x, y, width, height, radius, fill, z);
    return *child;
  }
  return spawn_card_child(world, children, card, code, placed_at(x, y), rounded_rect_geometry(width, height, radius),
                          core::Fill::solid_color(fill), centred_box(width, height),
                          core::ZIndex{z, core::ZIndex::normal_layer}, core::LocalZ{local_z_when_made});
}

// ---- Badge texts ----

TextBoxContent new_badge_text_box(const BadgeText& badge) {
  TextBoxContent box = text::with_plain_text(TextBoxContent(badge.width), badge.text);
  box.font_size = badge.font_size;
  // Both sizes are set together, here and in sync_badge_text_box, so a changed badge does not keep
  // an old effective size.
  box.effective_font_size = badge.font_size;
  box.color = badge.color;
  box.height = badge.height;
  box.padding = badge_text_padding(badge.font_size);
  box.centered = true;
  box.alignment = badge.alignment;
  box.vertical_align = core::text::VerticalAlign::Center;
  box.layout_dirty = true;
  return box;
}

// Compares field by field and gathers the result in one flag, so several differences still lead to
// one new layout.
bool sync_badge_text_box(TextBoxContent& box, const BadgeText& badge) {
  bool changed = false;
  if (!plain_text_equals(box.blocks, badge.text)) {
    text::set_plain_text(box, badge.text);
    changed = true;
  }
  // The comparison is with the stored size and not with the last target, so slow growth adds up: a
  // stored 12.0 stays for 12.4 but gives way at 12.8.
  if (badge_measure_off(box.font_size, badge.font_size)) {
    box.font_size = badge.font_size;
    box.effective_font_size = badge.font_size;
    changed = true;
  }
  if (badge_measure_off(box.width, badge.width)) {
    box.width = badge.width;
    changed = true;
  }
  // The height is optional and must be tested before it is read; a box without one is given the
  // fixed height here.
  if (!box.height || badge_measure_off(*box.height, badge.height)) {
    box.height = badge.height;
    changed = true;
  }
  if (!same_text_color(box.color, badge.color)) {
    box.color = badge.color;
    changed = true;
  }
  if (box.alignment != badge.alignment) {
    box.alignment = badge.alignment;
    changed = true;
  }
  if (box.vertical_align != core::text::VerticalAlign::Center) {
    box.vertical_align = core::text::VerticalAlign::Center;
    changed = true;
  }
  const float padding = badge_text_padding(badge.font_size);
  // Padding has no tolerance. With a stored font size of 12 and a target of 12.4 the font size
  // stays, but the padding goes from 1.2 to 1.24 and the layout becomes dirty.
  if (!(box.padding == padding)) {
    box.padding = padding;
    changed = true;
  }
  if (changed) box.layout_dirty = true;
  return changed;
}

core::Entity ensure_card_text_child(core::WorldContext& world, TaskCardChildren& children, core::Entity card,
                                    std::uint8_t code, float x, float y, const BadgeText& badge, std::int32_t z,
                                    std::int32_t local_z) {
  const auto existing = existing_card_child(world, children, card, code);
  if (!existing) {
    return spawn_card_child(world, children, card, code, new_badge_text_box(badge), core::LocalZ{local_z},
                            placed_at(x, y), centred_box(badge.width, badge.height),
                            core::ZIndex{z, core::ZIndex::normal_layer});
  }
  const core::Entity child = *existing;
  // The outcome is carried out in two flags so that the mutable borrow of the box ends before the
  // world is changed below.
  bool box_changed = false;
  bool box_missing = false;
  if (auto box = world.get_mut<TextBoxContent>(child)) {
    box_changed = sync_badge_text_box(*box, badge);
  } else {
    box_missing = true;
  }
  if (box_missing) {
    (void)world.insert_component(child, new_badge_text_box(badge));
  } else if (box_changed) {
    // The box was edited in place, so the change is recorded by hand, and only when a value really
    // differed; an unchanged badge leaves no record.
    world.changes.mark_changed<TextBoxContent>(child);
  }
  set_transform_if_changed(world, child, placed_at(x, y));
  // The bounds are given the badge's exact size, even where the box kept an older size within the
  // tolerance.
  core::set_bounds_if_changed(world, child, centred_box(badge.width, badge.height));
  set_z_index_if_changed(world, child, z);
  return child;
}

// Draws the background first and then the text. For a badge 100 wide and 20 high the radius is
// 5.6, from the height; for one 8 wide and 20 high it is 4, half the width.
void ensure_card_badge(core::WorldContext& world, TaskCardChildren& children, core::Entity card, const Badge& badge) {
  // min(width/2, 0.28·height), written so that 0.28·height is taken when the comparison is undefined.
  const float radius = badge.width / 2.0f < 0.28f * badge.height ? badge.width / 2.0f : 0.28f * badge.height;
  ensure_card_rounded_child(world, children, card, badge.background_code, badge.x, badge.y, badge.width, badge.height,
                            radius, badge.fill, badge.z, 2);

  // With a width of 80 and an inset of 20 the text box is 60 wide and centred 10 to the right: its
  // right end meets the badge's, and 20 units stay free on the left. The floor of 1 keeps the
  // width positive when the inset takes up the whole badge.
  const float text_width = std::max(badge.width - badge.inset, 1.0f);
  const BadgeText text{badge.text, badge.font_size, text_width, badge.height, badge.text_color, badge.alignment};
  // One ZIndex higher than the background, and made with LocalZ 3 against 2, so the text lies over
  // its fill.
  ensure_card_text_child(world, children, card, badge.text_code, badge.x + badge.inset / 2.0f, badge.y, text,
                         badge.z + 1, 3);
}

}  // namespace quillmere::plugins::task_card
