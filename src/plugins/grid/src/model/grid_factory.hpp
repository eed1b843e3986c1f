#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillmere/core/components/typed_component_factory.hpp"
#include "quillmere/plugins/grid/components.hpp"

namespace quillmere::plugins::grid {

// The factory of the marker. The engine adds the background entity itself on every load, so the marker is
// never written: not to snapshots, commands nor the clipboard.
class GridFactory final : public core::TypedComponentFactory<Grid> {
 public:
  std::string_view name() const override { return Grid::registry_key; }
  // The background entity is the engine's: no undo takes it away.
  bool spawn_outside_history() const override { return true; }
  // The grid entity: the marker, bounds that cover the whole reachable board (so they never clip it) and
  // the back layer.
  std::vector<nlohmann::json> board_background() const override;

 protected:
  std::expected<Grid, std::string> parse(const nlohmann::json& component) const override;
  std::optional<nlohmann::json> write(const core::WorldContext& world, core::Entity entity,
                                      const Grid& value) const override;
};

}  // namespace quillmere::plugins::grid
