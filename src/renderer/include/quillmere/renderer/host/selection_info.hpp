#pragma once

// The pieces of the selection information that panels and toolbars receive, usable without a host.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/spatial/rect.hpp"

namespace quillmere::core {
class ComponentRegistry;
struct PluginRegistry;
struct UiEvent;
struct WorldContext;
}  // namespace quillmere::core

namespace quillmere::renderer {

struct Camera;

// "id" and "id_str" of an element as the application names it: the wire id, and the same in decimal so that
// all 64 bits survive a reader that keeps numbers as doubles.
void put_wire_id(nlohmann::json& object, const core::WorldContext& world, core::Entity entity);
// {"min": {"x", "y"}, "max": {"x", "y"}}; non-finite values become null.
nlohmann::json rect_json(const core::Rect& rect);
// Both corners through the camera, then ordered per axis.
nlohmann::json screen_rect_json(const Camera& camera, const core::Rect& rect);
// The axis box around the rectangle turned by the angle about its centre; the rectangle itself below 1e-4.
core::Rect rotated_rect_aabb(const core::Rect& rect, float angle);

// The EntityType string, else the kind of the owning plug-in, else none.
std::optional<std::string> entity_type_name(const core::WorldContext& world, const core::PluginRegistry& plugins,
                                            core::Entity entity);
// The entity named by the element's Parent, else the first container a component factory names.
std::optional<core::Entity> owner_entity(const core::WorldContext& world, const core::ComponentRegistry& registry,
                                         core::Entity entity);
// A map from each value's string "type" to the value; values without one are dropped, a later one wins.
nlohmann::json components_by_type(std::span<const nlohmann::json> components);

// The "selection" event for the entities, in their order; "overall_bounds" from `bounds` (null without).
core::UiEvent selection_info(const core::WorldContext& world, const core::PluginRegistry& plugins,
                             std::span<const core::Entity> entities, const std::optional<core::Rect>& bounds,
                             std::string_view reason);

}  // namespace quillmere::renderer
