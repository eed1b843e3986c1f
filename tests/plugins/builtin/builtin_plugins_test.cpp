/*
 * Checks what the built-in plug-in list produces: which plug-ins, renderers and component
 * factories come out of it, and under which names. One test goes through load_plugins, whose
 * result can carry an error, and reads the log lines written meanwhile; the others take the set
 * straight from build_plugin_set. Where lookup by name matters, the set's renderers are moved into
 * a RenderRuntime and found there, and a dynamic_cast confirms the concrete type behind the name.
 */
#include "quillmere/plugins/builtin/builtin_plugins.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quillmere/plugins/grid/grid_plugin.hpp"
#include "quillmere/plugins/grid/render/grid_renderer.hpp"
#include "quillmere/plugins/overlay/overlay_plugin.hpp"
#include "quillmere/plugins/overlay/render/overlay_renderer.hpp"
#include "quillmere/plugins/shape_element/render/shape_element_renderer.hpp"
#include "quillmere/plugins/shape_element/shape_element_plugin.hpp"
#include "quillmere/plugins/text_element/render/text_element_renderer.hpp"
#include "quillmere/plugins/text_element/text_element_plugin.hpp"
#include "quillmere/renderer/runtime/render_runtime.hpp"
#include "support/log_capture.hpp"

namespace quillmere::plugins::builtin {
namespace {

TEST(BuiltinPlugins, BuiltInListGivesTheBuiltRowsAndNamesTheOthersOnce) {
  // Declared ahead of the load so that the lines logged during it can be read back below.
  kavelo::testing::LogCapture capture;
  auto set = load_plugins();
  ASSERT_TRUE(set.has_value()) << set.error();

  ASSERT_NE(set->plugins.get("grid"), nullptr);
  EXPECT_NE(dynamic_cast<const grid::GridPlugin*>(set->plugins.get("grid")), nullptr);
  EXPECT_NE(dynamic_cast<const overlay::OverlayPlugin*>(set->plugins.get("overlay")), nullptr);
  // Guards the two indexed reads that follow; the order is part of the check, grid first and
  // overlay second.
  ASSERT_GE(set->renderers.size(), 2u);
  EXPECT_EQ(set->renderers[0]->name(), "grid");
  EXPECT_EQ(set->renderers[1]->name(), "overlay");
  EXPECT_NE(set->components.factory_for_name("grid"), nullptr) << "the grid plug-in registers its marker";

  std::vector<std::string> scene_lines;
  for (const std::string& line : capture.lines())
    if (line.find(" quillmere_scene: ") != std::string::npos) scene_lines.push_back(line);
  // Every row is built now, so the list names none left out; a row left out again is named once.
  ASSERT_LE(scene_lines.size(), 1u);
  // With no such line the body never runs, so a list with nothing left out passes.
  for (const std::string& line : scene_lines) {
    EXPECT_TRUE(line.starts_with("info quillmere_scene: plugins not built yet, left out: ")) << line;
    // The quotes are part of the search, so a longer name that merely contains grid does not
    // match.
    EXPECT_EQ(line.find("\"grid\""), std::string::npos) << line;
    EXPECT_EQ(line.find("\"overlay\""), std::string::npos) << line;
  }
}

TEST(BuiltinPlugins, RuntimeFindsRenderersByTheirRowName) {
  auto set = build_plugin_set();
  renderer::RenderRuntime runtime;
  for (auto& renderer : set.renderers) runtime.register_renderer(std::move(renderer));

  renderer::ElementRenderer* grid = runtime.find_renderer("grid");
  ASSERT_NE(grid, nullptr);
  EXPECT_NE(dynamic_cast<grid::GridRenderer*>(grid), nullptr);
  EXPECT_EQ(dynamic_cast<overlay::OverlayRenderer*>(grid), nullptr);
  EXPECT_NE(dynamic_cast<overlay::OverlayRenderer*>(runtime.find_renderer("overlay")), nullptr);
  // The same set does bring a "shape-element" renderer, so this also shows that a lookup does not
  // settle for the start of a name.
  EXPECT_EQ(runtime.find_renderer("shape"), nullptr) << "the shape row adds no renderer";
}

TEST(BuiltinPlugins, TheTextElementRowBringsItsPluginRendererAndFactory) {
  auto set = build_plugin_set();
  EXPECT_NE(dynamic_cast<const text_element::TextElementPlugin*>(set.plugins.get("text-element")), nullptr);
  // Factories go by component name, here the row's name with ".content" added, while the plug-in
  // and renderer go by the row name alone.
  EXPECT_NE(set.components.factory_for_name("text-element.content"), nullptr);
  renderer::RenderRuntime runtime;
  for (auto& renderer : set.renderers) runtime.register_renderer(std::move(renderer));
  EXPECT_NE(dynamic_cast<text_element::TextElementRenderer*>(runtime.find_renderer("text-element")), nullptr);
}

TEST(BuiltinPlugins, TheShapeElementRowBringsItsPluginRendererAndFactories) {
  auto set = build_plugin_set();
  EXPECT_NE(dynamic_cast<const shape_element::ShapeElementPlugin*>(set.plugins.get("shape-element")), nullptr);
  EXPECT_NE(set.components.factory_for_name("shape-element.geometry"), nullptr);
  renderer::RenderRuntime runtime;
  for (auto& renderer : set.renderers) runtime.register_renderer(std::move(renderer));
  EXPECT_NE(dynamic_cast<shape_element::ShapeElementRenderer*>(runtime.find_renderer("shape-element")), nullptr);
}

TEST(BuiltinPlugins, EachBuildMakesItsOwnObjects) {
  auto first = build_plugin_set();
  auto second = build_plugin_set();
  // Two empty lists would pass the loop below without comparing anything; the equal sizes then
  // keep index i valid in both.
  ASSERT_FALSE(first.renderers.empty());
  ASSERT_EQ(first.renderers.size(), second.renderers.size());
  // Both sets are still alive here, so equal pointers could only mean a shared object, not a
  // reused address.
  for (std::size_t i = 0; i < first.renderers.size(); ++i) EXPECT_NE(first.renderers[i], second.renderers[i]);
  EXPECT_NE(first.plugins.get("grid"), second.plugins.get("grid"));
}

}  // namespace
}  // namespace quillmere::plugins::builtin
