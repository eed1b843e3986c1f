// The link plug-in resolves in-board links against the settings the application configures it with.

#include <memory>
#include <utility>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "quillmere/core/commands/entity_links.hpp"
#include "quillmere/core/plugins/plugin_settings.hpp"
#include "quillmere/plugins/link/link_plugin.hpp"
#include "quillmere/renderer/host/host.hpp"
#include "support/host_harness.hpp"

namespace quillmere::plugins::link {
namespace {

using nlohmann::json;

// The options own the plug-in through a unique_ptr, so each host gets a fresh LinkPlugin and no
// state passes between tests.
kavelo::test::TestHostOptions with_links() {
  kavelo::test::TestHostOptions options;
  options.plugins.push_back(std::make_unique<LinkPlugin>());
  return options;
}

TEST(LinkSettings, ConfiguringLinkWithNothingStoresEmptyTextsAndRebuildsTheIndex) {
  kavelo::test::TestHost host(with_links());
  // An entry between two made-up entities that were never spawned in this world. Configuring has
  // to rebuild the index rather than add to it, or this entry would remain.
  core::EntityLinkIndex stale;
  stale.set_link(core::Entity::from_parts(5, 1), core::Entity::from_parts(6, 1));
  host->world.insert_resource(std::move(stale));
  host->configure_plugin("link", json::object());
  // Missing settings become empty strings in a context that does exist; the resource is not left
  // out.
  const auto* context = host->world.resource<core::BoardLinkContext>();
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(context->current_origin, "");
  EXPECT_EQ(context->current_board_id, "");
  EXPECT_TRUE(host->world.resource<core::EntityLinkIndex>()->links.empty());
  const auto* settings = host->world.resource<core::PluginSettings>();
  ASSERT_NE(settings, nullptr);
  // The settings are kept as they were handed over, with no defaults filled in.
  EXPECT_EQ(*settings->get("link"), json::object());
}

}  // namespace
}  // namespace quillmere::plugins::link
