// apply_remote_ops against the commands it stands for: two worlds start alike, one receives every batch as
// apply_remote_commands(crdt_ops_to_commands(...)), the other through apply_remote_ops, and after every
// batch they hold the same components, change marks and change count, gave the same report and logged the
// same lines, and their factories saw the same after-command notifications. The streams are random: field
// writes (good and bad values, unknown members, "type", references, unmapped and non-entity wire ids),
// creations, deletions, removals and opaque writes, cut into commits of a few operations, most of them
// field writes alone as live editing sends them, and into large batches of field writes.
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/log_capture.hpp"
#include "support/table_kind_traits.hpp"
#include "quillmere/core/commands/apply_command.hpp"
#include "quillmere/core/commands/entity_ref_remap.hpp"
#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/components/json_values.hpp"
#include "quillmere/core/components/typed_component_factory.hpp"
#include "quillmere/core/crdt/crdt_apply.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/plugins/text/model/text_content_factory.hpp"

namespace quillmere::core::remote_ops_test {
namespace {

using nlohmann::json;

constexpr std::uint64_t wire(std::uint32_t index) { return (std::uint64_t{1} << 32) + index; }

// Two numbers, "a" required, "b" not below zero: a reader that refuses.
struct Probe {
  float a = 0.0f;
  float b = 0.0f;
};
struct JsonProbe {
  float a = 0.0f;
  float b = 0.0f;
};

template <typename T>
std::expected<T, std::string> probe_from_json(const json& component) {
  const json* a = json_member(component, "a");
  const auto a_value = a == nullptr ? std::nullopt : finite_f32_from_json(*a);
  if (!a_value) return std::unexpected("Missing a");
  const json* b = json_member(component, "b");
  const float b_value = b == nullptr ? 0.0f : finite_f32_from_json(*b).value_or(0.0f);
  if (b_value < 0.0f) return std::unexpected("b below zero");
  return T{*a_value, b_value};
}

// A factory that records its after-command notifications. `typed`: it takes field writes on the typed
// value (a number for "a" or "b"; anything else there only the reader can judge).
template <typename T>
class ProbeFactory final : public TypedComponentFactory<T> {
 public:
  ProbeFactory(std::string_view name, std::vector<std::string>& notified) : name_(name), notified_(notified) {}
  std::string_view name() const override { return name_; }
  void after_command(WorldContext&, Entity entity) const override {
    notified_.push_back(std::string(name_) + " " + std::to_string(entity.to_bits()));
  }

 protected:
  std::expected<T, std::string> parse(const json& component) const override { return probe_from_json<T>(component); }
  std::optional<json> write(const WorldContext&, Entity, const T& value) const override {
    return json{{"type", name_}, {"a", value.a}, {"b", value.b}};
  }
  std::optional<T> field_base(const WorldContext&, Entity, const T& stored) const override {
    if constexpr (std::is_same_v<T, Probe>) return stored;
    return std::nullopt;
  }
  bool set_field(T& value, std::string_view field, const json& member) const override {
    if (field != "a" && field != "b") return field != "type";
    const auto number = finite_f32_from_json(member);
    if (!number || *number < 0.0f) return false;
    (field == "a" ? value.a : value.b) = *number;
    return true;
  }

 private:
  std::string_view name_;
  std::vector<std::string>& notified_;
};

struct Side {
  WorldContext world;
  ComponentRegistry registry = ComponentRegistry::with_core_factories();
  std::vector<std::string> notified;

  Side() {
    test::install_table_kind_traits(world);
    registry.register_factory(std::make_unique<quillmere::plugins::text::TextBoxContentFactory>());
    registry.register_factory(std::make_unique<ProbeFactory<Probe>>("probe", notified));
    registry.register_factory(std::make_unique<ProbeFactory<JsonProbe>>("probe.json", notified));
  }
};

// Every factory's snapshot of every live entity by wire id, references in wire form.
json snapshots(const Side& side) {
  json state = json::object();
  for (const Entity entity : side.world.world.entities()) {
    if (side.world.placeholders.contains(entity)) continue;
    json every = json::object();
    for (const auto& factory : side.registry.factories()) {
      auto snapshot = side.registry.snapshot_component(side.world, entity, factory->name());
      if (!snapshot) continue;
      for (const std::string_view path : factory->entity_ref_fields()) remap_entity_ref_to_wire(*snapshot, path, side.world);
      every[std::string(factory->name())] = std::move(*snapshot);
    }
    state[std::to_string(side.world.wire_id(entity))] = std::move(every);
  }
  return state;
}

void expect_same_changes(const ChangeTracker& a, const ChangeTracker& b) {
  EXPECT_TRUE(a.spawned == b.spawned);
  EXPECT_TRUE(a.created == b.created);
  EXPECT_TRUE(a.despawned == b.despawned);
  EXPECT_TRUE(a.changed == b.changed);
  EXPECT_TRUE(a.changed_by_type == b.changed_by_type);
  EXPECT_EQ(a.structure_changed, b.structure_changed);
}

// Ten elements: lines (whose transform is in their JSON) and stickies (whose is not), most with bounds and
// a probe, some with the JSON-read probe, the last ones children of the first.
std::vector<WorldCommand> board() {
  std::vector<WorldCommand> spawns;
  for (std::uint32_t index = 1; index <= 10; ++index) {
    std::vector<json> components{json{{"type", "entity_type"}, {"entity_type", index % 3 == 0 ? "sticky" : "line"}},
                                 json{{"type", "transform"}, {"position", {index * 10.5, 3.25}}, {"rotation", 0.5}}};
    if (index % 4 != 0) components.push_back(json{{"type", "bounds"}, {"min", {0, 0}}, {"max", {index, 2.5}}});
    if (index % 5 != 0) components.push_back(json{{"type", "probe"}, {"a", index}, {"b", 1}});
    if (index % 2 == 0) components.push_back(json{{"type", "probe.json"}, {"a", index}});
    if (index > 7) components.push_back(json{{"type", "parent"}, {"entity", wire(index - 7)}});
    spawns.push_back(WorldCommand::Spawn{*Entity::from_bits(wire(index)), std::move(components)});
  }
  return spawns;
}

struct FieldChoice {
  const char* component;
  std::vector<const char*> fields;
};

class StreamMaker {
 public:
  explicit StreamMaker(unsigned seed) : random_(seed) {}

  std::vector<CrdtOp> commit(bool fields_only) {
    std::vector<CrdtOp> ops;
    const int count = pick(1, 4);
    for (int index = 0; index < count; ++index) ops.push_back(fields_only || pick(0, 9) < 6 ? field_write() : other_op());
    return ops;
  }

  // Field writes that mostly read, on many components: large batches as a catch-up sends them.
  std::vector<CrdtOp> field_batch(int count) {
    std::vector<CrdtOp> ops;
    for (int index = 0; index < count; ++index) {
      const std::uint64_t entity = wire(static_cast<std::uint32_t>(pick(1, 10)));
      const FieldChoice& choice = choices()[static_cast<std::size_t>(pick(0, 2))];
      const char* field = choice.fields[static_cast<std::size_t>(pick(0, 1))];
      const json value = std::string_view(choice.component).starts_with("probe") ? json(pick(0, 50)) : pair();
      ops.push_back(CrdtOp::SetField{entity, choice.component, field, value, stamp()});
    }
    return ops;
  }

 private:
  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  Stamp stamp() { return Stamp{++hlc_, 3}; }
  json pair() { return json::array({pick(-50, 50) * 0.75, pick(-50, 50) * 1.5}); }

  static const std::vector<FieldChoice>& choices() {
    static const std::vector<FieldChoice> table{
        {"bounds", {"min", "max", "size", "extra", "type"}},
        {"transform", {"position", "rotation", "scale", "type"}},
        {"probe", {"a", "b", "c", "type"}},
        {"probe.json", {"a", "b", "c"}},
        {"parent", {"entity"}},
        {"text.content", {"text", "x"}},
        {"nosuch", {"f"}},
    };
    return table;
  }

  // A wire id: mostly a live element, sometimes one created by the stream, unmapped, or no entity at all.
  std::uint64_t entity() {
    const int roll = pick(0, 19);
    if (roll == 0) return 7;
    if (roll == 1) return wire(999);
    if (roll <= 3 && next_created_ > 200) return wire(static_cast<std::uint32_t>(pick(200, next_created_ - 1)));
    return wire(static_cast<std::uint32_t>(pick(1, 10)));
  }

  json value(std::string_view component, std::string_view field) {
    const int roll = pick(0, 9);
    if (field == "type") return roll < 5 ? json(component) : json(roll < 8 ? "bounds" : "nosuch");
    if (field == "entity") return roll < 7 ? json(wire(static_cast<std::uint32_t>(pick(1, 10)))) : json(wire(999));
    if (roll == 0) return nullptr;
    if (roll == 1) return "s";
    if (roll == 2) return json::array({1, 2, 3});
    if (roll == 3) return 1e39;
    if (roll == 4) return json::array({1e39, 0});
    if (roll == 5) return pick(-5, 40) * 0.5;
    return pair();
  }

  CrdtOp field_write() {
    const FieldChoice& choice = choices()[static_cast<std::size_t>(pick(0, static_cast<int>(choices().size()) - 1))];
    const char* field = choice.fields[static_cast<std::size_t>(pick(0, static_cast<int>(choice.fields.size()) - 1))];
    return CrdtOp::SetField{entity(), choice.component, field, value(choice.component, field), stamp()};
  }

  CrdtOp other_op() {
    switch (pick(0, 4)) {
      case 0:
        return CrdtOp::Create{pick(0, 3) == 0 ? entity() : wire(static_cast<std::uint32_t>(next_created_++)), stamp()};
      case 1:
        return CrdtOp::Delete{entity(), stamp()};
      case 2: {
        static const char* const removable[] = {"bounds", "transform", "probe", "probe.json", "parent"};
        return CrdtOp::RemoveComponent{entity(), removable[pick(0, 4)], stamp()};
      }
      case 3:
        return CrdtOp::SetOpaque{entity(), "bounds", json{{"type", "bounds"}, {"min", pair()}, {"max", pair()}}, stamp()};
      default:
        return CrdtOp::SetOpaque{entity(), "text.content", json{{"type", "text.content"}, {"text", "hi"}, {"x", 4}}, stamp()};
    }
  }

  std::mt19937 random_;
  std::uint64_t hlc_ = 0;
  int next_created_ = 200;
};

// Applies the batch to both sides and compares everything the batch could have changed.
void apply_and_compare(Side& commands, Side& runs, const std::vector<CrdtOp>& ops) {
  RemoteApplyReport by_commands;
  std::vector<std::string> commands_log;
  {
    kavelo::testing::LogCapture capture;
    by_commands = apply_remote_commands(commands.world, commands.registry,
                                        crdt_ops_to_commands(commands.world, commands.registry, ops));
    commands_log = capture.lines();
  }
  RemoteApplyReport by_runs;
  std::vector<std::string> runs_log;
  {
    kavelo::testing::LogCapture capture;
    by_runs = apply_remote_ops(runs.world, runs.registry, ops);
    runs_log = capture.lines();
  }
  SCOPED_TRACE(crdt_ops_to_json(ops).dump());
  EXPECT_EQ(by_runs.applied, by_commands.applied);
  EXPECT_EQ(by_runs.skipped, by_commands.skipped);
  EXPECT_EQ(by_runs.failed, by_commands.failed);
  EXPECT_EQ(by_runs.despawned, by_commands.despawned);
  EXPECT_EQ(runs_log, commands_log);
  EXPECT_EQ(runs.notified, commands.notified);
  EXPECT_EQ(runs.world.change_counter, commands.world.change_counter);
  expect_same_changes(runs.world.changes, commands.world.changes);
  EXPECT_EQ(snapshots(runs), snapshots(commands));
}

struct Sides {
  Side commands;
  Side runs;
  Sides() {
    apply_remote_commands(commands.world, commands.registry, board());
    apply_remote_commands(runs.world, runs.registry, board());
    // Each batch is compared on the marks it made alone.
    commands.world.changes.clear();
    runs.world.changes.clear();
  }
  void apply(const std::vector<CrdtOp>& ops) {
    apply_and_compare(commands, runs, ops);
    commands.world.changes.clear();
    runs.world.changes.clear();
  }
};

TEST(RemoteOpsApply, OneCommitPerBatchMatchesTheCommandsOnRandomStreams) {
  for (unsigned seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Sides sides;
    StreamMaker stream(seed);
    for (int index = 0; index < 150 && !testing::Test::HasFailure(); ++index) {
      sides.apply(stream.commit(index % 4 != 0));
    }
  }
}

TEST(RemoteOpsApply, LargeBatchesOfFieldWritesMatchTheCommands) {
  for (unsigned seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Sides sides;
    StreamMaker stream(seed);
    for (int index = 0; index < 8 && !testing::Test::HasFailure(); ++index) {
      sides.apply(stream.field_batch(300));
      // Between them, commits of every kind change what the next batch starts from.
      for (int commit = 0; commit < 5; ++commit) sides.apply(stream.commit(false));
    }
  }
}

}  // namespace
}  // namespace quillmere::core::remote_ops_test
