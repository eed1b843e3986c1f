#pragma once

#include <string_view>

#include "quillmere/core/ecs/entity.hpp"

namespace quillmere::core {
struct WorldContext;
}

namespace quillmere::plugins::table {

// Every cell's outline is this thick; a table is one stroke wider and taller than its tracks.
inline constexpr float cell_stroke = 1.5f;

// Whether the entity's kind name is `kind` ("table", "table-cell").
bool has_entity_kind(const core::WorldContext& world, core::Entity entity, std::string_view kind);

}  // namespace quillmere::plugins::table
