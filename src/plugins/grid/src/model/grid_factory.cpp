/*
 * Converts the grid marker from JSON and supplies the component list that describes the board's
 * background entity.
 */
#include <nlohmann/json.hpp>

#include "model/grid_factory.hpp"

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/z_layer.hpp"

namespace quillmere::plugins::grid {

namespace {

// The grid covers the whole reachable board, so its bounds never clip it.
constexpr double grid_extent = 10000000.0;

}  // namespace

// Grid has no fields, so the JSON content is ignored and parsing cannot fail.
std::expected<Grid, std::string> GridFactory::parse(const nlohmann::json&) const { return Grid{}; }

std::optional<nlohmann::json> GridFactory::write(const core::WorldContext&, core::Entity, const Grid&) const {
  return std::nullopt;
}

// Three components make up the background: the marker, a box of 10,000,000 units per side, and the
// back layer marker.
std::vector<nlohmann::json> GridFactory::board_background() const {
  std::vector<nlohmann::json> components;
  components.push_back({{"type", Grid::registry_key}});
  components.push_back(
      {{"type", core::BoundingBox::registry_key}, {"size", nlohmann::json::array({grid_extent, grid_extent})}});
  components.push_back({{"type", core::BackLayer::registry_key}});
  return components;
}

}  // namespace quillmere::plugins::grid
