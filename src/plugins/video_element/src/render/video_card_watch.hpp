#pragma once

#include <span>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/ecs/type_id.hpp"

namespace quillmere::core {
struct WorldContext;
}

namespace quillmere::plugins::video_element {

// What the card renderer draws: entities with both a Transform and a VideoSource.
bool owns_video_card(const core::WorldContext& world, core::Entity entity);

// The component types whose changes make the card renderer update its world state, in this order:
// Transform, VideoSource, BoundingBox, ZIndex, ZOrder, Parent. Built once, on first use, and only read
// afterwards.
std::span<const core::TypeId> video_card_watched_components();

}  // namespace quillmere::plugins::video_element
