#pragma once

#include <string_view>

#include "quillmere/core/plugins/element_plugin.hpp"

namespace quillmere::core {
class ComponentRegistry;
}

namespace quillmere::plugins::grid {

// The element plug-in of the board's background. Its only work is the Grid marker's factory: the
// background entity is the engine's own, so the plug-in claims no entity, shows no properties and adds no
// behaviour (the grid renderer alone decides what it draws, by the marker).
class GridPlugin final : public core::ElementPlugin {
 public:
  static constexpr std::string_view kind_name = "grid";

  std::string_view kind() const override { return kind_name; }
  void register_components(core::ComponentRegistry& components) const override;
};

}  // namespace quillmere::plugins::grid
