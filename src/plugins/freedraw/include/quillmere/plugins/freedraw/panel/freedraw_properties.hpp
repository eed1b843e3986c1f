#pragma once

#include <optional>
#include <span>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/utils/color.hpp"

namespace quillmere::core {
struct WorldContext;
}

namespace quillmere::plugins::freedraw {

// {"freedraw": {"color": "#RRGGBB"}}: the colour's alpha is not shown. None without a FreedrawGeometry.
std::optional<nlohmann::json> freedraw_properties_json(const core::WorldContext& world, core::Entity entity);

// The red, green and blue of a panel's colour text: white space around and every leading "#" dropped,
// then 6 or 8 hexadecimal digits (the last pair read but not used) or 3 (each doubled). None for any
// other form, and for text outside ASCII.
std::optional<utils::Color> panel_color(std::string_view text);

// Applies the panel's object (its "freedraw" section when it has one, else the object itself) to the brush
// strokes of the list: "color" sets red, green and blue, keeping alpha. Locked strokes and other entities are
// passed over; every other stroke of the list is written back with its box and marked changed, also when
// the object sets nothing.
void apply_freedraw_property(core::WorldContext& world, std::span<const core::Entity> entities,
                             const nlohmann::json& property);

}  // namespace quillmere::plugins::freedraw
