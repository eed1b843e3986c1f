#pragma once

#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/plugins/kind_traits.hpp"

namespace quillmere::core::test {

// What the program's plug-ins describe for connectors and tables, for the worlds these tests make
// without a host.
inline void install_table_kind_traits(WorldContext& world) {
  KindTraits traits;
  traits.transform_in_json = {"line", "table", "table-cell"};
  traits.grid_kinds = {"table"};
  traits.cell_kinds = {"table-cell"};
  world.insert_resource(std::move(traits));
}

}  // namespace quillmere::core::test
