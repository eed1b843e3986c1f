/*
 * Checks how a saved snapshot becomes an ordered list of spawn commands. Entities are sorted by
 * load rank, and the components inside each one by their own rank with superseded ones dropped.
 * One table of cases, order_cases, drives the copying overload, the overload that consumes its
 * snapshot, and the reader that works straight from text. For the text reader, expect_text_as_tree
 * takes the route through a parsed tree as the reference and demands equal commands, the same grid
 * fact or the same error. Further tests cover bad ids, counts by type, and nesting limits.
 */
#include "quillmere/scene/snapshot_order.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "quillmere/core/components/json_decode.hpp"
#include "scene/synthetic_snapshot.hpp"
#include "support/builtin_components.hpp"

namespace quillmere::scene {
namespace {

using nlohmann::json;

// The load order and the board's background are the built-in plug-ins' factories' answers.
using kavelo::test::builtin_components;

// Wire identifiers of generation 1; generation 0 is not an entity.
std::uint64_t id(std::uint32_t index) { return (std::uint64_t{1} << 32) | index; }

json c(const char* type) { return json{{"type", type}}; }

// The components go in as a vector, which always becomes a JSON array, even when it is empty. That
// matters for entity(4, {}), which has to spawn with no components rather than be skipped for
// lacking a list.
json entity(std::uint32_t index, std::vector<json> components) {
  return json{{"id", id(index)}, {"components", json(std::move(components))}};
}

// Keeps only the identifier and the component types, so the order cases read as short lists. Other
// component data is not compared through this view; the tests that compare whole commands or whole
// components cover it.
struct SpawnView {
  std::uint64_t entity;
  std::vector<std::string> types;  // "" for a component without a string type
  friend bool operator==(const SpawnView&, const SpawnView&) = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SpawnView. A failed comparison then shows, for id(2) with one component,
// 4294967298:[transform,].
void PrintTo(const SpawnView& view, std::ostream* out) {
  *out << view.entity << ":[";
  for (const auto& type : view.types) *out << type << ",";
  *out << "]";
}

std::vector<SpawnView> view_of(const std::vector<core::WorldCommand>& commands) {
  std::vector<SpawnView> views;
  for (const core::WorldCommand& command : commands) {
    // std::get throws when the command is of another kind, so a load that produced anything but
    // spawns would fail the test here.
    const auto& spawn = std::get<core::WorldCommand::Spawn>(command.kind);
    SpawnView view{spawn.entity.to_bits(), {}};
    // The check with contains has to come first: operator[] on a const json must not be given a
    // missing key. A component without a string type becomes "", which keeps its place in the list
    // visible.
    for (const json& component : spawn.components)
      view.types.push_back(component.contains("type") && component["type"].is_string()
                               ? component["type"].get<std::string>()
                               : std::string());
    views.push_back(std::move(view));
  }
  return views;
}

struct OrderCase {
  const char* name;
  json snapshot;
  std::vector<SpawnView> expected;
};

// Expected orders follow from two stable sorts. Entities rank 0 when plain, 1 with a connector
// component and 2 with a parent. In ConnectorThatIsAChildGoesAmongChildren, entities 1 to 4 rank
// 2, 2, 1 and 0, so they spawn as 4, 3, 1, 2. The chain of parents is not followed: a grandchild
// written before its parent stays before it, since both rank 2. Components then sort by their own
// rank after the superseded ones are removed: "line" drops geometry and polyline, and a polyline
// alone drops geometry.
std::vector<OrderCase> order_cases() {
  return {
      {"ChildBeforeParentSpawnsAfterIt",
       {{"entities", {entity(1, {c("parent"), c("transform")}), entity(2, {c("transform")})}}},
       {{id(2), {"transform"}}, {id(1), {"transform", "parent"}}}},
      {"ConnectorAfterTheElementsItBinds",
       {{"entities",
         {entity(3, {c("line.binding"), c("line")}), entity(1, {c("shape")}), entity(2, {c("shape")})}}},
       {{id(1), {"shape"}}, {id(2), {"shape"}}, {id(3), {"line", "line.binding"}}}},
      {"ConnectorThatIsAChildGoesAmongChildren",
       {{"entities",
         {entity(1, {c("parent")}), entity(2, {c("line"), c("parent")}), entity(3, {c("line")}),
          entity(4, {c("transform")})}}},
       {{id(4), {"transform"}}, {id(3), {"line"}}, {id(1), {"parent"}}, {id(2), {"line", "parent"}}}},
      {"GrandchildBeforeItsParentKeepsSnapshotOrder",
       {{"entities", {entity(3, {c("parent")}), entity(2, {c("parent")}), entity(1, {c("transform")})}}},
       {{id(1), {"transform"}}, {id(3), {"parent"}}, {id(2), {"parent"}}}},
      {"LineDropsBothGeometries",
       {{"entities",
         {entity(1, {c("line.element.geometry"), c("line"), c("line.element.polyline"), c("color")})}}},
       {{id(1), {"line", "color"}}}},
      {"PolylineWithoutLineDropsPlainGeometry",
       {{"entities", {entity(1, {c("line.element.geometry"), c("line.element.polyline")})}}},
       {{id(1), {"line.element.polyline"}}}},
      {"ComponentsByRank",
       {{"entities",
         {entity(1, {c("parent"), c("line.binding"), c("transform"), c("color"), c("entity_type")})}}},
       {{id(1), {"entity_type", "transform", "color", "line.binding", "parent"}}}},
      {"EveryRankedComponent",
       {{"entities",
         {entity(1, {c("parent"), c("line.binding"), c("line.element.polyline"), c("other"),
                     c("shape-element.geometry"), c("shape"), c("line.element.no-selection"), c("transform"),
                     c("entity_type")})}}},
       {{id(1),
         {"entity_type", "transform", "line.element.no-selection", "shape", "shape-element.geometry", "other",
          "line.element.polyline", "line.binding", "parent"}}}},
      {"EqualRanksKeepTheirOrder",
       {{"entities", {entity(2, {c("b"), c("a"), c("c")}), entity(1, {c("z")})}}},
       {{id(2), {"b", "a", "c"}}, {id(1), {"z"}}}},
      {"ComponentWithoutTypeStaysAtRankTen",
       {{"entities", {entity(1, {json{{"value", 1}}, c("transform"), json{{"type", 5}}, c("parent")})}}},
       {{id(1), {"transform", "", "", "parent"}}}},
      {"EntitiesWithoutNumericIdOrComponentsAreSkipped",
       {{"entities",
         {json{{"id", "7"}, {"components", json::array()}}, json{{"id", id(2)}}, json{{"components", json::array()}},
          json{{"id", id(3)}, {"components", json::object()}}, entity(4, {})}}},
       {{id(4), {}}}},
      {"MissingEntitiesIsEmpty", json{{"other", 1}}, {}},
      {"SnapshotThatIsNoObjectIsEmpty", json::array({entity(1, {})}), {}},
      {"EntitiesThatIsNoArrayIsEmpty", json{{"entities", json::object()}}, {}},
  };
}

TEST(SnapshotToCommands, OrdersEntitiesAndComponents) {
  for (const OrderCase& order_case : order_cases()) {
    SCOPED_TRACE(order_case.name);
    const auto commands = snapshot_to_commands(order_case.snapshot, builtin_components());
    ASSERT_TRUE(commands.has_value()) << commands.error();
    EXPECT_EQ(view_of(*commands), order_case.expected);
  }
}

// The loader gives its parsed snapshot up; moving the components out must not change what is spawned.
TEST(SnapshotToCommands, GivenUpSnapshotGivesTheSameCommands) {
  for (const OrderCase& order_case : order_cases()) {
    SCOPED_TRACE(order_case.name);
    const auto copied = snapshot_to_commands(order_case.snapshot, builtin_components());
    // The rvalue overload may empty what it is given, so it gets its own copy, which is not read
    // again afterwards. The order case itself stays whole for the comparison.
    json given_up = order_case.snapshot;
    const auto moved = snapshot_to_commands(std::move(given_up), builtin_components());
    ASSERT_TRUE(copied.has_value() && moved.has_value());
    // Whole commands are compared here, not views, so a component lost or left empty by a move
    // would show even if its place in the order were right.
    EXPECT_EQ(*moved, *copied);
  }
  // Every order of components a given-up list is reordered from in place, with superseded ones among
  // them, and a list past the in-place buffer.
  std::vector<std::string> types = {"parent", "line.element.geometry", "transform", "other", "shape",
                                    "line.element.polyline", "entity_type"};
  // next_permutation stops after the last order in sorted sequence, so the walk has to start from
  // the sorted list to visit all 7! = 5040 orders. The do loop makes sure the sorted order itself
  // is tried too.
  std::ranges::sort(types);
  do {
    std::vector<json> components;
    for (const auto& type : types) components.push_back(c(type.c_str()));
    const json snapshot = {{"entities", {entity(1, components)}}};
    json given_up = snapshot;
    EXPECT_EQ(snapshot_to_commands(std::move(given_up), builtin_components()), snapshot_to_commands(snapshot, builtin_components()));
  } while (std::ranges::next_permutation(types).found);
  // Twenty components alternate between "parent" and "transform", so nearly all of them have to
  // change place: the ten transforms go ahead of the ten parents.
  std::vector<json> many;
  for (int i = 0; i < 20; ++i) many.push_back(c(i % 2 == 0 ? "parent" : "transform"));
  const json long_list = {{"entities", {entity(1, many)}}};
  json long_given_up = long_list;
  EXPECT_EQ(snapshot_to_commands(std::move(long_given_up), builtin_components()), snapshot_to_commands(long_list, builtin_components()));

  // The id 7 has a zero upper half, so its generation is 0 and both overloads refuse it. Reading
  // error() is defined only because both calls fail.
  const json bad = {{"entities", {entity(1, {c("transform")}), json{{"id", 7}, {"components", json::array()}}}}};
  json given_up = bad;
  EXPECT_EQ(snapshot_to_commands(std::move(given_up), builtin_components()).error(), snapshot_to_commands(bad, builtin_components()).error());
}

// The grid fact the ordering reports is what a look at every spawned component would find: entities that
// spawn nothing (no numeric id, no component list) do not count, a "grid" that is no string type neither.
TEST(SnapshotToCommands, ReportsWhetherASpawnCarriesAGrid) {
  // The order cases hold no "grid" type, so the snapshots added below supply it: once in an entity
  // that spawns, and otherwise where it must not count, such as under a text id, in a member other
  // than "components", or as a key instead of a type.
  std::vector<json> snapshots;
  for (const OrderCase& order_case : order_cases()) snapshots.push_back(order_case.snapshot);
  snapshots.push_back({{"entities", {entity(1, {c("transform")}), entity(2, {c("grid"), c("bounds")})}}});
  snapshots.push_back({{"entities", {json{{"id", "x"}, {"components", {c("grid")}}}, entity(3, {c("shape")})}}});
  snapshots.push_back({{"entities", {json{{"id", id(4)}, {"grid", {c("grid")}}}, entity(5, {{{"type", 1}}})}}});
  snapshots.push_back({{"entities", {entity(6, {{{"grid", "grid"}}, c("line")})}}});
  snapshots.push_back(json::object());
  int with_grid = 0;
  for (json snapshot : snapshots) {
    // The text for the trace has to be taken before the snapshot is moved into the load below. The
    // loop variable is a copy for the same reason.
    SCOPED_TRACE(snapshot.dump());
    // The fact starts out true, so a load that only sets it on finding a grid and never clears it
    // would fail for the snapshots without one.
    SnapshotFacts facts{.spawns_grid = true, .component_types = {}};
    const auto commands = snapshot_to_commands(std::move(snapshot), builtin_components(), facts);
    ASSERT_TRUE(commands.has_value());
    bool carried = false;
    for (const SpawnView& view : view_of(*commands)) carried |= std::ranges::count(view.types, "grid") > 0;
    EXPECT_EQ(facts.spawns_grid, carried);
    with_grid += carried ? 1 : 0;
  }
  // Without this, the comparison above could hold for every snapshot simply because none of them
  // carried a grid.
  EXPECT_GE(with_grid, 1);
}

TEST(SnapshotToCommands, CopiesComponentsUnchanged) {
  // Nested objects, a fraction and an array of mixed types stand for data the ordering does not
  // interpret; the component has to come out equal in every member, not just in its type.
  const json shape = {{"type", "shape"}, {"kind", "ellipse"}, {"nested", {{"a", json::array({1, 2.5, "x"})}}}};
  const auto commands = snapshot_to_commands({{"entities", {entity(9, {shape})}}}, builtin_components());
  ASSERT_TRUE(commands.has_value()) << commands.error();
  ASSERT_EQ(commands->size(), 1u);
  const auto& spawn = std::get<core::WorldCommand::Spawn>((*commands)[0].kind);
  EXPECT_EQ(spawn.entity.to_bits(), id(9));
  ASSERT_EQ(spawn.components.size(), 1u);
  EXPECT_EQ(spawn.components[0], shape);
}

TEST(SnapshotToCommands, OneBadIdGivesNoCommandAndTheReadersMessage) {
  // Generation 0 is no entity: the reader refuses it, and nothing of the good entities comes back.
  const json snapshot = {{"entities", {entity(1, {c("transform")}), json{{"id", 7}, {"components", json::array()}},
                                       entity(2, {c("transform")})}}};
  const auto commands = snapshot_to_commands(snapshot, builtin_components());
  ASSERT_FALSE(commands.has_value());

  // The expected message comes from giving the command reader the same spawns directly. The good
  // entity stays in front, so the bad one holds the second place it has in load order, and the
  // third is not needed because the first refusal ends the read.
  json spawns = json::array({{{"type", "spawn"}, {"entity", id(1)}, {"components", json::array({c("transform")})}},
                             {{"type", "spawn"}, {"entity", 7}, {"components", json::array()}}});
  const auto reader = core::world_commands_from_json(spawns);
  ASSERT_FALSE(reader.has_value());
  EXPECT_EQ(commands.error(), "snapshot → commands: " + reader.error());
}

TEST(SnapshotToCommands, NegativeOrFractionalIdFails) {
  // Both ids are numbers, and that decides the outcome: an id that is no number, such as "7" in
  // the order cases, only makes its entity be skipped, while a number that names no entity fails
  // the whole load.
  for (const json& bad_id : {json(-1), json(1.5)}) {
    SCOPED_TRACE(bad_id.dump());
    const auto commands = snapshot_to_commands({{"entities", {json{{"id", bad_id}, {"components", json::array()}}}}}, builtin_components());
    ASSERT_FALSE(commands.has_value());
    EXPECT_TRUE(commands.error().starts_with("snapshot → commands: ")) << commands.error();
  }
}

TEST(EntityLoadRank, FromComponentTypes) {
  struct Case {
    const char* name;
    json entity;
    int rank;
  };
  // The highest rank among the components wins, so "line" with "parent" gives 2. Connector types
  // are not recognised by their prefix: "line.element.no-selection" ranks 0 although its
  // neighbours rank 1. Input without a component list, even a bare number, ranks 0 instead of
  // failing.
  const Case cases[] = {
      {"Plain", entity(1, {c("shape")}), 0},
      {"NoComponents", json{{"id", id(1)}}, 0},
      {"NotAnObject", json(3), 0},
      {"Line", entity(1, {c("line")}), 1},
      {"Geometry", entity(1, {c("line.element.geometry")}), 1},
      {"Polyline", entity(1, {c("line.element.polyline")}), 1},
      {"Binding", entity(1, {c("line.binding")}), 1},
      {"NoSelectionIsNoConnector", entity(1, {c("line.element.no-selection")}), 0},
      {"Parent", entity(1, {c("parent")}), 2},
      {"ParentWinsOverLine", entity(1, {c("line"), c("parent")}), 2},
  };
  for (const Case& rank_case : cases) {
    SCOPED_TRACE(rank_case.name);
    EXPECT_EQ(entity_load_rank(rank_case.entity, builtin_components()), rank_case.rank);
  }
}


// Reading the text entity by entity gives what the tree of the whole text gives: the same commands in the
// same order, the same grid fact, the same refusal.
void expect_text_as_tree(const std::string& text) {
  SnapshotFacts tree_facts;
  // The reference result is built in the text reader's own error type. Its flag is true when the
  // text could not be parsed and false when the parsed tree was refused, so the two stages can be
  // told apart below.
  std::expected<std::vector<core::WorldCommand>, SnapshotTextError> from_tree;
  if (auto parsed = core::json_decode::parse_nested_json(text); !parsed) {
    from_tree = std::unexpected(SnapshotTextError{true, parsed.error()});
  } else if (auto commands = snapshot_to_commands(std::move(*parsed), builtin_components(), tree_facts); !commands) {
    from_tree = std::unexpected(SnapshotTextError{false, commands.error()});
  } else {
    from_tree = std::move(*commands);
  }
  // Starts with the grid fact set, so the reader has to clear it when no grid is spawned.
  SnapshotFacts text_facts{.spawns_grid = true, .component_types = {}};
  const auto from_text = snapshot_text_to_commands(text, builtin_components(), text_facts);
  // If one side succeeded and the other failed, the dereferences below would be undefined, so the
  // helper returns here. An ASSERT leaves only this function, and the calling test goes on with
  // its next text. Messages show just the first 200 characters because some texts are very long.
  ASSERT_EQ(from_text.has_value(), from_tree.has_value()) << text.substr(0, 200);
  if (from_tree) {
    EXPECT_EQ(*from_text, *from_tree) << text.substr(0, 200);
    EXPECT_EQ(text_facts.spawns_grid, tree_facts.spawns_grid) << text.substr(0, 200);
  } else {
    EXPECT_EQ(from_text.error().parse, from_tree.error().parse) << text.substr(0, 200);
    EXPECT_EQ(from_text.error().message, from_tree.error().message) << text.substr(0, 200);
  }
}

TEST(SnapshotTextToCommands, GivesTheTreesCommandsForEveryOrderCase) {
  for (const OrderCase& order_case : order_cases()) {
    SCOPED_TRACE(order_case.name);
    expect_text_as_tree(order_case.snapshot.dump());
    // The indented dump puts line breaks and spaces between the tokens, so the same snapshot also
    // exercises the reader's handling of white space.
    expect_text_as_tree(order_case.snapshot.dump(2));
  }
  expect_text_as_tree(test::synthetic_snapshot(40).dump());
}

TEST(SnapshotTextToCommands, GivesTheTreesCommandsForWhatOnlyTheTextShows) {
  const std::string id1 = std::to_string(id(1));
  const std::string id2 = std::to_string(id(2));
  const std::string texts[] = {
      // a key written twice: the later value counts
      R"({"entities": [], "entities": [{"id": )" + id1 + R"(, "components": [{"type": "shape"}]}]})",
      R"({"entities": [{"id": )" + id1 + R"(, "id": )" + id2 + R"(, "components": [{"type": "shape"}]}]})",
      R"({"entities": [{"id": )" + id1 + R"(, "components": [{"type": "a"}], "components": [{"type": "parent"}]}]})",
      R"({"entities": [{"components": [{"type": "transform", "type": "parent"}], "id": )" + id1 + "}]}",
      // escaped keys and types, members around the entities, space everywhere
      R"({"\u0065ntities": [{"\u0069d": )" + id1 + R"(, "components": [{"type": "gri\u0064"}]}]})",
      "  {\n\"seq\" : 3 , \"entities\" :[ {\"x\":{\"y\":[1]}, \"components\" : [ ] , \"id\" : " + id1 +
          " } ] , \"tail\": null }  ",
      // what spawns nothing: entities that are no objects, ids that are no numbers, lists that are no arrays
      R"({"entities": [3, "x", null, [1], {"id": "1", "components": []}, {"id": )" + id1 + R"(, "components": 5}]})",
      R"({"entities": {"id": 1}})", R"([{"entities": []}])", "7", R"({"other": 1})",
      // a bad id: the reader's message for the first in load order
      R"({"entities": [{"id": 7, "components": [{"type": "parent"}]}, {"id": 1.5, "components": []}]})",
      // what the direct reader leaves to the general parser: a byte order mark, numbers out of range
      "\xEF\xBB\xBF{\"entities\": [{\"id\": " + id1 + ", \"components\": []}]}",
      R"({"entities": [{"id": )" + id1 + R"(, "components": [{"type": "shape", "big": 1e400}]}]})",
  };
  for (const auto& text : texts) expect_text_as_tree(text);
}

// The counts by type that size the storages: every typed component of a spawning entity once, in the
// order the types first appear in the text, whatever rank reorders; entities that spawn nothing and
// components without a text type are not counted.
TEST(SnapshotTextToCommands, CountsTheSpawnedComponentsByType) {
  // dump() writes object keys in sorted order, so "components" stands before "id" in each entity.
  // The reader meets the "frame" component before it learns that the id is no number, and still
  // must not count it.
  const json snapshot = {
      {"entities",
       {entity(1, {c("parent"), c("transform"), c("shape")}), entity(2, {c("line"), c("transform")}),
        entity(3, {c("transform"), c("shape"), c("shape"), {{"type", 4}}, {{"kind", "x"}}}),
        {{"id", "not a number"}, {"components", {c("frame")}}}, {{"id", id(5)}}, entity(6, {c("grid")})}}};
  SnapshotFacts facts;
  const auto commands = snapshot_text_to_commands(snapshot.dump(), builtin_components(), facts);
  ASSERT_TRUE(commands.has_value()) << commands.error().message;
  std::vector<std::pair<std::string, std::size_t>> counts;
  for (const auto& counted : facts.component_types) counts.emplace_back(counted.type, counted.count);
  // Transform appears once in each of entities 1, 2 and 3, and shape once in entity 1 and twice in
  // entity 3, so both give 3. "parent" comes first because it is written first, although its rank
  // loads it last.
  const std::vector<std::pair<std::string, std::size_t>> expected = {
      {"parent", 1}, {"transform", 3}, {"shape", 3}, {"line", 1}, {"grid", 1}};
  EXPECT_EQ(counts, expected);

  // Read again into the same facts, a board's counts replace the earlier ones.
  ASSERT_TRUE(snapshot_text_to_commands(json{{"entities", {entity(1, {c("shape")})}}}.dump(), builtin_components(), facts).has_value());
  // Only "shape" may be left, with a count of 1; adding to the earlier facts would give 4 and keep
  // the other types.
  ASSERT_EQ(facts.component_types.size(), 1u);
  EXPECT_EQ(facts.component_types[0].count, 1u);
}

TEST(SnapshotTextToCommands, FaultsAndDeepNestingKeepTheParsesMessages) {
  const std::string entity_text = R"({"id": )" + std::to_string(id(1)) + R"(, "components": [{"type": "shape"}]})";
  // The brackets alone open max_nesting arrays. Inside a component's member they sit within five
  // more containers (snapshot, entity list, entity, component list, component), so the total is
  // max_nesting + 5.
  const std::string deep = std::string(core::json_decode::max_nesting, '[') + std::string(core::json_decode::max_nesting, ']');
  // The first three texts hold a complete, valid entity before the fault, and it must not come
  // back as a command. Where the id is 1, its generation is 0 and it would be refused as well, yet
  // the error has to be marked as a parse error, so faults in the text take precedence over bad
  // ids.
  const std::string texts[] = {
      R"({"entities": [)" + entity_text + ",]}",
      R"({"entities": [)" + entity_text + "]",
      R"({"entities": [)" + entity_text + "]} x",
      R"({"entities": [{"id": 1 "components": []}]})",
      "",
      // past the limit inside a component, counting the snapshot's own containers
      R"({"entities": [{"id": 1, "components": [{"type": "shape", "deep": )" + deep + "}]}]}",
      R"({"entities": [{"id": 1, "components": [)" + deep + "]}]}",
  };
  for (const auto& text : texts) {
    expect_text_as_tree(text);
    SnapshotFacts facts;
    const auto commands = snapshot_text_to_commands(text, builtin_components(), facts);
    ASSERT_FALSE(commands.has_value()) << text.substr(0, 80);
    EXPECT_TRUE(commands.error().parse) << text.substr(0, 80);
  }
  SnapshotFacts facts;
  const auto too_deep = snapshot_text_to_commands(
      R"({"entities": [{"id": 1, "components": [{"type": "shape", "deep": )" + deep + "}]}]}", builtin_components(), facts);
  // The helper shows only that both routes report the same message. This last check fixes the
  // wording itself, which contains no line or column.
  ASSERT_FALSE(too_deep.has_value());
  EXPECT_EQ(too_deep.error().message, "recursion limit exceeded");
}

}  // namespace
}  // namespace quillmere::scene
