// The program's plug-in set carries the pen and highlighter tools under their ids and keys.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "quillmere/core/interaction/tool.hpp"
#include "quillmere/plugins/builtin/builtin_plugins.hpp"
#include "quillmere/scene/plugin_set.hpp"

namespace quillmere::plugins::builtin {
namespace {

TEST(BuiltinStrokeTools, ThePenAndHighlighterRowsBringTheirTools) {
  const scene::PluginSet set = build_plugin_set();
  const auto shortcut_of = [&](std::string_view id) -> std::optional<std::string> {
    for (const auto& tool : set.tools) {
      if (tool->id() == id) return std::string(tool->shortcut().value_or(""));
    }
    return std::nullopt;
  };
  EXPECT_EQ(shortcut_of("pen"), "KeyP");
  EXPECT_EQ(shortcut_of("highlighter"), "KeyH");
}

}  // namespace
}  // namespace quillmere::plugins::builtin
