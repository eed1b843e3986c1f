#include "quillmere/plugins/mindmap_node/mindmap_node_plugin.hpp"

#include <memory>

#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/plugins/mindmap_node/components.hpp"
#include "quillmere/plugins/mindmap_node/model/mind_map_node_factory.hpp"

namespace quillmere::plugins::mindmap_node {

bool MindMapPlugin::owns(const core::WorldContext& world, core::Entity entity) const {
  return world.world.has<MindMapNode>(entity);
}

void MindMapPlugin::register_components(core::ComponentRegistry& components) const {
  components.register_factory(std::make_unique<MindMapNodeFactory>());
}

}  // namespace quillmere::plugins::mindmap_node
