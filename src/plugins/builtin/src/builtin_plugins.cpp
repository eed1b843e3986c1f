#include "quillmere/plugins/builtin/builtin_plugins.hpp"

#include <memory>

#include "quillmere/plugins/grid/grid_plugin.hpp"
#include "quillmere/plugins/grid/grid_renderer.hpp"
#include "quillmere/plugins/overlay/overlay_plugin.hpp"
#include "quillmere/plugins/overlay/overlay_renderer.hpp"
#include "quillmere/plugins/shape/shape_plugin.hpp"
#include "quillmere/plugins/shape/shape_system.hpp"
#include "quillmere/plugins/shape/shape_tool.hpp"
#include "quillmere/plugins/shape_element/render/shape_element_renderer.hpp"
#include "quillmere/plugins/shape_element/shape_element_plugin.hpp"
#include "quillmere/plugins/text/plugin/text_plugin.hpp"
#include "quillmere/plugins/text/plugin/text_tool.hpp"
#include "quillmere/plugins/text/system/text_renderer.hpp"
#include "quillmere/plugins/text_element/render/text_element_renderer.hpp"
#include "quillmere/plugins/text_element/text_element_plugin.hpp"
#include "quillmere/scene/plugin_loading.hpp"

namespace quillmere::plugins::builtin {
namespace {

void add_grid(scene::PluginSet& set) {
  set.add_plugin(std::make_unique<grid::GridPlugin>(), std::make_unique<grid::GridRenderer>());
}

void add_overlay(scene::PluginSet& set) {
  set.add_plugin(std::make_unique<overlay::OverlayPlugin>(), std::make_unique<overlay::OverlayRenderer>());
}

// The shape plug-in draws nothing itself: the shape-element row's renderer draws its elements.
void add_shape(scene::PluginSet& set) {
  set.add_plugin(std::make_unique<shape::ShapePlugin>(), nullptr);
  set.add_system(std::make_unique<shape::ShapeSystem>());
}

void add_shape_tool(scene::PluginSet& set) { set.add_tool(std::make_unique<shape::ShapeTool>()); }

void add_shape_element(scene::PluginSet& set) {
  set.add_plugin(std::make_unique<shape_element::ShapeElementPlugin>(),
                 std::make_unique<shape_element::ShapeElementRenderer>());
}

void add_text_element(scene::PluginSet& set) {
  set.add_plugin(std::make_unique<text_element::TextElementPlugin>(),
                 std::make_unique<text_element::TextElementRenderer>());
}

void add_text(scene::PluginSet& set) {
  set.add_plugin(std::make_unique<text::TextPlugin>(), std::make_unique<text::TextRenderer>());
}

void add_text_tool(scene::PluginSet& set) { set.add_tool(std::make_unique<text::TextTool>()); }

scene::PluginConstructors make_constructors() {
  scene::PluginConstructors constructors;
  constructors.grid.elements = add_grid;
  constructors.overlay.elements = add_overlay;
  constructors.shape.elements = add_shape;
  constructors.shape.tools = add_shape_tool;
  constructors.shape_element.elements = add_shape_element;
  constructors.text_element.elements = add_text_element;
  constructors.text.elements = add_text;
  constructors.text.tools = add_text_tool;
  return constructors;
}

}  // namespace

const scene::PluginConstructors& builtin_plugin_constructors() {
  static const scene::PluginConstructors constructors = make_constructors();
  return constructors;
}

std::expected<scene::PluginSet, std::string> load_plugins() {
  return scene::load_plugins(builtin_plugin_constructors());
}

scene::PluginSet build_plugin_set() { return scene::build_plugin_set(builtin_plugin_constructors()); }

}  // namespace quillmere::plugins::builtin
