/*
 * Builds the built-in plug-in set once and checks that the svg entry reaches its plug-in,
 * component, renderer and tool tables, by concrete type as well as by name where a cast is made.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "quillmere/plugins/builtin/builtin_plugins.hpp"
#include "quillmere/plugins/svg/svg_plugin.hpp"
#include "render/svg_renderer.hpp"
#include "tool/svg_tool.hpp"

namespace quillmere::plugins::svg {
namespace {

TEST(SvgRow, TheBuiltInTableBringsThePluginTheCodecTheRendererAndTheTool) {
  auto set = builtin::build_plugin_set();
  EXPECT_NE(dynamic_cast<const SvgPlugin*>(set.plugins.get("svg")), nullptr);
  const core::ComponentFactory* codec = set.components.factory_for_name("svg.icon");
  ASSERT_NE(codec, nullptr);
  EXPECT_EQ(codec->element_kind(), "svg");
  // Counting instead of searching makes a second registration fail too: the type and the name must
  // match together exactly once.
  EXPECT_EQ(1, std::ranges::count_if(set.renderers, [](const auto& renderer) {
              return dynamic_cast<const SvgElementRenderer*>(renderer.get()) != nullptr && renderer->name() == "svg";
            }));
  EXPECT_EQ(1, std::ranges::count_if(set.tools, [](const auto& tool) {
              return dynamic_cast<const SvgTool*>(tool.get()) != nullptr && tool->id() == "svg";
            }));
}

}  // namespace
}  // namespace quillmere::plugins::svg
