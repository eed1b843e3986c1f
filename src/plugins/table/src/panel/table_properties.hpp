#pragma once

#include <optional>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/ecs/entity.hpp"

namespace quillmere::core {
struct WorldContext;
}

namespace quillmere::plugins::table {

// What the panels read of a selected cell: {"text": its text box's properties with the box measured at the
// cell's scale, "tableCellMeta": its slot and spans, "groupId": its table's 64-bit id}; the last two only
// when the cell has a slot or a group. None for anything but a cell, and for a cell without a text box or
// a transform.
std::optional<nlohmann::json> table_cell_properties(const core::WorldContext& world, core::Entity entity);

}  // namespace quillmere::plugins::table
