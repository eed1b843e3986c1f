#pragma once

// What an area selection takes: the box marquee and the lasso of the select tool, measured on the
// elements' world bounds as their behaviours report them. Only top-level, selectable elements are taken
// (children and NonSelectable elements never are); a group member stands for its group while the group is
// alive. The targets come out in the world's iteration order of BoundingBox and Transform, each once.
//
// `index` is the render runtime's index of world boxes, as for the pointer picks (select_pick.hpp): the walk
// then visits only the elements the index finds within pick_reach_pixels of the area, with every element
// whose place the index may not know yet, and gives the answer of the full walk.

#include <span>
#include <vector>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/spatial/rect.hpp"
#include "quillmere/core/spatial/vec2.hpp"

namespace quillmere::core {
class BoundsTree;
struct ToolCallContext;
}  // namespace quillmere::core

namespace quillmere::renderer {

// The targets of the elements at least half of whose bounds lie inside the rectangle (world units).
std::vector<core::Entity> box_selection_targets(core::ToolCallContext& context, const core::Rect& area,
                                                const core::BoundsTree* index = nullptr);

// The targets of the elements whose bounds centre lies inside the lasso (world points, closed from the last
// to the first). A path of fewer than three points takes nothing.
std::vector<core::Entity> lasso_selection_targets(core::ToolCallContext& context, std::span<const core::Vec2> path,
                                                  const core::BoundsTree* index = nullptr);

// The even-odd test of the lasso: an odd number of its edges crosses the horizontal ray to the point's right.
bool lasso_contains(std::span<const core::Vec2> path, core::Vec2 point);

}  // namespace quillmere::renderer
