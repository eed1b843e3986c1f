#include "quillmere/plugins/grid/grid_plugin.hpp"

#include <memory>

#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/plugins/grid/grid.hpp"

namespace quillmere::plugins::grid {

void GridPlugin::register_components(core::ComponentRegistry& components) const {
  components.register_factory(std::make_unique<GridFactory>());
}

}  // namespace quillmere::plugins::grid
