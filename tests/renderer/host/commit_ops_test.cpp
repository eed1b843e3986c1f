// The operations an action's forward commands yield: the same objects the CRDT codec writes for the
// operations of each command, one stamp per command, and none at all when one command yields none.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "quillmere/core/crdt/crdt_derive.hpp"
#include "quillmere/core/crdt/crdt_op.hpp"
#include "quillmere/renderer/host/commit_ops.hpp"

namespace {

using nlohmann::json;
using quillmere::core::CrdtOp;
using quillmere::core::Stamp;

// The high half is 7 and the low half 3, which makes 30064771075. An id cut to 32 bits anywhere on
// the way would come out as 3 and fail the comparison.
constexpr std::uint64_t entity = (std::uint64_t{7} << 32) | 3;

// The rich text of text boxes is synchronised whole, as its factory says.
const quillmere::core::WholeSyncedKeys whole = {"text.content"};

// The codec's objects for the operations of one command, as the world's codec derives them.
json codec_ops(const json& command, Stamp stamp) {
  const std::string type = command["type"];
  std::vector<CrdtOp> ops;
  // A removal names its type directly under "component_type" and carries no component object, so
  // it cannot go through the derivation used for the other kinds.
  if (type == "remove_component") {
    ops.push_back(CrdtOp::RemoveComponent{entity, command["component_type"], stamp});
  } else {
    const json& component = command["component"];
    const std::string component_type = component["type"];
    ops = quillmere::core::component_to_crdt_ops(entity, component,
                                                 quillmere::core::is_opaque_component(whole, component_type), stamp);
  }
  return quillmere::core::crdt_ops_to_json(std::move(ops));
}

// Serves set_component and add_component alike, as the two commands differ only in their "type".
json set(const char* kind, json component) {
  return json{{"type", kind}, {"entity", entity}, {"component", std::move(component)}};
}

// Each command stands twice in one action, so a stamp shared between commands, or one drawn per
// operation, would show up in the result.
TEST(DeriveActionOps, EachCommandGivesTheCodecsObjectsUnderItsOwnStamp) {
  struct Case {
    const char* name;
    json command;
  };
  const std::vector<Case> cases = {
      {"fields of a set", set("set_component", {{"type", "transform"}, {"position", {1.5, 2}}, {"rotation", 0.25},
                                                {"scale", {1, 1}}})},
      {"fields of an add", set("add_component", {{"type", "link"}, {"url", "https://a.example"}, {"nested", {{"a", {1, 2}}}}})},
      {"a component synchronised whole", set("set_component", {{"type", "text.content"}, {"spans", json::array({"x"})}})},
      {"a component with no member but its type", set("set_component", {{"type", "marker"}})},
      {"a removal", json{{"type", "remove_component"}, {"entity", entity}, {"component_type", "transform"}}},
  };
  for (const Case& c : cases) {
    std::uint64_t hlc = 100;
    // Increments before use: with hlc starting at 100 the two commands get 101 and 102.
    const quillmere::core::StampSource next = [&hlc] { return Stamp{++hlc, 9}; };
    json action{{"forward", json::array({c.command, c.command})}, {"inverse", json::array()}};
    quillmere::renderer::derive_action_ops(action, next, whole);
    json expected = codec_ops(c.command, Stamp{101, 9});
    // The action holds one flat array, with the second command's operations after those of the
    // first, not one array per command.
    for (json& op : codec_ops(c.command, Stamp{102, 9})) expected.push_back(std::move(op));
    EXPECT_EQ(action["ops"], expected) << c.name;
    EXPECT_EQ(hlc, 102u) << c.name << ": one stamp per command";
  }
}

TEST(DeriveActionOps, ACommandWithoutOperationsLeavesTheActionWithoutAnyButSpendsItsStamps) {
  struct Case {
    const char* name;
    json second;
    // The valid first command accounts for one stamp. A 2 means the second command also drew its
    // stamp before it turned out to yield nothing; a 1 means it was turned down before drawing
    // any.
    std::uint64_t stamps_spent;
  };
  const std::vector<Case> cases = {
      {"a component without a type", set("set_component", {{"position", {1, 2}}}), 2},
      {"a component that is no object", set("set_component", 5), 2},
      {"a removal without a type", json{{"type", "remove_component"}, {"entity", entity}}, 1},
      {"a command of another kind", json{{"type", "reparent"}, {"entity", entity}}, 1},
      {"a command without an entity", json{{"type", "set_component"}, {"component", {{"type", "transform"}}}}, 1},
  };
  for (const Case& c : cases) {
    std::uint64_t hlc = 0;
    const quillmere::core::StampSource next = [&hlc] { return Stamp{++hlc, 1}; };
    // The valid command comes first on purpose: its operations are already derived when the second
    // yields none, and "ops" must still be absent.
    json action{{"forward", json::array({set("set_component", {{"type", "transform"}, {"rotation", 1}}), c.second})}};
    quillmere::renderer::derive_action_ops(action, next, whole);
    EXPECT_FALSE(action.contains("ops")) << c.name;
    EXPECT_EQ(hlc, c.stamps_spent) << c.name;
  }
}

}  // namespace
