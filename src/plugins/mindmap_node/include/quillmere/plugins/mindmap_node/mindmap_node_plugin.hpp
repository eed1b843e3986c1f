#pragma once

#include <string_view>

#include "quillmere/core/plugins/element_plugin.hpp"

namespace quillmere::plugins::mindmap_node {

// The element plug-in of kind "mindmap-node": every entity with a MindMapNode. It registers the
// "mindmap.node" factory, so boards holding mind maps load and save their nodes.
class MindMapPlugin final : public core::ElementPlugin {
 public:
  static constexpr std::string_view kind_name = "mindmap-node";

  std::string_view kind() const override { return kind_name; }
  bool owns(const core::WorldContext& world, core::Entity entity) const override;
  void register_components(core::ComponentRegistry& components) const override;
};

}  // namespace quillmere::plugins::mindmap_node
