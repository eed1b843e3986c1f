#include "quillmere/core/crdt/derived_ops.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;
using quillmere::core::Stamp;
using quillmere::core::StampSource;
namespace core = quillmere::core;

StampSource counting(std::uint64_t& hlc) {
  return [&hlc] { return Stamp{++hlc, 77}; };
}

// What the registry's factories would say: rich text is synchronised whole.
const core::WholeSyncedKeys whole = {"text.content"};

json set(json component) { return json{{"type", "set_component"}, {"entity", 9}, {"component", std::move(component)}}; }

// Stamps taken for a forward list, kept compact and written out again, are the operations the list stands
// for: one per member of a component set by fields, the whole of one set whole or with nothing but its type,
// a removal; the operations of one command share its stamp.
TEST(DerivedOps, CompactStampsWriteOutTheOperationsOfTheCommands) {
  struct Case {
    const char* name;
    json forward;
    std::vector<json> expected;  // stamps are 1, 2, ... per command
  };
  const Case cases[] = {
      {"fields in key order", json::array({set({{"type", "transform"}, {"rotation", 0.5}, {"position", {1, 2}}})}),
       {{{"component", "transform"}, {"entity", 9}, {"field", "position"}, {"op", "set_field"},
         {"stamp", {{"actor", 77}, {"hlc", 1}}}, {"value", {1, 2}}},
        {{"component", "transform"}, {"entity", 9}, {"field", "rotation"}, {"op", "set_field"},
         {"stamp", {{"actor", 77}, {"hlc", 1}}}, {"value", 0.5}}}},
      {"only a type goes whole", json::array({set({{"type", "locked"}})}),
       {{{"component", "locked"}, {"entity", 9}, {"op", "set_opaque"}, {"stamp", {{"actor", 77}, {"hlc", 1}}},
         {"value", {{"type", "locked"}}}}}},
      {"a component synchronised whole", json::array({set({{"type", "text.content"}, {"t", "a"}})}),
       {{{"component", "text.content"}, {"entity", 9}, {"op", "set_opaque"}, {"stamp", {{"actor", 77}, {"hlc", 1}}},
         {"value", {{"type", "text.content"}, {"t", "a"}}}}}},
      {"a removal, then a set with the next stamp",
       json::array({json{{"type", "remove_component"}, {"entity", 9}, {"component_type", "note"}},
                    set({{"type", "note"}, {"text", "x"}})}),
       {{{"component", "note"}, {"entity", 9}, {"op", "remove_component"}, {"stamp", {{"actor", 77}, {"hlc", 1}}}},
        {{"component", "note"}, {"entity", 9}, {"field", "text"}, {"op", "set_field"},
         {"stamp", {{"actor", 77}, {"hlc", 2}}}, {"value", "x"}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::uint64_t hlc = 0;
    const auto stamps = core::derive_command_stamps(c.forward, counting(hlc));
    ASSERT_TRUE(stamps);
    EXPECT_EQ(json(core::derived_ops_json(c.forward, *stamps, whole)), json(c.expected));

    const json action{{"forward", c.forward}, {core::derived_stamps_key, core::derived_stamps_json(*stamps)}};
    EXPECT_EQ(core::action_ops(action, whole), json(c.expected));
    const auto expanded = core::expand_derived_ops(json::array({action, json{{"forward", json::array()}}}), whole);
    ASSERT_TRUE(expanded);
    EXPECT_EQ((*expanded)[0], (json{{"forward", c.forward}, {"ops", c.expected}}));
    EXPECT_EQ((*expanded)[1], (json{{"forward", json::array()}})) << "others are left as they are";
  }
}

// A command that yields nothing leaves the list without stamps, but what was taken up to it stays spent: a
// set spends its stamp before its component's type is looked at, a removal only once it names a type.
TEST(DerivedOps, ACommandWithoutOperationsStopsTheStampsWhereItStands) {
  struct Case {
    const char* name;
    json forward;
    std::uint64_t spent;
  };
  const Case cases[] = {
      {"a component without a type", json::array({set({{"type", "note"}, {"text", "x"}}), set({{"text", "y"}})}), 2},
      {"a removal without a type", json::array({set({{"type", "note"}}), json{{"type", "remove_component"}, {"entity", 9}}}), 1},
      {"an entity that is not a number", json::array({json{{"type", "set_component"}, {"entity", "9"}, {"component", {{"type", "note"}}}}}), 0},
      {"an unknown command", json::array({json{{"type", "spin"}, {"entity", 9}}}), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::uint64_t hlc = 0;
    EXPECT_FALSE(core::derive_command_stamps(c.forward, counting(hlc)));
    EXPECT_EQ(hlc, c.spent);
  }
}

TEST(DerivedOps, StampsThatDoNotFitTheCommandsStandForNothing) {
  const json forward = json::array({set({{"type", "note"}, {"text", "x"}})});
  const json cases[] = {json::array({1}), json::array({1, 2, 3, 4}), json::array({"1", 2}), json::object()};
  for (const json& stamps : cases) {
    SCOPED_TRACE(stamps.dump());
    EXPECT_FALSE(core::action_ops(json{{"forward", forward}, {core::derived_stamps_key, stamps}}, whole));
  }
  EXPECT_FALSE(core::expand_derived_ops(json::array({json{{"forward", forward}, {"ops", json::array()}}}), whole))
      << "nothing to write out";
}

}  // namespace
