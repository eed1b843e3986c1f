#pragma once

// The pieces of the grid measurement that other passes over a table's cells share: which claimed grid
// sizes are measured at all, and the rectangle a cell is measured by.

#include <cstdint>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/spatial/rect.hpp"

namespace quillmere::plugins::table {

// The row and column counts come from a "table.meta" that anyone may have written, and the tracks are sized
// by them: a grid claiming more than 1,024 rows or columns or more than 65,536 slots is not measured.
bool grid_size_measurable(std::uint64_t rows, std::uint64_t cols);

// The rectangle a cell is measured by: a rect geometry scaled about the position, else the scaled bounds
// (minimum and maximum sorted again for a negative scale) moved by the position. Rotation is ignored.
core::Rect measured_cell_rect(const core::Geometry* geometry, const core::BoundingBox& box,
                              const core::Transform& transform);

}  // namespace quillmere::plugins::table
