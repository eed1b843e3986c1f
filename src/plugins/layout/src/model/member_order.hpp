#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string_view>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/spatial/rect.hpp"
#include "quillmere/core/spatial/vec2.hpp"
#include "quillmere/plugins/layout/components.hpp"

namespace quillmere::plugins::layout {

// What the ordering of a container's members reads of one member.
struct LayoutMemberKey {
  core::Entity entity;
  std::int32_t order = 0;

  friend bool operator==(const LayoutMemberKey&, const LayoutMemberKey&) = default;
};

// The plug-in's record of one member: its rectangle in world units and its order.
struct LayoutPluginMember {
  core::Entity entity;
  core::Rect rect;
  std::int32_t order = 0;

  friend bool operator==(const LayoutPluginMember&, const LayoutPluginMember&) = default;
};

// The sort key that orders members by their order, in the sort's direction.
inline constexpr std::string_view added_to_layout_key = "added_to_layout";

// Whether member a comes before member b in a container with this sort. Without a sort, and on every tie,
// by order, then by entity; with "added_to_layout", by order in the sort's direction; with any other key,
// by the members' values for it (number before text before boolean, texts by their Unicode lower case,
// members without a value last), the direction reversing that comparison but never the fallback. A NaN
// number counts as no value, so the order stays total and any sorting method gives the same list.
bool compare_layout_members(const LayoutMemberKey& a, const LayoutMemberKey& b, const std::optional<LayoutSortSpec>& sort,
                            const core::WorldContext& world);

// A copy of the value of the entity's first sort entry under this key (compared byte for byte); none when
// the entity has no LayoutSortMetadata or no such entry.
std::optional<SortValue> layout_sort_value(const core::WorldContext& world, core::Entity entity, std::string_view key);

// The two texts' Unicode lower case compared byte by byte as UTF-8 (a prefix first). Bytes that start no
// well-formed sequence are compared as they are.
std::strong_ordering compare_lower_case(std::string_view a, std::string_view b);

// Order ascending, then entity ascending.
bool member_order_less(const LayoutPluginMember& a, const LayoutPluginMember& b);

// By y, then by x; a comparison with NaN counts as equal and falls through (for x: not less).
bool point_row_order_less(core::Vec2 a, core::Vec2 b);

}  // namespace quillmere::plugins::layout
