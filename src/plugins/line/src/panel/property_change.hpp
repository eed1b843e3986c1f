#pragma once

// A panel's change of the selected connectors: their stroke, their kind of path (straight, curved or
// elbow) and their labels' font, colour and orientation.
//
// Undo: the host snapshots every listed connector around the change and commits the difference as one
// step, so the changes of the connectors themselves leave no action of their own (one would repeat the same
// commands as a second step). A label's text is another entity, which the host does not look at: the font
// pass queues its change as an action in PendingCommitActions.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/components/polyline_geometry.hpp"
#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/spatial/vec2.hpp"
#include "quillmere/utils/color.hpp"

namespace quillmere::core {
struct WorldContext;
}

namespace quillmere::plugins::line {

// What a property object asks of a connector's stroke and path; a field left empty is not changed.
struct ConnectorChange {
  std::optional<std::string> line_type;
  std::optional<std::uint32_t> pattern;
  std::optional<std::uint32_t> arrow;
  std::optional<std::uint32_t> arrow_style;
  std::optional<float> thickness;
  std::optional<utils::Color> color;
  std::optional<core::LineJoint> joint;
};

// The line type under "lineType" when that key is there (none unless it is a string), else under
// "line_type"; the enumerations by their names, "thickness" as any number, "color" as one optional "#" and
// six hexadecimal digits, "joint" as "rounded" or any other string for sharp. Anything else is left empty.
ConnectorChange read_connector_change(const nlohmann::json& property);

// 12 × thickness for dashed, 3 × thickness for dotted, 0 for the other patterns.
float dash_length(std::uint32_t pattern, float thickness);

// Changes the stroke and path of each unlocked connector of the list, then, when the property names them,
// the font size and colour of their labels' text and their labels' orientation.
void apply_connector_property(core::WorldContext& world, std::span<const core::Entity> entities,
                              const nlohmann::json& property);

// Queues {"forward": [set_component(entity, after)], "inverse": [set_component(entity, before)]} in the
// world's PendingCommitActions; nothing when either side is missing or both are equal.
void queue_component_change(core::WorldContext& world, core::Entity entity, const std::optional<nlohmann::json>& before,
                            const std::optional<nlohmann::json>& after);

// The first and the last of at least two points; none for fewer.
std::optional<std::pair<core::Vec2, core::Vec2>> first_and_last_points(std::span<const core::Vec2> points);

bool is_curved_type(std::string_view line_type);

}  // namespace quillmere::plugins::line
