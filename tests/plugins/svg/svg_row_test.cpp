#include <gtest/gtest.h>

#include "quillmere/plugins/builtin/builtin_plugins.hpp"
#include "quillmere/plugins/svg/svg_plugin.hpp"

namespace quillmere::plugins::svg {
namespace {

TEST(SvgRow, TheBuiltInTableBringsThePluginAndTheIconCodec) {
  auto set = builtin::build_plugin_set();
  EXPECT_NE(dynamic_cast<const SvgPlugin*>(set.plugins.get("svg")), nullptr);
  const core::ComponentFactory* codec = set.components.factory_for_name("svg.icon");
  ASSERT_NE(codec, nullptr);
  EXPECT_EQ(codec->element_kind(), "svg");
}

}  // namespace
}  // namespace quillmere::plugins::svg
