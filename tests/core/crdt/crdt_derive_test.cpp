/*
 * Checks how components become CRDT operations without any world: JSON literals go in, and the
 * resulting list is mostly compared exactly, including order and stamps. One route writes a single
 * component under a stamp the caller supplies; the other compares two component maps and draws
 * stamps from a source as it finds changes. Both depend on which keys are synchronised whole,
 * given here as a fixed set and, in one test, read from a registry. The strict JSON comparison and
 * the joining of operation lists are tested on their own.
 */
#include "quillmere/core/crdt/crdt_derive.hpp"

#include <memory>

#include <gtest/gtest.h>

#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/plugins/text/model/text_content_factory.hpp"

namespace quillmere::core {
namespace {

using nlohmann::json;

// Equals 2^32 + 1, so both 32-bit halves hold 1. The functions under test receive only this number
// and no world, so no such entity has to exist.
constexpr std::uint64_t entity = 4294967297;

// The keys that this program's factories and those of the kinds still to come synchronise whole.
const WholeSyncedKeys whole = {"text-element.content", "text.content",          "line.label",
                               "shape-element.geometry", "line.element.geometry", "line.element.polyline",
                               "highlighter.element.geometry", "pen.element.geometry", "freedraw.stroke",
                               "pen_stroke",           "svg.icon",              "line.binding"};

// The counter lives in the object, not in the source, so a test can read afterwards how far it has
// moved. The first stamp has hlc 100, the second 101.
struct CountingStamps {
  std::uint64_t next = 100;
  StampSource source() {
    // Captures this, so the CountingStamps object must outlive every source taken from it.
    return [this] { return Stamp{.hlc = next++, .actor = 1}; };
  }
};

// Keys each component by its own "type", which must be a string, or the JSON access throws. If two
// texts share a type, emplace keeps the first.
ComponentMap components(std::initializer_list<const char*> texts) {
  ComponentMap map;
  for (const char* text : texts) {
    json value = json::parse(text);
    // The key is copied out as a string before emplace moves the value into the map, so reading
    // and moving the same object in one call is sound.
    map.emplace(value.at("type").get<std::string>(), std::move(value));
  }
  return map;
}

// With no member besides "type" there is no field to write, so the component goes out whole even
// though the opaque flag is false. Without that, a marker such as "locked" would yield no
// operation at all.
TEST(ComponentToCrdtOps, OnlyTypeGivesOneOpaqueWrite) {
  const Stamp stamp{7, 1};
  const auto ops = component_to_crdt_ops(entity, json::parse(R"({"type":"locked"})"), false, stamp);
  ASSERT_EQ(ops.size(), 1U);
  EXPECT_EQ(ops[0], CrdtOp(CrdtOp::SetOpaque{entity, "locked", json::parse(R"({"type":"locked"})"), stamp}));
}

// The three writes share one stamp because the caller passes a stamp, not a source. "type" travels
// as the component name and gets no write of its own.
TEST(ComponentToCrdtOps, FieldsInKeyOrderWithTheCallersStamp) {
  const Stamp stamp{7, 1};
  const auto ops = component_to_crdt_ops(
      entity, json::parse(R"({"type":"transform","position":[1,2],"rotation":0,"scale":[1,1]})"), false, stamp);
  const std::vector<CrdtOp> expected = {
      CrdtOp::SetField{entity, "transform", "position", json::parse("[1,2]"), stamp},
      CrdtOp::SetField{entity, "transform", "rotation", 0, stamp},
      CrdtOp::SetField{entity, "transform", "scale", json::parse("[1,1]"), stamp},
  };
  EXPECT_EQ(ops, expected);
}

TEST(ComponentToCrdtOps, OpaqueTypesAreWrittenWhole) {
  for (const char* key : {"text-element.content", "text.content", "line.label", "shape-element.geometry",
                          "line.element.geometry", "line.element.polyline", "highlighter.element.geometry",
                          "pen.element.geometry", "freedraw.stroke", "pen_stroke", "svg.icon", "line.binding"}) {
    SCOPED_TRACE(key);
    EXPECT_TRUE(is_opaque_component(whole, key));
    const json component = {{"type", key}, {"a", 1}, {"b", json::array({1, 2, 3})}};
    // Were the key not opaque, the same component would give two field writes, "a" and "b".
    const auto ops = component_to_crdt_ops(entity, component, is_opaque_component(whole, key), Stamp{1, 2});
    ASSERT_EQ(ops.size(), 1U);
    EXPECT_EQ(std::get<CrdtOp::SetOpaque>(ops[0].kind).value, component);
  }
  // Keys match exactly: a capital letter, a trailing space or a bare prefix such as "line" is
  // enough to miss.
  for (const char* key : {"transform", "shape", "Text.content", "text.content ", "line"}) {
    EXPECT_FALSE(is_opaque_component(whole, key)) << key;
  }
}

// Whole synchronisation is each factory's answer: the core's rich-text factory says so, the transform's
// does not, and a registry without the text factory knows no such key.
TEST(WholeSyncedKeys, AreTheKeysWhoseFactoriesSyncWhole) {
  ComponentRegistry registry = ComponentRegistry::with_core_factories();
  EXPECT_FALSE(WholeSyncedKeys::of(registry).contains("text.content"));
  registry.register_factory(std::make_unique<quillmere::plugins::text::TextBoxContentFactory>());
  const WholeSyncedKeys keys = WholeSyncedKeys::of(registry);
  EXPECT_TRUE(keys.contains("text.content"));
  EXPECT_FALSE(keys.contains("transform"));
  EXPECT_FALSE(keys.contains("text.conten"));
}

// Without a string "type" there is no name to write under, so the result is empty whether or not
// the opaque flag is set.
TEST(ComponentToCrdtOps, NoStringTypeGivesNothing) {
  for (const char* text : {R"({"type":5,"a":1})", R"({"a":1})", "[1]", "null"}) {
    EXPECT_TRUE(component_to_crdt_ops(entity, json::parse(text), false, {}).empty()) << text;
    EXPECT_TRUE(component_to_crdt_ops(entity, json::parse(text), true, {}).empty()) << text;
  }
}

TEST(DiffComponentOps, ChangedAddedAndVanishedFieldsEachWithTheirOwnStamp) {
  CountingStamps stamps;
  // Fields of the new value come first in key order, then the vanished ones as null: "fill"
  // changed (100), "h" added (101), "w" gone (102).
  const auto ops = diff_component_ops(entity, components({R"({"type":"shape","fill":"#fff","w":10})"}),
                                      components({R"({"type":"shape","fill":"#000","h":5})"}), stamps.source(), whole);
  const std::vector<CrdtOp> expected = {
      CrdtOp::SetField{entity, "shape", "fill", "#000", {100, 1}},
      CrdtOp::SetField{entity, "shape", "h", 5, {101, 1}},
      CrdtOp::SetField{entity, "shape", "w", nullptr, {102, 1}},
  };
  EXPECT_EQ(ops, expected);
}

TEST(DiffComponentOps, IntegerToFloatIsAChangeButTypeIsNeverAField) {
  CountingStamps stamps;
  const auto ops = diff_component_ops(entity, components({R"({"type":"shape","w":1})"}),
                                      components({R"({"type":"shape","w":1.0})"}), stamps.source(), whole);
  ASSERT_EQ(ops.size(), 1U);
  // The library's own equality treats 1 and 1.0 as equal, so the test asks for the number's kind
  // instead of comparing values.
  EXPECT_TRUE(std::get<CrdtOp::SetField>(ops[0].kind).value.is_number_float());

  // The map key names the component; a changed "type" member alone gives no field write.
  ComponentMap before = {{"shape", json::parse(R"({"type":"shape","w":1})")}};
  ComponentMap after = {{"shape", json::parse(R"({"type":"other","w":1})")}};
  EXPECT_TRUE(diff_component_ops(entity, before, after, stamps.source(), whole).empty());
}

// The old value 3 has no fields, so nothing can have vanished and both new fields count as added.
TEST(DiffComponentOps, NonObjectOldGivesEveryNewFieldAndNoNulls) {
  CountingStamps stamps;
  ComponentMap before = {{"shape", json(3)}};
  ComponentMap after = components({R"({"type":"shape","a":1,"b":2})"});
  const auto ops = diff_component_ops(entity, before, after, stamps.source(), whole);
  const std::vector<CrdtOp> expected = {
      CrdtOp::SetField{entity, "shape", "a", 1, {100, 1}},
      CrdtOp::SetField{entity, "shape", "b", 2, {101, 1}},
  };
  EXPECT_EQ(ops, expected);
}

TEST(DiffComponentOps, AddedRemovedOpaqueAndNonObjectComponents) {
  CountingStamps stamps;
  ComponentMap before = components({R"({"type":"locked"})", R"({"type":"text.content","t":"a"})"});
  before.emplace("weird", json::parse(R"({"type":"weird","x":1})"));
  ComponentMap after = components({R"({"type":"transform","position":[0,0],"rotation":0})",
                                   R"({"type":"text.content","t":"b"})"});
  // "weird" turns from an object into a plain string, which has no fields to compare, so it is
  // written whole.
  after.emplace("weird", json("flat"));
  const auto ops = diff_component_ops(entity, before, after, stamps.source(), whole);
  const std::vector<CrdtOp> expected = {
      CrdtOp::RemoveComponent{entity, "locked", {100, 1}},
      CrdtOp::SetOpaque{entity, "text.content", json::parse(R"({"type":"text.content","t":"b"})"), {101, 1}},
      // One stamp for every write of an added component.
      CrdtOp::SetField{entity, "transform", "position", json::parse("[0,0]"), {102, 1}},
      CrdtOp::SetField{entity, "transform", "rotation", 0, {102, 1}},
      CrdtOp::SetOpaque{entity, "weird", "flat", {103, 1}},
  };
  EXPECT_EQ(ops, expected);
}

TEST(DiffComponentOps, IdenticalMapsGiveNothing) {
  CountingStamps stamps;
  const auto map = components({R"({"type":"shape","w":1,"n":{"a":[1,2.5]}})", R"({"type":"locked"})"});
  EXPECT_TRUE(diff_component_ops(entity, map, map, stamps.source(), whole).empty());
  // The counter still at 100 shows that a stamp is drawn only when there is something to write.
  EXPECT_EQ(stamps.next, 100U);
}

TEST(JsonValueEq, ComparesByKindAndNumberClass) {
  struct Case {
    const char* left;
    const char* right;
    bool equal;
  };
  // Numbers are equal only within one class: 1 and 1.0 differ, while 1e2 and 100.0 both parse as
  // floats and match.
  const Case cases[] = {
      {"null", "null", true},       {"true", "true", true},          {"true", "false", false},
      {"1", "1", true},             {"1", "1.0", false},             {"-1", "-1", true},
      {"0.5", "0.5", true},         {"1e2", "100.0", true},          {"\"a\"", "\"a\"", true},
      {"\"a\"", "\"b\"", false},    {"[1,2]", "[1,2]", true},        {"[1,2]", "[2,1]", false},
      {"[1]", "[1,1]", false},      {R"({"a":1})", R"({"a":1})", true}, {R"({"a":1})", R"({"b":1})", false},
      {R"({"a":1})", R"({"a":1,"b":2})", false}, {"null", "0", false}, {"[]", "{}", false},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(json_value_eq(json::parse(row.left), json::parse(row.right)), row.equal) << row.left << " " << row.right;
    EXPECT_EQ(json_value_ne(json::parse(row.left), json::parse(row.right)), !row.equal);
  }
  // A built positive integer is of the same class as a parsed one.
  EXPECT_TRUE(json_value_eq(json(5), json::parse("5")));
  EXPECT_FALSE(json_value_eq(nullptr, json(5)));
}

// The target starts with one operation, so a size of 3 shows appending, and entity 3 in last place
// shows the order is kept.
TEST(AppendCrdtOps, MovesInOrder) {
  std::vector<CrdtOp> target = {CrdtOp::Create{1, {}}};
  std::vector<CrdtOp> source = {CrdtOp::Delete{2, {}}, CrdtOp::Delete{3, {}}};
  append_crdt_ops(target, std::move(source));
  ASSERT_EQ(target.size(), 3U);
  EXPECT_EQ(target[2].entity(), 3U);
  EXPECT_TRUE(source.empty());
}

}  // namespace
}  // namespace quillmere::core
