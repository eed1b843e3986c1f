#include <nlohmann/json.hpp>

#include "model/grid_factory.hpp"

namespace quillmere::plugins::grid {

std::expected<Grid, std::string> GridFactory::parse(const nlohmann::json&) const { return Grid{}; }

std::optional<nlohmann::json> GridFactory::write(const core::WorldContext&, core::Entity, const Grid&) const {
  return std::nullopt;
}

}  // namespace quillmere::plugins::grid
