/*
 * Checks the registry that plug-ins join and the questions asked of them afterwards. Registering a
 * plug-in lets it add component factories and behaviours, then files it under its kind. Queries on
 * the registry look for an entity's owner, collect its tags and gather the kinds that plug-ins
 * describe, and the plugins_ functions put pointer questions to the plug-ins in turn. Order of
 * registration matters for most of these, so the tests use small configurable plug-ins and vary
 * who comes first.
 */
#include "quillmere/core/plugins/plugin_registry.hpp"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/interaction/tool.hpp"
#include "quillmere/core/interaction/tool_response.hpp"
#include "quillmere/core/plugins/plugin_settings.hpp"

namespace {

using namespace quillmere::core;

// A factory with a key of its own and nothing else.
class KeyFactory : public ComponentFactory {
 public:
  explicit KeyFactory(std::string key) : key_(std::move(key)) {}
  // The view points into key_, so it is valid only as long as the factory lives.
  std::string_view name() const override { return key_; }
  ComponentResult create(WorldContext&, Entity, const nlohmann::json&) const override { return {}; }
  ComponentResult remove(WorldContext&, Entity) const override { return {}; }
  ComponentResult replace(WorldContext&, Entity, const nlohmann::json&) const override { return {}; }

 private:
  std::string key_;
};

// The number it answers for the handle mode tells a test which registered behaviour was chosen.
struct Mode : ElementBehavior {
  explicit Mode(std::uint8_t mode) : mode(mode) {}
  std::uint8_t mode;
  std::uint8_t handle_mode(const WorldContext&, Entity) const override { return mode; }
};

// A configurable test plug-in: its kind, which entities it owns (by a marker index set), its tags, the
// factory key and behaviour it registers and where it puts the behaviour.
struct TestPlugin : ElementPlugin {
  std::string kind_name;
  std::vector<std::uint32_t> owned_indices;
  std::vector<std::string> tags;
  std::optional<std::string> factory_key;
  std::optional<std::uint8_t> behavior_mode;
  bool behavior_first = false;
  PointerOpinion opinion = PointerOpinion::NoOpinion;
  std::uint8_t classified = no_handle_mode;

  std::string_view kind() const override { return kind_name; }
  // Only the index is compared, not the generation, and the world is not asked. A handle that was
  // never spawned can therefore be owned too, which one of the owner tests relies on.
  bool owns(const WorldContext&, Entity entity) const override {
    return std::find(owned_indices.begin(), owned_indices.end(), entity.index) != owned_indices.end();
  }
  // The tags are given for whatever entity is asked about, whether the plug-in owns it or not.
  std::vector<std::string> type_tags(const WorldContext&, Entity) const override { return tags; }
  void register_components(ComponentRegistry& components) const override {
    if (factory_key) components.register_factory(std::make_unique<KeyFactory>(*factory_key));
  }
  void register_behaviors(ElementBehaviors& behaviors) const override {
    if (!behavior_mode) return;
    // The matcher ignores owned_indices, so a registered behaviour claims all entities and its
    // place in the list decides which one answers.
    auto matcher = [](const WorldContext&, Entity) { return true; };
    auto behavior = std::make_shared<Mode>(*behavior_mode);
    if (behavior_first) {
      behaviors.push_front(matcher, behavior);
    } else {
      behaviors.push_back(matcher, behavior);
    }
  }
  PointerOpinion contains_pointer(ToolCallContext&, Entity) const override { return opinion; }
  std::uint8_t classify_entities(ToolCallContext&, std::span<const Entity>) const override { return classified; }
};

// Returns the concrete type so that a test can still set the factory key, behaviour or opinions.
// That must happen before the plug-in is registered, because registration reads some of these
// fields and takes over the pointer.
std::unique_ptr<TestPlugin> plugin(std::string kind, std::vector<std::uint32_t> owned = {},
                                   std::vector<std::string> tags = {}) {
  auto p = std::make_unique<TestPlugin>();
  p->kind_name = std::move(kind);
  p->owned_indices = std::move(owned);
  p->tags = std::move(tags);
  return p;
}

TEST(PluginRegistry, RegistrationAddsFactoriesAndBehaviours) {
  PluginRegistry registry;
  // A new registry may already hold factories, so the test counts from this number and not from
  // zero.
  const auto core_factories = registry.components.factories().size();
  auto grid = plugin("grid");
  grid->factory_key = "grid";
  registry.register_plugin(std::move(grid));
  EXPECT_EQ(registry.components.factories().size(), core_factories + 1);
  EXPECT_NE(registry.components.factory_for_name("grid"), nullptr);
  // The plug-in set no behaviour mode, so its registration must leave the behaviours alone.
  EXPECT_TRUE(registry.behaviors.empty());
  ASSERT_NE(registry.get("grid"), nullptr);
  EXPECT_EQ(registry.get("grid")->kind(), "grid");
}

TEST(PluginRegistry, SameKindReplacesThePluginButKeepsItsRegistrations) {
  PluginRegistry registry;
  auto first = plugin("shape", {1});
  first->factory_key = "shape";
  first->behavior_mode = 1;
  registry.register_plugin(std::move(first));
  // The second plug-in brings no factory and no behaviour of its own. What is found below under
  // "shape" was therefore added by the first one and has outlived it, so a factory or behaviour
  // must not depend on the plug-in that registered it.
  registry.register_plugin(plugin("shape", {2}));
  EXPECT_EQ(registry.plugins.size(), 1u);
  WorldContext world;
  // The handles are made by hand, since ownership looks at nothing but the index. Index 1 belonged
  // to the replaced plug-in and index 2 belongs to the new one.
  EXPECT_FALSE(registry.get("shape")->owns(world, Entity::from_parts(1, 1)));
  EXPECT_TRUE(registry.get("shape")->owns(world, Entity::from_parts(2, 1)));
  EXPECT_EQ(registry.behaviors.size(), 1u);
  EXPECT_NE(registry.components.factory_for_name("shape"), nullptr);
}

TEST(PluginRegistry, FrontInsertingKindWinsOverEarlierAppendedOnes) {
  PluginRegistry registry;
  auto text = plugin("text");
  text->behavior_mode = 1;
  registry.register_plugin(std::move(text));
  auto shape = plugin("shape");
  shape->behavior_mode = 2;
  // Both behaviours accept the entity, so the later plug-in can win only by putting its own at the
  // front.
  shape->behavior_first = true;
  registry.register_plugin(std::move(shape));
  WorldContext world;
  EXPECT_EQ(behavior_handle_mode(registry.behaviors, world, world.spawn()), 2);
}

TEST(PluginRegistry, SystemsAreKeptInOrder) {
  struct Counting : WorldSystem {
    Counting(int id, std::vector<int>& runs) : id(id), runs(runs) {}
    int id;
    std::vector<int>& runs;
    void run(WorldContext&, InteractionState*) override { runs.push_back(id); }
  };
  // The systems keep a reference to this vector. Declared before the registry, it is destroyed
  // after it.
  std::vector<int> runs;
  PluginRegistry registry;
  registry.add_system(std::make_unique<Counting>(1, runs));
  registry.add_system(std::make_unique<Counting>(2, runs));
  registry.add_late_system(std::make_unique<Counting>(3, runs));
  WorldContext world;
  // The state may be null here because Counting does not touch it. The late system sits in a list
  // of its own, so 3 must not turn up in the runs.
  for (auto& system : registry.systems) system->run(world, nullptr);
  EXPECT_EQ(runs, (std::vector<int>{1, 2}));
  EXPECT_EQ(registry.late_systems.size(), 1u);
}

TEST(ElementPlugin, DefaultsDeclineEverything) {
  // Overrides the kind and nothing else, so the answers below come from the base class. A new
  // plug-in can rely on them and override only what it needs.
  struct Bare : ElementPlugin {
    std::string_view kind() const override { return "bare"; }
  };
  const Bare bare;
  WorldContext world;
  InputState input;
  ElementBehaviors behaviors;
  InteractionState interaction;
  // The component registry and the plug-in map are left out, so the defaults have to manage
  // without them.
  ToolCallContext context{world, input, behaviors, interaction};
  const Entity e = world.spawn();
  const std::vector<Entity> list{e};
  EXPECT_FALSE(bare.owns(world, e));
  EXPECT_FALSE(bare.properties(world, e));
  EXPECT_TRUE(bare.type_tags(world, e).empty());
  EXPECT_EQ(bare.contains_pointer(context, e), PointerOpinion::NoOpinion);
  EXPECT_EQ(bare.classify_entities(context, list), no_handle_mode);
  EXPECT_FALSE(bare.drop_target_at(context, {0, 0}));
  EXPECT_FALSE(bare.drag_commit(context));
  EXPECT_FALSE(bare.pointer_action(context, e, "u", "User"));
  EXPECT_TRUE(bare.affected_by_delete(world, list).empty());
  EXPECT_FALSE(bare.moves_with(context, list, e));
  EXPECT_FALSE(bare.previews_stale(context, list));
  EXPECT_FALSE(bare.manages_any(world, list));
  EXPECT_FALSE(bare.suppresses_selection_update(world, list));
  std::vector<nlohmann::json> components{{{"type", "shape"}}};
  // The default adopts nothing, so the list must keep its single entry.
  bare.adopt_components(context, std::nullopt, components, e, 0);
  EXPECT_EQ(components.size(), 1u);
}

TEST(PluginQuestions, FirstOpinionAndFirstAnswerInRegistrationOrder) {
  PluginRegistry registry;
  // The first plug-in has no opinion and no handle mode, and is passed over for both questions.
  // The second then decides, although the third would say otherwise: No beats the later Yes, and 3
  // beats the later 0.
  auto silent = plugin("a");
  auto says_no = plugin("b");
  says_no->opinion = PointerOpinion::No;
  says_no->classified = 3;
  auto says_yes = plugin("c");
  says_yes->opinion = PointerOpinion::Yes;
  says_yes->classified = 0;
  registry.register_plugin(std::move(silent));
  registry.register_plugin(std::move(says_no));
  registry.register_plugin(std::move(says_yes));
  WorldContext world;
  InputState input;
  InteractionState interaction;
  ToolCallContext context{world, input, registry.behaviors, interaction, &registry.components, &registry.plugins};
  const Entity e = world.spawn();
  EXPECT_EQ(plugins_contains_pointer(registry.plugins, context, e), PointerOpinion::No);
  EXPECT_EQ(plugins_classify_entities(registry.plugins, context, std::vector<Entity>{e}), 3);
  ElementPluginMap empty;
  EXPECT_EQ(plugins_contains_pointer(empty, context, e), PointerOpinion::NoOpinion);
  // With no plug-ins the result is empty, which a caller can tell apart from a real mode of 0.
  EXPECT_FALSE(plugins_classify_entities(empty, context, std::vector<Entity>{e}));
}

TEST(PluginSettings, InsertReplacesAndCountsVersions) {
  WorldContext world;
  store_plugin_settings(world, "grid", {{"gridType", "dots"}});
  // The second store under the same name replaces the value and still raises the version, so a
  // reader that remembers the version can notice the change.
  store_plugin_settings(world, "grid", {{"gridType", "lines"}});
  const auto* settings = world.resource<PluginSettings>();
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(settings->version, 2u);
  ASSERT_NE(settings->get("grid"), nullptr);
  EXPECT_EQ((*settings->get("grid"))["gridType"], "lines");
  EXPECT_EQ(settings->get("link"), nullptr);
}

// ---- Owner and tag queries ----

struct OwnerQueries : ::testing::Test {
  WorldContext world;
  PluginRegistry registry;

  Entity typed(std::string kind) {
    const Entity e = world.spawn();
    // A fatal assertion would not compile here, because gtest allows those only in functions that
    // return void.
    EXPECT_TRUE(world.insert_component(e, EntityType{std::move(kind)}));
    return e;
  }
};

TEST_F(OwnerQueries, EmptyRegistryAnswersNothing) {
  const Entity e = typed("shape");
  EXPECT_EQ(registry.get("shape"), nullptr);
  EXPECT_EQ(registry.plugin_for_entity(world, e), nullptr);
  EXPECT_TRUE(registry.entity_tags(world, e).empty());
}

TEST_F(OwnerQueries, OwnKindWinsWhenItAccepts) {
  const Entity e = typed("shape");
  // This plug-in comes first and would accept the entity as well. It still loses, because the
  // plug-in whose kind matches the entity's type is asked before the others.
  registry.register_plugin(plugin("text", {e.index}));
  registry.register_plugin(plugin("shape", {e.index}));
  EXPECT_EQ(registry.plugin_for_entity(world, e)->kind(), "shape");
}

TEST_F(OwnerQueries, DecliningOwnKindLeavesTheWalkToDecide) {
  const Entity e = typed("shape");
  // This plug-in matches the type but owns nothing, so the lookup goes on to the others. "text"
  // and "frame" both accept, and the one registered earlier wins, though "frame" would come first
  // by name.
  registry.register_plugin(plugin("shape"));
  registry.register_plugin(plugin("text", {e.index}));
  registry.register_plugin(plugin("frame", {e.index}));
  EXPECT_EQ(registry.plugin_for_entity(world, e)->kind(), "text");
}

TEST_F(OwnerQueries, UnregisteredKindAndUntypedAndDeadEntities) {
  const Entity unknown_kind = typed("sticker");
  const Entity untyped = world.spawn();
  // The handle was never spawned, so it has no type to look up. The walk over the plug-ins still
  // happens, and "shape" claims it by index.
  const Entity dead = Entity::from_parts(77, 1);
  registry.register_plugin(plugin("shape", {unknown_kind.index, dead.index}));
  EXPECT_EQ(registry.plugin_for_entity(world, unknown_kind)->kind(), "shape");
  // An entity that no plug-in accepts gives null, so callers have to check before using the
  // result.
  EXPECT_EQ(registry.plugin_for_entity(world, untyped), nullptr);
  EXPECT_EQ(registry.plugin_for_entity(world, dead)->kind(), "shape");
}

TEST_F(OwnerQueries, KindNamesMatchByteForByte) {
  registry.register_plugin(plugin("shape"));
  EXPECT_EQ(registry.get("Shape"), nullptr);
  EXPECT_EQ(registry.get("shape "), nullptr);
  EXPECT_NE(registry.get("shape"), nullptr);
}

TEST_F(OwnerQueries, EntityTagsAreSortedAndDeduplicated) {
  // None of the plug-ins owns the entity, yet the tags of each are collected. Seven tags go in and
  // five come out, because "text" and "shape" are given twice; "layout" sorts before "layout-item"
  // as its prefix.
  const Entity e = world.spawn();
  registry.register_plugin(plugin("a", {}, {"text", "shape"}));
  registry.register_plugin(plugin("b", {}, {"layout-item", "text"}));
  registry.register_plugin(plugin("c", {}, {}));
  registry.register_plugin(plugin("d", {}, {"table", "layout", "shape"}));
  EXPECT_EQ(registry.entity_tags(world, e),
            (std::vector<std::string>{"layout", "layout-item", "shape", "table", "text"}));
}

TEST_F(OwnerQueries, EntityTagsCompareAsUnsignedBytes) {
  const Entity e = world.spawn();
  // The first byte of the accented tag is 0xc3, which is 195 unsigned but negative as a signed
  // char. Compared as signed it would move to the front, so the order of the result would depend
  // on the platform.
  registry.register_plugin(plugin("a", {}, {"\xc3\xa9t\xc3\xa9", "zeta", "Zeta"}));
  EXPECT_EQ(registry.entity_tags(world, e), (std::vector<std::string>{"Zeta", "zeta", "\xc3\xa9t\xc3\xa9"}));
}

}  // namespace

namespace {

using namespace quillmere::core;

// Describes a grid kind and its cells, both keeping their transforms in their JSON.
class GridPlugin final : public ElementPlugin {
 public:
  explicit GridPlugin(std::string kind) : kind_(std::move(kind)) {}
  std::string_view kind() const override { return kind_; }
  void describe_kinds(KindTraits& traits) const override {
    // The lists are assigned, not appended to. A KindTraits already filled by another plug-in
    // would lose its entries if it were passed in here, so each plug-in's answer has to be
    // gathered apart and then merged.
    traits.transform_in_json = {kind_, kind_ + "-cell"};
    traits.grid_kinds = {kind_};
    traits.cell_kinds = {kind_ + "-cell"};
  }

 private:
  std::string kind_;
};

TEST(KindTraits, EveryPluginsKindsAreGatheredOnceInRegistrationOrder) {
  PluginRegistry registry;
  registry.register_plugin(std::make_unique<GridPlugin>("grid"));
  registry.register_plugin(std::make_unique<GridPlugin>("board"));
  registry.register_plugin(std::make_unique<GridPlugin>("grid-copy"));
  const KindTraits traits = registry.kind_traits();
  // The names are not in alphabetical order, so a sorted result would fail; what counts is the
  // order in which the plug-ins were registered.
  EXPECT_EQ(traits.grid_kinds, (std::vector<std::string>{"grid", "board", "grid-copy"}));
  EXPECT_EQ(traits.transform_in_json,
            (std::vector<std::string>{"grid", "grid-cell", "board", "board-cell", "grid-copy", "grid-copy-cell"}));

  KindTraits again = traits;
  // Merging a copy of the same traits adds nothing, so gathering the kinds again does no harm.
  again.merge(traits);
  EXPECT_EQ(again.cell_kinds, traits.cell_kinds) << "a kind described twice is listed once";
}

TEST(KindTraits, TheWorldsTraitsAnswerForItsEntitiesKinds) {
  WorldContext world;
  const Entity cell = world.spawn();
  const Entity grid = world.spawn();
  const Entity untyped = world.spawn();
  ASSERT_TRUE(world.insert_component(cell, EntityType{"grid-cell"}));
  ASSERT_TRUE(world.insert_component(grid, EntityType{"grid"}));
  EXPECT_FALSE(is_cell_entity(world, cell)) << "a world without traits knows no kind";

  PluginRegistry registry;
  registry.register_plugin(std::make_unique<GridPlugin>("grid"));
  // The world answers from the traits stored in it and not from the registry, so they are taken
  // once the plug-in is registered.
  world.insert_resource(registry.kind_traits());
  EXPECT_TRUE(is_cell_entity(world, cell));
  EXPECT_FALSE(is_cell_entity(world, grid));
  EXPECT_TRUE(is_grid_entity(world, grid));
  // A cell keeps its transform in JSON because the plug-in lists the cell kind there too. An
  // entity without a type has no kind to look up, so the answer for it is no.
  EXPECT_TRUE(keeps_transform_in_json(world, cell));
  EXPECT_FALSE(keeps_transform_in_json(world, untyped));
}

}  // namespace
