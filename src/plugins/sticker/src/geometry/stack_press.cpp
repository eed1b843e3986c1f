/*
 * Decides what the pointer does on a stack: whether it hovers the card, and which note a press
 * there pulls off. The press goes through the hover test first, so both agree on where the card
 * is. Neither function changes the world; the new note is returned as element JSON for the caller
 * to place.
 */
#include "geometry/stack_press.hpp"

#include <string>

#include <nlohmann/json.hpp>

#include "geometry/sticker_geometry.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/json_values.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/tool.hpp"
#include "quillmere/plugins/sticker/components.hpp"

namespace quillmere::plugins::sticker {

core::PointerOpinion stack_hover_opinion(const core::ToolCallContext& context, core::Entity entity) {
  const core::WorldContext& world = context.world;
  if (!world.world.has<StickerStackMarker>(entity)) return core::PointerOpinion::NoOpinion;
  const auto transform = world.get<core::Transform>(entity);
  const auto bounds = world.get<core::BoundingBox>(entity);
  // A stack that cannot be located answers No instead of NoOpinion, because the entity is still a
  // stack and the question is this plug-in's to settle.
  if (!transform || !bounds) return core::PointerOpinion::No;
  return stack_card_contains(context.input.world_position, *transform, *bounds) ? core::PointerOpinion::Yes
                                                                                : core::PointerOpinion::No;
}

std::optional<nlohmann::json> note_pulled_off_stack(const core::ToolCallContext& context, core::Entity entity,
                                                    std::string_view user_id, std::string_view user_display_name) {
  // Only Yes passes, which turns away other entities as well as presses on the margins or title.
  if (stack_hover_opinion(context, entity) != core::PointerOpinion::Yes) return std::nullopt;
  const core::WorldContext& world = context.world;
  const auto stack = world.get<StickerStack>(entity);
  if (!stack) return std::nullopt;
  core::Vec2 position;
  if (const auto transform = world.get<core::Transform>(entity)) position = transform->position;
  // The size comes from StickerStack, while the hit test above measured the BoundingBox. A 176 ×
  // 176 card yields a note of 158.4 × 151.36.
  const NoteOffStack note = note_off_stack(position, stack->width, stack->height);
  nlohmann::json element = nlohmann::json::object();
  element["type"] = "sticker";
  element["x"] = core::f32_to_json(note.center.x);
  element["y"] = core::f32_to_json(note.center.y);
  element["width"] = core::f32_to_json(note.width);
  element["height"] = core::f32_to_json(note.height);
  // The stack's colour text is passed on unparsed, so the note gets the same text.
  element["color"] = stack->color;
  element["authorUserId"] = std::string(user_id);
  element["authorDisplayName"] = std::string(user_display_name);
  return element;
}

}  // namespace quillmere::plugins::sticker
