/*
 * Checks that both ways of building the built-in plug-ins, the listed set and the fallback set,
 * put one voting system among the systems that run before drawing and none among the late ones.
 */
#include <gtest/gtest.h>

#include "quillmere/plugins/builtin/builtin_plugins.hpp"
#include "quillmere/plugins/voting/system/voting_system.hpp"
#include "quillmere/scene/plugin_loading.hpp"
#include "quillmere/scene/plugin_set.hpp"

namespace quillmere::plugins::voting {
namespace {

TEST(VotingRow, EveryBuiltInSetHasExactlyOneVotingSystemAmongTheFrameSystems) {
  for (const bool fallback : {false, true}) {
    const scene::PluginSet set = fallback ? scene::fallback_plugin_set(builtin::builtin_plugin_constructors())
                                          : builtin::build_plugin_set();
    std::size_t found = 0;
    // A match adds 1 to the sum, so a system registered twice gives 2 and fails below.
    for (const auto& system : set.systems) found += dynamic_cast<const VotingSystem*>(system.get()) != nullptr;
    for (const auto& system : set.late_systems) {
      EXPECT_EQ(dynamic_cast<const VotingSystem*>(system.get()), nullptr) << "it runs before the frame draws";
    }
    EXPECT_EQ(found, 1u) << (fallback ? "the fallback set" : "the listed set");
  }
}

}  // namespace
}  // namespace quillmere::plugins::voting
