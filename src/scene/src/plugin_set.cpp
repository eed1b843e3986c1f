/*
 * Takes objects into the set in the order of the calls, skipping a null renderer or tool, so a
 * plug-in without a renderer can still be registered.
 */
#include "quillmere/scene/plugin_set.hpp"

#include <utility>

namespace quillmere::scene {

void PluginSet::add_plugin(std::unique_ptr<core::ElementPlugin> plugin,
                           std::unique_ptr<renderer::ElementRenderer> renderer) {
  register_plugin(std::move(plugin));
  if (renderer) renderers.push_back(std::move(renderer));
}

void PluginSet::add_tool(std::unique_ptr<core::Tool> tool) {
  if (tool) tools.push_back(std::move(tool));
}

}  // namespace quillmere::scene
