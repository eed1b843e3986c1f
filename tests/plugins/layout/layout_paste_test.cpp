// Memberships pasted on a board: the container a pasted "layout-item" names is translated like every other
// entity reference.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/core_component_json.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/plugins/layout/components.hpp"
#include "quillmere/plugins/layout/layout_plugin.hpp"
#include "support/host_harness.hpp"

namespace quillmere::plugins::layout {
namespace {

using nlohmann::json;

kavelo::test::TestHostOptions with_layout_plugin() {
  kavelo::test::TestHostOptions options;
  options.plugins.push_back(std::make_unique<LayoutPlugin>());
  return options;
}

TEST(LayoutPaste, APastedMembershipNamesThePastedContainer) {
  kavelo::test::TestHost host(with_layout_plugin());
  const std::uint64_t container_source = core::Entity{40, 1}.to_bits();
  const std::uint64_t member_source = core::Entity{41, 1}.to_bits();
  const json bounds = {{"type", "bounds"}, {"min", {-10.0, -10.0}}, {"max", {10.0, 10.0}}};
  const json payload = {
      {"schema_version", 1},
      {"components",
       {{core::transform_to_json(core::Transform{{0, 0}, {1, 1}, 0, 0}), bounds},
        {core::transform_to_json(core::Transform{{30, 0}, {1, 1}, 0, 0}), bounds,
         {{"type", "layout-item"}, {"container", container_source}, {"order", 2}}}}},
      {"source_entities", {container_source, member_source}},
      {"center", {15.0, 0.0}},
      {"groups", json::array()}};
  host->input.world_position = {500.0f, 500.0f};
  ASSERT_TRUE(host->paste_clipboard_payload(payload.dump()));
  std::vector<core::Entity> members;
  std::vector<core::Entity> named;
  for (auto [entity, item] : host->world.query<const LayoutItem>()) {
    members.push_back(entity);
    named.push_back(item.container);
  }
  ASSERT_EQ(members.size(), 1u);
  ASSERT_TRUE(host->world.world.contains(named[0]));
  EXPECT_NE(named[0].to_bits(), container_source);
  EXPECT_NE(named[0], members[0]);
  EXPECT_TRUE(host->world.world.has<core::Transform>(named[0]));
  EXPECT_EQ(host->world.get<LayoutItem>(members[0])->order, 2);
}

}  // namespace
}  // namespace quillmere::plugins::layout
