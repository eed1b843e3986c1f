#pragma once

#include <span>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/ecs/entity.hpp"

namespace quillmere::core {
struct WorldContext;
}

namespace quillmere::plugins::sticker {

// The panel's change of "fillColor" (a stack's colour text, a note's fill) and "stickerSizeType" ("wide"
// 2 : 1 or "normal" 8 : 9, keeping the height) on each listed entity, in place: changed components are
// marked, and an entity that changed also gets its StickerStack or StickerMarker marked. Emits no commands;
// the host records the difference. Entities and components that are missing are passed over.
void apply_sticker_property(core::WorldContext& world, std::span<const core::Entity> entities,
                            const nlohmann::json& property);

}  // namespace quillmere::plugins::sticker
