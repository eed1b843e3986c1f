#include "system/stack_parts.hpp"

#include <algorithm>
#include <array>

#include "model/sticker_colors.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/element_flags.hpp"
#include "quillmere/core/components/local_z.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/plugins/sticker/components.hpp"

namespace quillmere::plugins::sticker {

namespace {

using core::Entity;
using core::WorldContext;

// The slots of parts 0 to 4 in the link, which keeps the title label second.
constexpr std::array<std::optional<Entity> StickerStackVisualLink::*, stack_part_count> part_slots{
    &StickerStackVisualLink::part0, &StickerStackVisualLink::part1, &StickerStackVisualLink::part2,
    &StickerStackVisualLink::part3, &StickerStackVisualLink::part4};

// The frame around the card, its border, and the two darker bands of the sheets below the top one.
constexpr utils::Color frame_fill{1.0f, 1.0f, 1.0f, 0.98f};
constexpr utils::Color frame_border{0.86f, 0.87f, 0.90f, 1.0f};
constexpr float frame_border_width = 1.4f;
// The binding strip is kept as a part but drawn fully transparent.
constexpr utils::Color binding_strip_fill{0.25f, 0.19f, 0.04f, 0.0f};
constexpr utils::Color lower_sheet_tint{0.58f, 0.46f, 0.10f, 1.0f};
constexpr float lower_sheet_share = 0.3f;
constexpr utils::Color edge_band_tint{0.48f, 0.38f, 0.08f, 1.0f};
constexpr float edge_band_share = 0.34f;
// The lower sheet sits half a board unit below the card, whatever the card's size.
constexpr float lower_sheet_drop = 0.5f;

core::Geometry part_rectangle(float width, float height) {
  return core::Geometry{core::Geometry::rect, {width, height, 0.0f}};
}

// The fourth decoration part is the top sheet, drawn by the stack's own renderer: it keeps only its place in the stack.
void strip_to_placement(WorldContext& world, Entity part) {
  (void)world.remove_component<core::Geometry>(part);
  (void)world.remove_component<core::Fill>(part);
  (void)world.remove_component<core::Shadow>(part);
  (void)world.remove_component<core::BoundingBox>(part);
  (void)world.remove_component<core::Stroke>(part);
}

}  // namespace

std::optional<Entity> stack_part_slot(const StickerStackVisualLink& link, std::size_t index) {
  if (index >= stack_part_count) return std::nullopt;
  return link.*part_slots[index];
}

Entity stack_part_entity(WorldContext& world, Entity stack, std::size_t index) {
  StickerStackVisualLink link;
  if (const auto held = world.get<StickerStackVisualLink>(stack)) link = *held;
  if (const auto slot = stack_part_slot(link, index); slot && world.world.contains(*slot)) return *slot;

  const Entity part = world.world.reserve_entity();
  (void)world.insert_component(part, core::Parent{stack});
  (void)world.insert_component(part, core::Transform{});
  (void)world.insert_component(part, core::NonSelectable{});
  (void)world.insert_component(part, core::LocalZ{0});
  if (index < stack_part_count) link.*part_slots[index] = part;
  (void)world.insert_component(stack, link);
  return part;
}

void update_stack_part(WorldContext& world, Entity part, Entity stack, float y, const core::Geometry& geometry,
                       const core::Fill& fill, const std::optional<core::Shadow>& shadow, std::int32_t local_z) {
  (void)world.insert_component(part, core::Parent{stack});
  (void)world.insert_component(part, core::Transform{.position = {0.0f, y}});
  (void)world.insert_component(part, core::LocalZ{local_z});
  (void)world.insert_component(part, geometry);
  (void)world.insert_component(part, fill);
  if (shadow) {
    (void)world.insert_component(part, *shadow);
  } else if (world.world.has<core::Shadow>(part)) {
    (void)world.remove_component<core::Shadow>(part);
  }
  const core::Vec2 extent = core::geometry_extent(geometry);
  (void)world.insert_component(
      part, core::BoundingBox{{-extent.x / 2.0f, -extent.y / 2.0f}, {extent.x / 2.0f, extent.y / 2.0f}});
}

utils::Color parse_stack_colour(std::string_view text) {
  while (text.starts_with('#')) text.remove_prefix(1);
  if (text.starts_with('+')) text.remove_prefix(1);
  // A "#" after the sign is not a digit: hex_value_from_text would skip it.
  if (text.starts_with('#')) return sticker_yellow;
  const auto value = hex_value_from_text(text);
  return value ? rgba_from_hex_value(*value) : sticker_yellow;
}

utils::Color mix_colour(const utils::Color& a, const utils::Color& b, float t) {
  const float share = std::clamp(t, 0.0f, 1.0f);
  return {a.r + (b.r - a.r) * share, a.g + (b.g - a.g) * share, a.b + (b.b - a.b) * share, a.a + (b.a - a.a) * share};
}

void write_stack_parts(WorldContext& world, Entity stack, float width, float height, const utils::Color& colour) {
  std::array<Entity, stack_part_count> parts{};
  for (std::size_t index = 0; index < stack_part_count; ++index) parts[index] = stack_part_entity(world, stack, index);

  const utils::Color lower_sheet = mix_colour(colour, lower_sheet_tint, lower_sheet_share);
  const utils::Color edge_band = mix_colour(colour, edge_band_tint, edge_band_share);
  const float w = width;
  const float h = height;

  // The first decoration part: the white frame, wider than the card by 14 % on each side and reaching below it over the sheets.
  const float frame_side = 0.14f * w;
  const float frame_height = ((h + 0.11f * h) + 0.3f * h) + 0.14f * h;
  const core::Geometry frame{core::Geometry::rounded_rect,
                             {w + 2.0f * frame_side, frame_height, 0.1f * std::min(w, h)}};
  update_stack_part(world, parts[0], stack, -0.5f * (0.11f * h + 0.3f * h - 0.14f * h), frame,
                    core::Fill::solid_color(frame_fill), std::nullopt, 0);
  (void)world.insert_component(parts[0], core::Stroke{frame_border, frame_border_width});

  update_stack_part(world, parts[1], stack, 0.495f * h, part_rectangle(0.66f * w, 0.04f * h),
                    core::Fill::solid_color(binding_strip_fill), std::nullopt, 1);
  update_stack_part(world, parts[2], stack, lower_sheet_drop, part_rectangle(w, 0.84f * h),
                    core::Fill::solid_color(lower_sheet), std::nullopt, 2);
  update_stack_part(world, parts[3], stack, 0.0f, part_rectangle(w, h), core::Fill::solid_color({0.0f, 0.0f, 0.0f, 0.0f}),
                    std::nullopt, 3);
  strip_to_placement(world, parts[3]);
  update_stack_part(world, parts[4], stack, 0.43f * h, part_rectangle(w, 0.1f * h), core::Fill::solid_color(edge_band),
                    std::nullopt, 4);
}

}  // namespace quillmere::plugins::sticker
