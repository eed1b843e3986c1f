#pragma once

#include <memory>
#include <vector>

#include "quillmere/core/interaction/tool.hpp"
#include "quillmere/core/plugins/plugin_registry.hpp"
#include "quillmere/renderer/runtime/element_renderer.hpp"

namespace quillmere::scene {

// What loading the plug-in list yields for one board engine: the plug-in registry (behaviours, world
// systems, late world systems, component factories, element plug-ins) and, beside it, the renderers and
// the tools, each list in the order its objects were added. The set owns every object; the engine build
// takes it apart, and nothing keeps a set afterwards.
//
// A new set is empty but for the core component factories.
struct PluginSet : core::PluginRegistry {
  std::vector<std::unique_ptr<renderer::ElementRenderer>> renderers;
  std::vector<std::unique_ptr<core::Tool>> tools;

  PluginSet() = default;
  PluginSet(PluginSet&&) noexcept = default;
  PluginSet& operator=(PluginSet&&) noexcept = default;
  PluginSet(const PluginSet&) = delete;
  PluginSet& operator=(const PluginSet&) = delete;

  // Registers the element plug-in (its factories and behaviours, then the plug-in under its kind), then
  // appends its renderer.
  void add_plugin(std::unique_ptr<core::ElementPlugin> plugin, std::unique_ptr<renderer::ElementRenderer> renderer);
  void add_tool(std::unique_ptr<core::Tool> tool);
};

}  // namespace quillmere::scene
