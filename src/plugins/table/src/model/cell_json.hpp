#pragma once

#include <cstdint>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/ecs/entity.hpp"

namespace quillmere::plugins::table {

// The components a new cell is spawned with, in order: its kind, a white rect shape of width × height
// centred on (cx, cy) with the grey cell outline and an empty centred label, its table and its slot. The
// creation tool and an inserted row or column make their cells alike.
std::vector<nlohmann::json> new_cell_components(core::Entity table, std::uint64_t row, std::uint64_t col, float cx,
                                                float cy, float width, float height);

}  // namespace quillmere::plugins::table
