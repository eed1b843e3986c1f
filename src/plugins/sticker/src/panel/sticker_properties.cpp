/*
 * Reads a stack or a note from the world, changing nothing, and describes it as one JSON object.
 * The marker decides the path: a stack's colour and size come from StickerStack and its text from
 * a separate title entity, while a note has its text, fill and bounds on the entity itself. Both
 * paths add the text's world rectangle only when the components it is computed from are present.
 * Most gaps just leave keys out; a missing StickerStack or a note without a text box gives no
 * answer.
 */
#include "panel/sticker_properties.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "sticker_stack_behavior.hpp"
#include "geometry/sticker_geometry.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/json_values.hpp"
#include "quillmere/core/components/shape_style.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/spatial/rect.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/plugins/sticker/components.hpp"
#include "quillmere/plugins/text/fonts/font_loader.hpp"
#include "quillmere/plugins/text/panel/text_box_properties.hpp"

namespace quillmere::plugins::sticker {
namespace {

using core::Entity;
using nlohmann::json;

// std::clamp passes NaN through, and converting NaN to an integer is undefined, so it becomes 0
// first. Halves round up: 0.5 gives 127.5 and so 128.
unsigned fill_byte(float channel) {
  const float clamped = std::clamp(channel, 0.0f, 1.0f);
  const float rounded = std::round((std::isnan(clamped) ? 0.0f : clamped) * 255.0f);
  return static_cast<unsigned>(std::clamp(rounded, 0.0f, 255.0f));
}

json point_json(float x, float y) {
  json point = json::object();
  point["x"] = core::f32_to_json(x);
  point["y"] = core::f32_to_json(y);
  return point;
}

json rect_json(const core::Rect& rect) {
  json out = json::object();
  out["min"] = point_json(rect.min_x, rect.min_y);
  out["max"] = point_json(rect.max_x, rect.max_y);
  return out;
}

json note_text_properties(const core::WorldContext& world, const core::text::TextBoxContent& content) {
  if (const auto* shared = world.resource<text::SharedFontLoader>()) {
    // The borrow is held in a local so that the font pointer stays valid for the whole call below.
    const auto fonts = shared->borrow();
    return text::text_box_properties_json(content, &*fonts);
  }
  return text::text_box_properties_json(content, nullptr);
}

// The title's own box from its corner, scaled with the stack about the stack's centre and placed on the
// board; the title's rotation and the stack's are not applied.
core::Rect title_world_rect(const core::Transform& stack, const core::Transform& title,
                            const core::text::TextBoxContent& content) {
  const float top = title.position.y;
  // A box without a height gives a rectangle of zero height at its top edge. With a stack at x 500
  // and scale 2, a title from x -70 to 30 lands on 360 to 560.
  const core::Rect local{title.position.x, top, title.position.x + content.width,
                         content.height ? top + *content.height : top};
  return core::scale_translate_bounds(local, stack.position.x, stack.position.y, stack.scale.x, stack.scale.y);
}

}  // namespace

// For example, the channels 0.15, 0.16 and 0.19 become 38, 41 and 48, written "#262930".
std::string sticker_fill_hex(const utils::Color& color) {
  return fmt::format("#{:02X}{:02X}{:02X}", fill_byte(color.r), fill_byte(color.g), fill_byte(color.b));
}

std::optional<json> sticker_stack_properties(const core::WorldContext& world, Entity entity) {
  const auto stack = world.get<StickerStack>(entity);
  if (!stack) return std::nullopt;
  json out = json::object();
  // The colour is given twice, here and inside the card object, both times as the text stored on
  // the stack.
  out["fillColor"] = stack->color;
  json card = json::object();
  card["fillColor"] = stack->color;
  card["width"] = core::f32_to_json(stack->width);
  card["height"] = core::f32_to_json(stack->height);
  out["stickerStack"] = std::move(card);

  const auto title = stack_title_entity(world, entity);
  if (!title) return out;
  const auto content = world.get<core::text::TextBoxContent>(*title);
  if (!content) return out;
  json text = text::text_box_properties_json(*content, nullptr);
  // The title is an entity of its own, so its id is given along with its text; a note needs no
  // such key.
  text["textEntityId"] = world.wire_id(*title);
  const auto stack_transform = world.get<core::Transform>(entity);
  const auto title_transform = world.get<core::Transform>(*title);
  if (stack_transform && title_transform) {
    text["textWorldBounds"] = rect_json(title_world_rect(*stack_transform, *title_transform, *content));
  }
  out["text"] = std::move(text);
  return out;
}

std::optional<json> sticker_note_properties(const core::WorldContext& world, Entity entity) {
  const auto content = world.get<core::text::TextBoxContent>(entity);
  if (!content) return std::nullopt;
  json out = json::object();
  json text = note_text_properties(world, *content);
  const auto transform = world.get<core::Transform>(entity);
  const auto bounds = world.get<core::BoundingBox>(entity);
  float width = 0.0f;
  float height = 0.0f;
  // Width and height stay zero without both components; the same test below keeps those zeros out
  // of the answer.
  if (transform && bounds) {
    // A note's size is its world size: bounds from -80 to 80 at scale 1.5 give 240. The stack
    // above reports its unscaled card size instead.
    width = (bounds->max.x - bounds->min.x) * transform->scale.x;
    height = (bounds->max.y - bounds->min.y) * transform->scale.y;
    text["textWorldBounds"] = rect_json(note_text_world_rect(transform->position, width, height));
  }
  out["text"] = std::move(text);
  const auto fill = world.get<core::Fill>(entity);
  // Only the fill's start colour is shown. The key is present even without a Fill, with null as
  // its value.
  out["fillColor"] = fill ? json(sticker_fill_hex(fill->start)) : json(nullptr);
  if (transform && bounds) {
    // The type is judged from the scaled size, so uneven scaling alone can change it.
    out["stickerSizeType"] = sticker_size_type(width, height) == StickerSizeType::Wide ? "wide" : "normal";
    out["stickerWidth"] = core::f32_to_json(width);
    out["stickerHeight"] = core::f32_to_json(height);
  }
  return out;
}

std::optional<json> sticker_properties(const core::WorldContext& world, Entity entity) {
  // The marker alone decides, so a marked entity without a StickerStack gives none and is not
  // tried as a note.
  if (world.world.has<StickerStackMarker>(entity)) return sticker_stack_properties(world, entity);
  return sticker_note_properties(world, entity);
}

}  // namespace quillmere::plugins::sticker
