#pragma once

#include <expected>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/plugins/line_element/components.hpp"

namespace quillmere::core {
struct WorldContext;
}

// The component JSON "line.binding" of a connector's LineBinding:
//   {"type": "line.binding", "start": endpoint, "end": endpoint}    an absent end is unbound
//   endpoint: {"target": local 64-bit id, "anchor": "autoCenter" | "fixedSide", "side": "top" | "right" |
//              "bottom" | "left", "t": f32, "local": [x, y]}
// A fixed point travels as "fixedSide" with "t" 0.5 and its "local" point, which the reader takes first.
// Ids are local: the registry translates "start.target" and "end.target" to and from wire ids. Names are
// compared exactly; malformed anchors, sides, "t" and "local" take their defaults, only the target is
// required. The target snapshot is never written and absent after reading.
namespace quillmere::plugins::line_element {

nlohmann::json write_binding_endpoint(const BindingEndpoint& endpoint);

// None when the entity is gone or has no LineBinding.
std::optional<nlohmann::json> write_line_binding(const core::WorldContext& world, core::Entity entity);

// "Missing target" unless "target" is a non-negative integer (in integer form) of 64 bits, "Invalid target"
// when its generation (high half) is 0.
std::expected<BindingEndpoint, std::string> read_binding_endpoint(const nlohmann::json& endpoint);

// The binding the JSON describes, without touching a world; a present end whose value is not an endpoint
// object (null included) fails with "Missing target".
std::expected<LineBinding, std::string> parse_line_binding(const nlohmann::json& binding);

// parse_line_binding, then stores the binding on the entity in place of any previous one. A failure
// changes nothing; a gone entity fails with "Failed to insert line binding: " and the store's error.
std::expected<void, std::string> read_line_binding(core::WorldContext& world, core::Entity entity,
                                                   const nlohmann::json& binding);

// Removes the entity's LineBinding when it has one; never fails.
std::expected<void, std::string> remove_line_binding(core::WorldContext& world, core::Entity entity);

}  // namespace quillmere::plugins::line_element
