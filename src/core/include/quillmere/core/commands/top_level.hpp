#pragma once

#include "quillmere/core/ecs/entity.hpp"

namespace quillmere::core {

struct WorldContext;

// Whether an element may be handled on its own: it hangs under nothing (no Parent), belongs to no group
// (no GroupMember) and is not Locked.
bool is_top_level_unlocked(const WorldContext& world, Entity entity);

}  // namespace quillmere::core
