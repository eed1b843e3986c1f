#pragma once

#include <optional>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/ecs/world_context.hpp"

namespace quillmere::plugins::layout {

// What the property panels show of a container ("layout", with the sort keys its members offer under
// "availableSortKeys") and of a member ("layoutItem": its container and requested size, not its order).
// None for an element that is neither.
std::optional<nlohmann::json> layout_properties(const core::WorldContext& world, core::Entity entity);

// The sort keys a container offers: "manual" and "added_to_layout" first, then the entries of its members'
// LayoutSortMetadata in store order, each key once with the first label met for it.
nlohmann::json available_sort_keys(const core::WorldContext& world, core::Entity container);

}  // namespace quillmere::plugins::layout
