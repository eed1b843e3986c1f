#pragma once

#include <string_view>

#include "quillmere/core/components/typed_component_factory.hpp"

namespace quillmere::plugins::grid {

// Carried by the board's background entity: the entity the grid renderer draws. Registry key "grid".
struct Grid {
  static constexpr std::string_view type_path = "quillmere_plugins_grid::Grid";
  static constexpr std::string_view registry_key = "grid";

  friend constexpr bool operator==(const Grid&, const Grid&) = default;
};

// The factory of the marker. The engine adds the background entity itself on every load, so the marker is
// never written: not to snapshots, commands nor the clipboard.
class GridFactory final : public core::TypedComponentFactory<Grid> {
 public:
  std::string_view name() const override { return Grid::registry_key; }

 protected:
  std::expected<Grid, std::string> parse(const nlohmann::json& component) const override;
  std::optional<nlohmann::json> write(const core::WorldContext& world, core::Entity entity,
                                      const Grid& value) const override;
};

}  // namespace quillmere::plugins::grid
