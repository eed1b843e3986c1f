// A toy kind reaches the snapshot's load order and the board's background through its factories' answers
// alone: where its components go, which entity goes after the plain ones, which component its own data
// supersedes, and which entity every board shows behind its elements.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/scene/grid_entity.hpp"
#include "quillmere/scene/snapshot_order.hpp"

namespace quillmere::scene {
namespace {

using nlohmann::json;

// A factory of the toy kind's components: its answers are the constructor's.
class ToyLoadFactory final : public core::ComponentFactory {
 public:
  ToyLoadFactory(std::string_view name, core::LoadRank rank, std::vector<std::string_view> supersedes = {},
                 bool background = false)
      : name_(name), rank_(rank), supersedes_(std::move(supersedes)), background_(background) {}
  std::string_view name() const override { return name_; }
  core::ComponentResult create(core::WorldContext&, core::Entity, const json&) const override { return {}; }
  core::ComponentResult remove(core::WorldContext&, core::Entity) const override { return {}; }
  core::ComponentResult replace(core::WorldContext&, core::Entity, const json&) const override { return {}; }
  core::LoadRank load_rank() const override { return rank_; }
  std::span<const std::string_view> superseded_on_load() const override { return supersedes_; }
  std::vector<json> board_background() const override {
    if (!background_) return {};
    return {json{{"type", name_}}, json{{"type", "bounds"}, {"size", {5, 5}}}};
  }

 private:
  std::string_view name_;
  core::LoadRank rank_;
  std::vector<std::string_view> supersedes_;
  bool background_;
};

core::ComponentRegistry toy_registry() {
  core::ComponentRegistry registry = core::ComponentRegistry::with_core_factories();
  // A wire between elements: it loads after them, its record after the plain components, and it rebuilds
  // its own path, so a stored path is left out.
  registry.register_factory(
      std::make_unique<ToyLoadFactory>("toy.wire", core::LoadRank{.snapshot = 150, .entity = 1},
                                       std::vector<std::string_view>{"toy.path"}));
  registry.register_factory(std::make_unique<ToyLoadFactory>("toy.path", core::LoadRank{}));
  // A marker that goes right after the kind.
  registry.register_factory(std::make_unique<ToyLoadFactory>("toy.early", core::LoadRank{.snapshot = 0}));
  registry.register_factory(std::make_unique<ToyLoadFactory>("toy.backdrop", core::LoadRank{},
                                                             std::vector<std::string_view>{}, true));
  return registry;
}

std::uint64_t toy_id(std::uint32_t index) { return (std::uint64_t{1} << 32) | index; }

json toy_entity(std::uint32_t index, const std::vector<std::string>& types) {
  json components = json::array();
  for (const std::string& type : types) components.push_back(json{{"type", type}});
  return json{{"id", toy_id(index)}, {"components", components}};
}

std::vector<std::pair<std::uint64_t, std::vector<std::string>>> toy_view_of(const std::vector<core::WorldCommand>& commands) {
  std::vector<std::pair<std::uint64_t, std::vector<std::string>>> views;
  for (const core::WorldCommand& command : commands) {
    const auto& spawn = std::get<core::WorldCommand::Spawn>(command.kind);
    std::vector<std::string> types;
    for (const json& component : spawn.components) types.push_back(component["type"].get<std::string>());
    views.emplace_back(spawn.entity.to_bits(), std::move(types));
  }
  return views;
}

TEST(SnapshotLoadHooks, TheToyKindsFactoriesOrderItsLoad) {
  const core::ComponentRegistry registry = toy_registry();
  const json snapshot = {{"entities",
                          {toy_entity(1, {"toy.wire", "toy.path", "transform", "toy.early"}),
                           toy_entity(2, {"transform", "toy.path"})}}};
  const std::vector<std::pair<std::uint64_t, std::vector<std::string>>> expected = {
      {toy_id(2), {"transform", "toy.path"}}, {toy_id(1), {"toy.early", "transform", "toy.wire"}}};
  const auto from_tree = snapshot_to_commands(snapshot, registry);
  ASSERT_TRUE(from_tree.has_value()) << from_tree.error();
  EXPECT_EQ(toy_view_of(*from_tree), expected);
  SnapshotFacts facts;
  const auto from_text = snapshot_text_to_commands(snapshot.dump(), registry, facts);
  ASSERT_TRUE(from_text.has_value()) << from_text.error().message;
  EXPECT_EQ(toy_view_of(*from_text), expected);
  EXPECT_FALSE(facts.spawns_grid);

  EXPECT_EQ(entity_load_rank(toy_entity(1, {"toy.path", "toy.wire"}), registry), 1);
  EXPECT_EQ(entity_load_rank(toy_entity(1, {"toy.path"}), registry), 0);
  EXPECT_EQ(component_load_rank(json{{"type", "toy.wire"}}, registry), 150);

  // Without the toy kind's factories its components are plain ones, kept in the order they were written.
  const auto plain = snapshot_to_commands(snapshot, core::ComponentRegistry::with_core_factories());
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(toy_view_of(*plain), (std::vector<std::pair<std::uint64_t, std::vector<std::string>>>{
                                 {toy_id(1), {"transform", "toy.wire", "toy.path", "toy.early"}},
                                 {toy_id(2), {"transform", "toy.path"}}}));
}

// The answers are looked up per distinct type: a load of many more types than the lookup first holds still
// finds the toy kind's answers, whichever came first.
TEST(SnapshotLoadHooks, ManyTypesKeepTheirAnswers) {
  const core::ComponentRegistry registry = toy_registry();
  std::vector<std::string> types;
  for (int index = 0; index < 300; ++index) types.push_back("toy.plain." + std::to_string(index));
  types.push_back("toy.early");
  types.push_back("toy.path");
  types.push_back("toy.wire");
  json entities = json::array({toy_entity(1, types), toy_entity(2, {"toy.early", "toy.plain.7"})});
  const auto commands = snapshot_to_commands(json{{"entities", entities}}, registry);
  ASSERT_TRUE(commands.has_value());
  const auto views = toy_view_of(*commands);
  ASSERT_EQ(views.size(), 2u);
  EXPECT_EQ(views[0], (std::pair<std::uint64_t, std::vector<std::string>>{toy_id(2), {"toy.early", "toy.plain.7"}}));
  std::vector<std::string> expected = {"toy.early"};
  for (int index = 0; index < 300; ++index) expected.push_back("toy.plain." + std::to_string(index));
  expected.push_back("toy.wire");
  EXPECT_EQ(views[1], (std::pair<std::uint64_t, std::vector<std::string>>{toy_id(1), expected}));
}

TEST(SnapshotLoadHooks, TheToyBackdropIsTheBoardsBackground) {
  const core::ComponentRegistry registry = toy_registry();
  SnapshotFacts facts;
  const auto carried = snapshot_to_commands(json{{"entities", {toy_entity(1, {"toy.backdrop"})}}}, registry, facts);
  ASSERT_TRUE(carried.has_value());
  EXPECT_TRUE(facts.spawns_grid);

  core::WorldContext world;
  std::vector<core::WorldCommand> commands = *snapshot_to_commands(json{{"entities", {toy_entity(1, {"transform"})}}}, registry);
  ensure_grid_entity(commands, world, registry);
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(json(std::get<core::WorldCommand::Spawn>(commands[0].kind).components),
            json::array({{{"type", "toy.backdrop"}}, {{"type", "bounds"}, {"size", {5, 5}}}}));
  // A registry whose factories give no background puts none in front.
  std::vector<core::WorldCommand> bare = *snapshot_to_commands(json{{"entities", {toy_entity(1, {"transform"})}}}, registry);
  ensure_grid_entity(bare, world, core::ComponentRegistry::with_core_factories());
  EXPECT_EQ(bare.size(), 1u);
}

}  // namespace
}  // namespace quillmere::scene
