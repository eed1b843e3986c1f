#pragma once

#include <optional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/plugins/element_plugin.hpp"

namespace quillmere::core {
struct ToolCallContext;
}

namespace quillmere::plugins::sticker {

// For a stack: whether the context's pointer lies on its card (No without a Transform or bounds). No
// opinion on any other entity.
core::PointerOpinion stack_hover_opinion(const core::ToolCallContext& context, core::Entity entity);

// The "sticker" element JSON a press on a stack's card pulls off it: 0.9 × 0.86 of the card, in its colour,
// by the given author. None when the entity is no stack, has no StickerStack or the pointer is off its card.
std::optional<nlohmann::json> note_pulled_off_stack(const core::ToolCallContext& context, core::Entity entity,
                                                    std::string_view user_id, std::string_view user_display_name);

}  // namespace quillmere::plugins::sticker
