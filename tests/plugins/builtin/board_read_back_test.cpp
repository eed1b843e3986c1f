// Boards read back to themselves: every kind's elements, loaded and saved through the components' codecs,
// are saved the same way the second time; and a number beyond the f32 range reads as the field's default in
// every codec, never as an infinity written as null.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "quillmere/core/commands/apply_command.hpp"
#include "quillmere/core/commands/entity_ref_remap.hpp"
#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/gpu/null.hpp"
#include "quillmere/plugins/builtin/builtin_plugins.hpp"
#include "quillmere/renderer/host/host.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"
#include "quillmere/scene/host_build.hpp"
#include "quillmere/scene/snapshot_order.hpp"
#include "quillmere/utils/clock.hpp"

namespace {

namespace core = quillmere::core;
using nlohmann::json;

json demo_state() {
  std::ifstream in(KAVELO_DEMO_SEED);
  const json seed = json::parse(in);
  for (const auto& board : seed["boards"]) {
    if (board["id"] == "demo-welcome") return board["snapshot"]["state"];
  }
  ADD_FAILURE() << "no demo board";
  return json::object();
}

// A board engine with every built-in kind, on the null GPU: its world and its component codecs.
class Board {
 public:
  Board() {
    auto state = quillmere::renderer::headless_gpu_state(device_);
    state.config.format = quillmere::gpu::TextureFormat::rgba8unorm;
    host_ = quillmere::scene::build_host(quillmere::plugins::builtin::builtin_plugin_constructors(),
                                         quillmere::scene::HostBuildOptions{{}, &clock_, std::move(state)});
  }

  // Spawns the state's entities as a board opening does; the wire ids of those spawned, in order.
  std::vector<std::uint64_t> load(const json& state) {
    auto commands = quillmere::scene::snapshot_to_commands(state, *host_->component_registry);
    EXPECT_TRUE(commands) << (commands ? "" : commands.error());
    if (!commands) return {};
    core::reserve_spawn_entities(host_->world, *commands);
    std::vector<std::uint64_t> ids;
    for (auto& command : *commands) {
      auto* spawn = std::get_if<core::WorldCommand::Spawn>(&command.kind);
      if (spawn == nullptr) continue;
      ids.push_back(spawn->entity.to_bits());
      (void)core::apply_wire_spawn(host_->world, *host_->component_registry, *spawn);
    }
    return ids;
  }

  // One entity's components read into a fresh entity of this board and saved again; the refusal's text
  // when they are refused.
  std::string read_back(const json& components) {
    const core::Entity entity = host_->world.spawn();
    const std::vector<json> list(components.begin(), components.end());
    if (auto applied = host_->component_registry->apply_components(host_->world, entity, list); !applied) {
      return "refused: " + core::to_string(applied.error());
    }
    return json(host_->component_registry->serialize_entity(host_->world, entity)).dump();
  }

  // The entities as a snapshot state, in id order (a load spawns them in an order of its own), their
  // components in wire form and in type order.
  json save(std::vector<std::uint64_t> ids) const {
    const core::ComponentRegistry& registry = *host_->component_registry;
    std::ranges::sort(ids);
    json entities = json::array();
    for (const std::uint64_t id : ids) {
      const auto entity = host_->world.entity_for_wire_id(id);
      if (!entity || !host_->world.world.contains(*entity)) continue;
      std::map<std::string, json> by_type;
      for (json& component : registry.serialize_entity(host_->world, *entity)) {
        const std::string type = component.value("type", "");
        for (const std::string_view path : registry.entity_ref_fields(type)) {
          core::remap_entity_ref_to_wire(component, path, host_->world);
        }
        by_type[type] = std::move(component);
      }
      json components = json::array();
      for (auto& [type, component] : by_type) components.push_back(std::move(component));
      entities.push_back({{"id", id}, {"components", std::move(components)}});
    }
    return {{"entities", std::move(entities)}};
  }

 private:
  quillmere::utils::ManualClock clock_{1'700'000'000'000};
  std::shared_ptr<quillmere::gpu::null::NullDevice> device_ = std::make_shared<quillmere::gpu::null::NullDevice>();
  std::unique_ptr<quillmere::renderer::Host> host_;
};

// Load, save, load, save: the two saves as text.
std::pair<std::string, std::string> saved_twice(const json& state) {
  Board first;
  const json once = first.save(first.load(state));
  Board second;
  const json twice = second.save(second.load(once));
  return {once.dump(1), twice.dump(1)};
}

// The state with only the entity `id` and those it names by id, so that it reads as on its board.
json entity_with_relatives(const json& state, std::uint64_t id) {
  std::set<std::uint64_t> wanted{id};
  bool grew = true;
  while (grew) {
    grew = false;
    for (const auto& entity : state["entities"]) {
      const std::uint64_t own = entity["id"];
      const std::string text = entity.dump();
      for (const std::uint64_t other : std::set<std::uint64_t>(wanted)) {
        const bool names_other = text.find(std::to_string(other)) != std::string::npos;
        const bool named_by_other = [&] {
          for (const auto& candidate : state["entities"]) {
            if (candidate["id"] == other && candidate.dump().find(std::to_string(own)) != std::string::npos) return true;
          }
          return false;
        }();
        if ((names_other || named_by_other) && wanted.insert(own).second) grew = true;
      }
    }
  }
  json entities = json::array();
  for (const auto& entity : state["entities"]) {
    if (wanted.contains(entity["id"].get<std::uint64_t>())) entities.push_back(entity);
  }
  return {{"entities", std::move(entities)}};
}

// The demo board with one component of the entity `id` changed: `type`'s record given `member` = `value`.
json with_member(json state, std::uint64_t id, std::string_view type, const std::string& member, const json& value) {
  for (auto& entity : state["entities"]) {
    if (entity["id"] != id) continue;
    for (auto& component : entity["components"]) {
      if (component["type"] == type) component[member] = value;
    }
  }
  return state;
}

TEST(BoardReadBack, AMalformedBoardIsSavedTheSameAfterAReload) {
  constexpr std::uint64_t cell = 4294967697;
  constexpr std::uint64_t table = 4294967696;
  struct Case {
    const char* what;
    json state;
  };
  const json state = demo_state();
  const Case cases[] = {
      {"a cell's member record without its group", with_member(state, cell, "group.member", "group", "not an id")},
      {"a negative cell stroke width", with_member(state, cell, "shape", "strokeWidth", -3.0)},
      {"a malformed entity type", with_member(state, table, "entity_type", "entity_type", 5)},
      {"a malformed cell entity type", with_member(state, cell, "entity_type", "entity_type", json::array())},
      {"a cell's member record naming no entity", with_member(state, cell, "group.member", "group", 5)},
      {"a cell's member record naming another element", with_member(state, cell, "group.member", "group", 4294967297)},
      {"an empty entity type", with_member(state, table, "entity_type", "entity_type", "")},
      {"a shape's malformed entity type", with_member(state, 4294967297, "entity_type", "entity_type", 5)},
      {"a connector's malformed entity type", with_member(state, 4294968836, "entity_type", "entity_type", nullptr)},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.what);
    const auto [once, twice] = saved_twice(row.state);
    EXPECT_EQ(once, twice);
  }
  const auto [negative, ignored] = saved_twice(cases[1].state);
  const auto [unstroked, also_ignored] = saved_twice(with_member(state, cell, "shape", "strokeWidth", 0.0));
  EXPECT_EQ(negative, unstroked) << "a negative stroke width is held at 0";
}

// Members read as integers (ids, entity references, counts, indexes, stacking) keep their own rules for
// large values.
bool narrowed_as_an_integer(const std::string& pointer) {
  const std::string key = pointer.substr(pointer.rfind('/') + 1);
  static const std::set<std::string> integers = {"id",      "z",     "zIndex",    "rows",      "cols",
                                                 "row",     "col",   "rowSpan",   "colSpan",   "version",
                                                 "seq",     "page",  "pageIndex", "entity",    "container",
                                                 "root",    "parent", "group",    "target",    "source"};
  return integers.contains(key) || (!key.empty() && std::isdigit(static_cast<unsigned char>(key[0])) &&
                                    pointer.find("/members/") != std::string::npos);
}

TEST(BoardReadBack, TheDemoBoardIsSavedTheSameAfterAReload) {
  const auto [once, twice] = saved_twice(demo_state());
  EXPECT_EQ(once, twice);
}

TEST(BoardReadBack, EachKindsDemoElementIsSavedTheSameAfterAReload) {
  const json state = demo_state();
  std::set<std::string> kinds_seen;
  for (const auto& entity : state["entities"]) {
    std::string kinds;
    for (const auto& component : entity["components"]) kinds += component.value("type", "") + " ";
    if (!kinds_seen.insert(kinds).second) continue;
    SCOPED_TRACE(kinds);
    const auto [once, twice] = saved_twice(entity_with_relatives(state, entity["id"]));
    EXPECT_EQ(once, twice);
  }
}

// Every number of every component of the demo board, one at a time, beyond the f32 range: once read, the
// element is saved as it is with a value of the wrong type there: the field's default (never an infinity,
// written as null and read back as 0), or the same refusal.
TEST(BoardReadBack, ANumberBeyondTheF32RangeReadsAsTheFieldsDefault) {
  const json state = demo_state();
  Board board;
  std::size_t numbers = 0;
  for (const auto& entity : state["entities"]) {
    const json& components = entity["components"];
    const json flat = components.flatten();
    for (const auto& [pointer, value] : flat.items()) {
      if (!value.is_number() || narrowed_as_an_integer(pointer)) continue;
      const json::json_pointer at(pointer);
      const auto read_with = [&](const json& replacement) {
        json changed = components;
        changed[at] = replacement;
        return board.read_back(changed);
      };
      const std::string mistyped = read_with("not a number");
      for (const double number : {3.5e38, -3.5e38, 1e39}) {
        SCOPED_TRACE(std::to_string(entity["id"].get<std::uint64_t>()) + pointer + " = " + std::to_string(number));
        const std::string read = read_with(number);
        EXPECT_EQ(read, mistyped);
      }
      ++numbers;
    }
  }
  EXPECT_GT(numbers, 100u);
}

}  // namespace
