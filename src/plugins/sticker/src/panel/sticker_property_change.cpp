/*
 * Applies a fill colour, a size type or both from one property object to a list of entities. Each
 * helper tries one kind of change, does nothing when its component is absent or already has the
 * value, marks what it wrote as changed and reports whether it did anything. Mutable access is
 * released before the change is marked. An entity that really changed then gets its stack or note
 * marker component marked as well, while an untouched one gets no mark.
 */
#include "panel/sticker_property_change.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "model/sticker_colors.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/json_values.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/components/shape_style.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/json/json_fields.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/plugins/sticker/components.hpp"

namespace quillmere::plugins::sticker {
namespace {

using core::Entity;
using nlohmann::json;

// Ratios are width over height. At a height of 180, wide gives 360 and normal gives 160, the
// default size of a note.
constexpr float wide_ratio = 2.0f;
constexpr float normal_ratio = 0.8888889f;
// A width closer than this to the one asked for is left as it is.
constexpr float size_tolerance = 0.1f;

// Any other text gives none, which leaves the size alone.
std::optional<float> size_type_ratio(const std::optional<std::string>& size_type) {
  if (!size_type) return std::nullopt;
  if (*size_type == "wide") return wide_ratio;
  if (*size_type == "normal") return normal_ratio;
  return std::nullopt;
}

// Text that holds no readable hex value turns the note yellow; it does not cancel the change.
utils::Color read_fill_text(const std::string& text) {
  const auto value = hex_value_from_text(text);
  return value ? rgba_from_hex_value(*value) : sticker_yellow;
}

bool recolour_stack(core::WorldContext& world, Entity entity, const std::string& color) {
  {
    auto stack = world.get_mut<StickerStack>(entity);
    // The comparison is by text, so the same colour in another letter case counts as a change.
    if (!stack || stack->color == color) return false;
    stack->color = color;
  }
  world.changes.mark_changed<StickerStack>(entity);
  return true;
}

// The note's rect, bounds, text box and shadow for a new width; the height stays (at least 1).
bool resize_note_to_ratio(core::WorldContext& world, Entity entity, float ratio) {
  float width = 0.0f;
  float height = 0.0f;
  {
    auto geometry = world.get_mut<core::Geometry>(entity);
    if (!geometry || geometry->kind != core::Geometry::rect) return false;
    height = std::max(geometry->values[1], 1.0f);
    width = std::max(ratio * height, 1.0f);
    // Returning before the first write leaves every component as it was. At 180 high, a note
    // already 160 wide asked for normal stops here.
    if (std::fabs(width - std::max(geometry->values[0], 1.0f)) < size_tolerance) return false;
    geometry->values[0] = width;
    geometry->values[1] = height;
  }
  world.changes.mark_changed<core::Geometry>(entity);

  if (auto bounds = world.get_mut<core::BoundingBox>(entity)) {
    *bounds = core::BoundingBox{{-width / 2.0f, -height / 2.0f}, {width / 2.0f, height / 2.0f}};
    bounds.reset();
    world.changes.mark_changed<core::BoundingBox>(entity);
  }
  const float smaller = height < width ? height : width;
  // This is the default padding rule of StickerRecord, taken off both sides. A 360 by 180 note has
  // 12.6 per side and a box of 334.8 by 154.8; with a smaller side of 100 the minimum of 8
  // applies.
  const float inset_twice = 2.0f * std::max(0.07f * smaller, 8.0f);
  if (auto box = world.get_mut<core::text::TextBoxContent>(entity)) {
    box->width = std::max(width - inset_twice, 1.0f);
    box->height = std::max(height - inset_twice, 1.0f);
    // The wrap width belongs to the earlier layout, so it is dropped and a new layout is
    // requested.
    box->auto_fit_wrap_width.reset();
    box->layout_dirty = true;
    box.reset();
    world.changes.mark_changed<core::text::TextBoxContent>(entity);
  }
  if (auto shadow = world.get_mut<core::Shadow>(entity)) {
    // The shadow follows the smaller side: 180 gives an offset of 1.8 and a blur of 27.
    shadow->offset_x = 0.0f;
    shadow->offset_y = 0.01f * smaller;
    shadow->blur_radius = 0.15f * smaller;
    shadow.reset();
    world.changes.mark_changed<core::Shadow>(entity);
  }
  return true;
}

bool recolour_note(core::WorldContext& world, Entity entity, const std::string& text) {
  const utils::Color color = read_fill_text(text);
  {
    auto fill = world.get_mut<core::Fill>(entity);
    if (!fill) return false;
    if (fill->start == color) return false;
    fill->start = color;
    // Picking a colour also turns a gradient fill into a solid one.
    fill->gradient_kind = core::Fill::solid;
  }
  world.changes.mark_changed<core::Fill>(entity);
  return true;
}

}  // namespace

void apply_sticker_property(core::WorldContext& world, std::span<const Entity> entities, const json& property) {
  const std::optional<std::string> color = core::json_fields::optional_string(property, "fillColor");
  const std::optional<float> ratio = size_type_ratio(core::json_fields::optional_string(property, "stickerSizeType"));
  for (const Entity entity : entities) {
    bool changed = false;
    // The helper stands before "|| changed" so that it runs even when an earlier step has already
    // changed something.
    if (color) changed = recolour_stack(world, entity, *color) || changed;
    // Other shapes can have a rect Geometry too, so the marker is required before resizing.
    if (ratio && world.world.has<StickerMarker>(entity)) changed = resize_note_to_ratio(world, entity, *ratio) || changed;
    if (color) changed = recolour_note(world, entity, *color) || changed;
    if (!changed) continue;
    if (world.world.has<StickerStack>(entity)) world.changes.mark_changed<StickerStack>(entity);
    if (world.world.has<StickerMarker>(entity)) world.changes.mark_changed<StickerMarker>(entity);
  }
}

}  // namespace quillmere::plugins::sticker
