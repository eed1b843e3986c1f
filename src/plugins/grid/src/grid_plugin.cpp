/*
 * Registers the grid marker's factory with the component registry, which receives ownership of it;
 * the plug-in itself keeps no state.
 */
#include "quillmere/plugins/grid/grid_plugin.hpp"

#include <memory>

#include "model/grid_factory.hpp"
#include "quillmere/core/components/component_registry.hpp"

namespace quillmere::plugins::grid {

void GridPlugin::register_components(core::ComponentRegistry& components) const {
  components.register_factory(std::make_unique<GridFactory>());
}

}  // namespace quillmere::plugins::grid
