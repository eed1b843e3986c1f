/*
 * Exercises the registry that maps component keys to factories: registering, creating, replacing,
 * removing, serializing, applying whole component lists and running the hooks that follow a
 * command. A fresh world and a registry with the core factories are built for each fixture test,
 * and stub factories are added where a hook or a declared kind has to be observed. The stubs
 * change nothing in the world; they answer with a fixed label or count calls in a map owned by the
 * test. Errors are compared as text or value, so wording counts as behaviour.
 */
#include "quillmere/core/components/component_registry.hpp"

#include <gtest/gtest.h>

#include <array>
#include <map>

#include <nlohmann/json.hpp>

#include "quillmere/core/commands/world_command.hpp"
#include "quillmere/core/components/core_components.hpp"

namespace quillmere::core {
namespace {

using nlohmann::json;

// A factory that records which hooks ran on which entities, and answers serialize with a fixed text.
class RecordingFactory : public ComponentFactory {
 public:
  // The map is borrowed and must stay alive for as long as hooks can run; null means that calls
  // are not counted. Several factories may share one map, which then holds their combined count
  // per entity.
  RecordingFactory(std::string_view key, std::string label, std::map<Entity, int>* after_commands = nullptr)
      : key_(key), label_(std::move(label)), after_commands_(after_commands) {}

  std::string_view name() const override { return key_; }
  ComponentResult create(WorldContext&, Entity, const json&) const override { return {}; }
  ComponentResult remove(WorldContext&, Entity) const override { return {}; }
  ComponentResult replace(WorldContext&, Entity, const json&) const override { return {}; }
  std::optional<json> serialize(const WorldContext&, Entity) const override { return json{{"by", label_}}; }
  std::optional<json> snapshot(const WorldContext& world, Entity entity) const override {
    return serialize(world, entity);
  }
  // The method is const, yet it can count because the map lies outside the factory and is reached
  // through a pointer.
  void after_command(WorldContext&, Entity entity) const override {
    if (after_commands_ != nullptr) ++(*after_commands_)[entity];
  }

 private:
  std::string_view key_;
  std::string label_;
  std::map<Entity, int>* after_commands_;
};

// Declares the element kind "widget", whose components are written in this order.
class WidgetFactory final : public RecordingFactory {
 public:
  WidgetFactory() : RecordingFactory("widget", "widget") {}
  std::optional<std::string_view> element_kind() const override { return "widget"; }
  std::optional<std::span<const std::string_view>> kind_component_types() const override { return keys; }

 private:
  // "not.registered" has no factory in these tests, so a serialized widget shows that such an
  // entry is passed over. The array is static, which keeps the returned span valid independently
  // of the factory object.
  static constexpr std::array<std::string_view, 4> keys = {"entity_type", "not.registered", "bounds", "locked"};
};

struct Registry : ::testing::Test {
  WorldContext world;
  ComponentRegistry registry = ComponentRegistry::with_core_factories();
};

TEST_F(Registry, CoreFactoriesInRegistrationOrder) {
  std::vector<std::string_view> keys;
  for (const auto& factory : registry.factories()) keys.push_back(factory->name());
  // Registration order can be seen from outside: an entity of an undeclared kind is serialized by
  // asking the factories, so a reordering here may reorder written text.
  EXPECT_EQ(keys, (std::vector<std::string_view>{"transform", "bounds", "locked", "entity_type", "layer.back",
                                                 "layer.overlay", "parent", "group", "group.members", "group.member",
                                                 "fixed_screen_size", "disable-shape-text"}));
}

TEST_F(Registry, CreateNeedsAStringTypeWithAFactory) {
  const Entity entity = world.spawn();
  struct Case {
    const char* component;
    std::string debug_text;
  };
  // A "type" that is a number, missing, or sought in an array gives the same parse error. A string
  // without a factory is an unknown type instead, and the lookup is case sensitive: "Transform"
  // does not find "transform".
  const Case cases[] = {
      {R"({"type":3})", R"(ParseError("Missing 'type' field"))"},
      {R"({"entity_type":"shape"})", R"(ParseError("Missing 'type' field"))"},
      {R"(["locked"])", R"(ParseError("Missing 'type' field"))"},
      {R"({"type":"shape"})", R"(UnknownType("shape"))"},
      {R"({"type":"Transform"})", R"(UnknownType("Transform"))"},
  };
  // Compared again after the loop: a refused component must leave no trace in the world, not even
  // a counted change.
  const auto counter = world.change_counter;
  for (const auto& row : cases) {
    SCOPED_TRACE(row.component);
    const auto created = registry.create_component(world, entity, json::parse(row.component));
    ASSERT_FALSE(created);
    EXPECT_EQ(to_string(created.error()), row.debug_text);
    const auto replaced = registry.replace_component(world, entity, json::parse(row.component));
    ASSERT_FALSE(replaced);
    EXPECT_EQ(to_string(replaced.error()), row.debug_text);
  }
  EXPECT_EQ(world.change_counter, counter);
  // Removal takes the key directly, without a JSON component, so an unknown key is the error to
  // expect here.
  EXPECT_EQ(registry.remove_component(world, entity, "shape").error(), ComponentError::unknown_type("shape"));
}

TEST_F(Registry, LaterRegistrationUnderAKeyReplacesTheFactory) {
  registry.register_factory(std::make_unique<RecordingFactory>("note", "first"));
  registry.register_factory(std::make_unique<RecordingFactory>("note", "second"));
  const Entity entity = world.spawn();
  EXPECT_EQ(registry.serialize_component(world, entity, "note"), (json{{"by", "second"}}));
  // The twelve core factories plus one: the second "note" took the place of the first instead of
  // being added beside it.
  EXPECT_EQ(registry.factories().size(), 13u);
}

TEST_F(Registry, UnknownKeysSerializeToNone) {
  const Entity entity = world.spawn();
  EXPECT_FALSE(registry.serialize_component(world, entity, "nope"));
  // "bounds" does have a factory; the result is empty because this entity holds no such component.
  EXPECT_FALSE(registry.snapshot_component(world, entity, "bounds"));
  EXPECT_TRUE(registry.entity_ref_fields("nope").empty());
}

TEST_F(Registry, EntityRefFieldsOfTheCoreFactories) {
  const auto fields = [&](std::string_view key) {
    const auto span = registry.entity_ref_fields(key);
    return std::vector<std::string_view>(span.begin(), span.end());
  };
  // The fields named are those whose JSON values refer to other entities, whether one identifier,
  // as in "entity", or a list, as in "members".
  EXPECT_EQ(fields("parent"), (std::vector<std::string_view>{"entity"}));
  EXPECT_EQ(fields("group.member"), (std::vector<std::string_view>{"group"}));
  EXPECT_EQ(fields("group.members"), (std::vector<std::string_view>{"members"}));
  EXPECT_TRUE(fields("transform").empty());
}

TEST_F(Registry, SerializeEntityOfAnUndeclaredKindAsksEveryFactory) {
  const Entity entity = world.spawn();
  ASSERT_TRUE(registry.create_component(world, entity, json::parse(R"({"type":"transform","position":[1,2]})")));
  // A size is centred on the origin: [4,2] becomes min (-2,-1) and max (2,1), which is the form
  // written back.
  ASSERT_TRUE(registry.create_component(world, entity, json::parse(R"({"type":"bounds","size":[4,2]})")));
  // The transform factory writes nothing for an entity without one of its kinds.
  EXPECT_EQ(json(registry.serialize_entity(world, entity)).dump(),
            R"([{"max":[2.0,1.0],"min":[-2.0,-1.0],"type":"bounds"}])");
}

TEST_F(Registry, SerializeEntityOfADeclaredKindFollowsItsList) {
  registry.register_factory(std::make_unique<WidgetFactory>());
  EXPECT_EQ(registry.key_for_kind("widget"), "widget");
  const Entity entity = world.spawn();
  // Components are created as locked, bounds, entity_type, but the text follows the widget's list:
  // entity_type, bounds, locked.
  ASSERT_TRUE(registry.create_component(world, entity, json::parse(R"({"type":"locked"})")));
  ASSERT_TRUE(registry.create_component(world, entity, json::parse(R"({"type":"bounds","min":[0,0],"max":[1,1]})")));
  ASSERT_TRUE(registry.create_component(world, entity, json::parse(R"({"type":"entity_type","entity_type":"widget"})")));
  ASSERT_TRUE(registry.create_component(world, entity, json::parse(R"({"type":"group"})")));  // not in the list
  EXPECT_EQ(json(registry.serialize_entity(world, entity)).dump(),
            R"([{"entity_type":"widget","type":"entity_type"},{"max":[1.0,1.0],"min":[0.0,0.0],"type":"bounds"},)"
            R"({"type":"locked"}])");
}

TEST_F(Registry, ApplyComponentsSpawnsADeadIdentifier) {
  // Index 40 of generation 3 was never spawned. Applying even an empty list must bring exactly
  // that identifier to life, so references to it stay valid.
  const Entity entity = Entity::from_parts(40, 3);
  ASSERT_TRUE(registry.apply_components(world, entity, {}));
  EXPECT_TRUE(world.world.contains(entity));
}

TEST_F(Registry, ApplyComponentsStopsAtTheFirstFailure) {
  const Entity entity = Entity::from_parts(2, 1);
  // The parent component lacks its "entity" field, so it fails between two good ones. Nothing is
  // rolled back: Locked stays, and Group is not reached.
  const std::vector<json> components = {json::parse(R"({"type":"locked"})"), json::parse(R"({"type":"parent"})"),
                                        json::parse(R"({"type":"group"})")};
  const auto applied = registry.apply_components(world, entity, components);
  ASSERT_FALSE(applied);
  EXPECT_EQ(applied.error(), ComponentError::parse_error("Missing 'entity' field"));
  EXPECT_TRUE(world.get<Locked>(entity));
  EXPECT_FALSE(world.get<Group>(entity));
}

TEST_F(Registry, ApplyComponentsOnAChildRunsEveryAfterCommandOnItsParentOnce) {
  std::map<Entity, int> calls;
  registry.register_factory(std::make_unique<RecordingFactory>("first.hook", "a", &calls));
  registry.register_factory(std::make_unique<RecordingFactory>("second.hook", "b", &calls));
  const Entity parent = world.spawn();
  const Entity child = world.spawn();
  // Inserted straight into the world, so no hook has run before the counted call.
  ASSERT_TRUE(world.insert_component(child, Parent{parent}));

  const std::vector<json> components = {json::parse(R"({"type":"locked"})"), json::parse(R"({"type":"group"})")};
  ASSERT_TRUE(registry.apply_components(world, child, components));
  // Two factories count once each, which gives 2. One run per applied component would give 4, and
  // the child itself must not appear.
  EXPECT_EQ(calls, (std::map<Entity, int>{{parent, 2}}));

  // A freshly spawned entity has no remembered parent, even when its components name one.
  calls.clear();
  const std::vector<json> with_parent = {json{{"type", "parent"}, {"entity", parent.to_bits()}}};
  ASSERT_TRUE(registry.apply_components(world, Entity::from_parts(9, 1), with_parent));
  EXPECT_TRUE(calls.empty());
}

TEST_F(Registry, NotifyCommandAppliedRunsTheTouchedTypesHooks) {
  std::map<Entity, int> calls;
  registry.register_factory(std::make_unique<RecordingFactory>("hooked", "h", &calls));
  const Entity entity = Entity::from_parts(4, 1);
  const std::vector<WorldCommand> commands = {
      WorldCommand::Spawn{entity, {json{{"type", "hooked"}}, json{{"type", 5}}, json{{"type", "hooked"}}}},
      WorldCommand::AddComponent{entity, json{{"type", "hooked"}}},
      WorldCommand::SetComponent{entity, json{{"type", "unknown"}}},
      WorldCommand::RemoveComponent{entity, "hooked"},
      WorldCommand::Despawn{entity},
  };
  for (const auto& command : commands) registry.notify_command_applied(world, command);
  EXPECT_EQ(calls, (std::map<Entity, int>{{entity, 4}}));
}

TEST(ComponentFactoryDefaults, OffsetPosition) {
  RecordingFactory factory("any", "any");
  // Only numbers move: x becomes 1 + 5 = 6, the string y stays, and the first two position
  // elements become 10 + 5 = 15 and 20 - 5 = 15. The third element is left alone, and a position
  // with fewer than two is not touched at all.
  json component = json::parse(R"({"x":1,"y":"2","position":[10,20,30]})");
  factory.offset_position(component, 5, -5);
  EXPECT_EQ(component, json::parse(R"({"x":6.0,"y":"2","position":[15.0,15.0,30]})"));

  json short_position = json::parse(R"({"position":[10]})");
  factory.offset_position(short_position, 5, -5);
  EXPECT_EQ(short_position, json::parse(R"({"position":[10]})"));

  // The sums are taken in 32-bit floats and widened.
  json fractional = json::parse(R"({"x":0.1})");
  factory.offset_position(fractional, 0.2f, 0);
  // The float sum is about 0.300000012. Adding the widened 0.2f to the double 0.1 would give about
  // 0.300000003 and fail this exact comparison.
  EXPECT_EQ(fractional["x"].get<double>(), static_cast<double>(0.1f + 0.2f));
}

}  // namespace
}  // namespace quillmere::core
