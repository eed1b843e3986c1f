/*
 * Checks how connector bindings turn from JSON into model values and back, and what is refused on
 * the way. Single ends go through read_binding_endpoint and write_binding_endpoint as plain
 * values, with endpoint_of building the expected ones. Whole bindings are stored as a LineBinding
 * component, so those tests share a fixture with a live connector and a despawned entity. Tests
 * that look at world.changes clear it first, so that what is left comes from the calls under test.
 * The factory comes last and is compared with the same codec functions.
 */
#include "quillmere/plugins/line_element/model/binding_codec.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/plugins/line_element/model/line_binding_factory.hpp"

namespace quillmere::plugins::line_element {
namespace {

using nlohmann::json;

// The id packs the generation in the high 32 bits and the index in the low 32: 4294967297 is 2^32
// + 1. Adding 1 therefore gives index 2 of the same generation.
constexpr std::uint64_t target_1v1 = 4294967297;  // generation 1, index 1

// For a fixed point, t carries the local x and local_y the y: FixedPoint with 12.5f and -3 is
// written as local [12.5, -3.0]. For a fixed side, t is the position along the side.
BindingEndpoint endpoint_of(BindingAnchor anchor, BindingSide side, float t, float local_y = 0) {
  BindingEndpoint endpoint;
  endpoint.anchor = anchor;
  endpoint.side = side;
  endpoint.t = t;
  endpoint.local_y = local_y;
  endpoint.target = core::Entity::from_parts(1, 1);
  return endpoint;
}

// autoCenter wins over a local point; otherwise a local of two numbers makes a fixed point, even
// under an unknown anchor name, and the rest falls back to a fixed side. The exception is
// fixedPoint without local, which becomes the point (0, 0). A missing or unusable side gives Top,
// and for a fixed side a missing or unusable t gives 0.5.
TEST(ReadBindingEndpoint, AnchorsSidesAndDefaults) {
  struct Case {
    const char* name;
    json endpoint;
    BindingEndpoint expected;
  };
  const Case cases[] = {
      {"fixed side as written",
       {{"target", target_1v1}, {"anchor", "fixedSide"}, {"t", 0.25}, {"side", "left"}},
       endpoint_of(BindingAnchor::FixedSide, BindingSide::Left, 0.25f)},
      {"target alone", {{"target", target_1v1}}, endpoint_of(BindingAnchor::FixedSide, BindingSide::Top, 0.5f)},
      {"fixedPoint without local", {{"target", target_1v1}, {"anchor", "fixedPoint"}},
       endpoint_of(BindingAnchor::FixedPoint, BindingSide::Top, 0, 0)},
      {"autoCenter ignores local and t",
       {{"target", target_1v1}, {"anchor", "autoCenter"}, {"local", {1, 2}}, {"t", 0.9}, {"side", "right"}},
       endpoint_of(BindingAnchor::AutoCenter, BindingSide::Right, 0.5f)},
      {"unknown anchor with local is a fixed point",
       {{"target", target_1v1}, {"anchor", "bogus"}, {"local", {1, 2}}},
       endpoint_of(BindingAnchor::FixedPoint, BindingSide::Top, 1, 2)},
      {"unknown anchor with a short local is a side",
       {{"target", target_1v1}, {"anchor", "bogus"}, {"local", {1}}},
       endpoint_of(BindingAnchor::FixedSide, BindingSide::Top, 0.5f)},
      {"local with a null x is no point", {{"target", target_1v1}, {"local", {nullptr, 4}}},
       endpoint_of(BindingAnchor::FixedSide, BindingSide::Top, 0.5f)},
      {"names are exact", {{"target", target_1v1}, {"anchor", "AutoCenter"}, {"side", "Left"}, {"t", "0.2"}},
       endpoint_of(BindingAnchor::FixedSide, BindingSide::Top, 0.5f)},
      {"bottom side", {{"target", target_1v1}, {"side", "bottom"}, {"t", 1}},
       endpoint_of(BindingAnchor::FixedSide, BindingSide::Bottom, 1)},
  };
  for (const Case& c : cases) {
    const auto endpoint = read_binding_endpoint(c.endpoint);
    ASSERT_TRUE(endpoint) << c.name << ": " << endpoint.error();
    EXPECT_EQ(*endpoint, c.expected) << c.name;
    EXPECT_FALSE(endpoint->target_snapshot) << c.name;
  }
}

// The two errors differ in stage: a value that is not a non-negative JSON integer counts as
// missing, while an integer that decodes to no entity is invalid. 5 has a high half of 0, hence
// generation 0; 4294967297.0 equals a good id but is held as a float.
TEST(ReadBindingEndpoint, TargetMustBeAnEntityIdInIntegerForm) {
  struct Case {
    const char* name;
    json endpoint;
    const char* error;
  };
  const Case cases[] = {
      {"below 2^32 has generation 0", {{"target", 5}}, "Invalid target"},
      {"negative", {{"target", -1}}, "Missing target"},
      {"fractional form", json::parse(R"({"target": 4294967297.0})"), "Missing target"},
      {"string", {{"target", "4294967297"}}, "Missing target"},
      {"absent", {{"anchor", "fixedSide"}}, "Missing target"},
      {"not an object", nullptr, "Missing target"},
  };
  for (const Case& c : cases) {
    const auto endpoint = read_binding_endpoint(c.endpoint);
    ASSERT_FALSE(endpoint) << c.name;
    EXPECT_EQ(endpoint.error(), c.error) << c.name;
  }
  // 2^64 - 1 has both halves at 0xFFFFFFFF, so the reader must keep the full unsigned range; a
  // signed 64-bit integer or a double could not carry it exactly.
  const auto largest = read_binding_endpoint({{"target", std::numeric_limits<std::uint64_t>::max()}});
  ASSERT_TRUE(largest);
  EXPECT_EQ(largest->target, core::Entity::from_parts(0xFFFFFFFF, 0xFFFFFFFF));
}

TEST(WriteBindingEndpoint, FormsByAnchor) {
  EXPECT_EQ(write_binding_endpoint(endpoint_of(BindingAnchor::AutoCenter, BindingSide::Right, 0.3f)),
            json({{"anchor", "autoCenter"}, {"side", "right"}, {"target", target_1v1}}));
  // JSON fractions are held as double, and 0.1f widened is about 0.1000000015, so the expected
  // value is widened the same way; a plain 0.1 would not compare equal.
  EXPECT_EQ(write_binding_endpoint(endpoint_of(BindingAnchor::FixedSide, BindingSide::Bottom, 0.1f)),
            json({{"anchor", "fixedSide"}, {"side", "bottom"}, {"t", static_cast<double>(0.1f)}, {"target", target_1v1}}));
  // A fixed point goes out under the name fixedSide with t 0.5, and the local pair is what marks
  // it as a point when read. Comparing the dumped text also pins the number form, -3.0 rather than
  // -3.
  EXPECT_EQ(write_binding_endpoint(endpoint_of(BindingAnchor::FixedPoint, BindingSide::Left, 12.5f, -3)).dump(),
            R"({"anchor":"fixedSide","local":[12.5,-3.0],"side":"left","t":0.5,"target":4294967297})");
}

// The ends pass through text, so number formatting and parsing are covered too. The autoCenter
// case uses t 0.5 because t is not written for it and comes back as that default; another value
// would fail the comparison.
TEST(BindingEndpointRoundTrip, KeepsAnchorSideAndPoint) {
  const BindingEndpoint cases[] = {
      endpoint_of(BindingAnchor::FixedPoint, BindingSide::Left, 12.5f, -3),
      endpoint_of(BindingAnchor::FixedSide, BindingSide::Bottom, 0.1f),
      endpoint_of(BindingAnchor::AutoCenter, BindingSide::Right, 0.5f),
  };
  for (const BindingEndpoint& original : cases) {
    const auto read_back = read_binding_endpoint(json::parse(write_binding_endpoint(original).dump()));
    ASSERT_TRUE(read_back);
    EXPECT_EQ(*read_back, original);
  }
  // A fixed point whose x is not finite is written with a null there, which reads back as a side end.
  const BindingEndpoint infinite =
      endpoint_of(BindingAnchor::FixedPoint, BindingSide::Top, std::numeric_limits<float>::infinity(), 7);
  const json written = write_binding_endpoint(infinite);
  EXPECT_EQ(written["local"], json::array({nullptr, 7.0}));
  // A local with a null in it is dropped whole, so the 7 is lost along with the x.
  EXPECT_EQ(read_binding_endpoint(written), endpoint_of(BindingAnchor::FixedSide, BindingSide::Top, 0.5f));
}

// connector starts alive without a LineBinding; gone is the handle of a despawned entity. Both
// initialisers spawn from world, so world must stay declared before them.
class LineBindingCodec : public ::testing::Test {
 protected:
  core::WorldContext world;
  core::Entity connector = world.spawn();
  core::Entity gone = [this] {
    const core::Entity entity = world.spawn();
    (void)world.despawn(entity);
    return entity;
  }();
};

TEST_F(LineBindingCodec, ReadsBothEndsAndWritesThemBack) {
  const json binding = {{"type", "line.binding"},
                        {"start", {{"target", target_1v1}, {"anchor", "autoCenter"}, {"side", "left"}}},
                        {"end", {{"target", target_1v1 + 1}, {"t", 0.75}, {"side", "top"}}}};
  ASSERT_TRUE(read_line_binding(world, connector, binding));
  const auto stored = world.get<LineBinding>(connector);
  ASSERT_TRUE(stored && stored->start && stored->end);
  EXPECT_EQ(stored->start->anchor, BindingAnchor::AutoCenter);
  EXPECT_EQ(stored->end->target, core::Entity::from_parts(2, 1));
  // The end came in without an anchor and goes out with fixedSide spelled out: the written form is
  // normalised, not a copy of the input.
  EXPECT_EQ(write_line_binding(world, connector),
            json({{"type", "line.binding"},
                  {"start", {{"anchor", "autoCenter"}, {"side", "left"}, {"target", target_1v1}}},
                  {"end", {{"anchor", "fixedSide"}, {"side", "top"}, {"t", 0.75}, {"target", target_1v1 + 1}}}}));
}

// A component with two unbound ends and no component at all are different states: the first is
// written as an object with just its type, the second gives nullopt.
TEST_F(LineBindingCodec, UnboundEndsAndAbsentBinding) {
  EXPECT_EQ(write_line_binding(world, connector), std::nullopt) << "no LineBinding";
  ASSERT_TRUE(read_line_binding(world, connector, {{"type", "line.binding"}}));
  EXPECT_EQ(*world.get<LineBinding>(connector), LineBinding{});
  EXPECT_EQ(write_line_binding(world, connector), json({{"type", "line.binding"}}));
}

// Nothing may be stored until both ends have been read. In the second case the good start equals
// the one already stored, so a partial write would show up in world.changes rather than in the
// comparison with before.
TEST_F(LineBindingCodec, FailedReadChangesNothing) {
  ASSERT_TRUE(read_line_binding(world, connector, {{"start", {{"target", target_1v1}}}}));
  const LineBinding before = *world.get<LineBinding>(connector);
  world.changes.clear();
  struct Case {
    const char* name;
    json binding;
    const char* error;
  };
  const Case cases[] = {
      {"null start", {{"type", "line.binding"}, {"start", nullptr}}, "Missing target"},
      {"bad end after a good start", {{"start", {{"target", target_1v1}}}, {"end", {{"target", 3}}}}, "Invalid target"},
  };
  for (const Case& c : cases) {
    const auto result = read_line_binding(world, connector, c.binding);
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error(), c.error) << c.name;
    EXPECT_EQ(*world.get<LineBinding>(connector), before) << c.name;
  }
  EXPECT_TRUE(world.changes.is_clean());
}

// The JSON is well formed, so the failure comes from inserting into a despawned entity, and the
// message keeps the world's own error text after the prefix.
TEST_F(LineBindingCodec, GoneEntityReportsTheStoreError) {
  const auto result = read_line_binding(world, gone, {{"type", "line.binding"}});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Failed to insert line binding: " +
                                to_string(core::WorldError::entity_not_found(gone)));
}

TEST_F(LineBindingCodec, RemoveIsRecordedOnlyWhenThereIsOne) {
  world.changes.clear();
  EXPECT_TRUE(remove_line_binding(world, connector));
  EXPECT_TRUE(remove_line_binding(world, gone));
  EXPECT_TRUE(world.changes.is_clean());
  ASSERT_TRUE(read_line_binding(world, connector, json::object()));
  // Drops the change left by the insert, so that the entry found below can come from the removal
  // alone.
  world.changes.clear();
  EXPECT_TRUE(remove_line_binding(world, connector));
  EXPECT_FALSE(world.get<LineBinding>(connector));
  EXPECT_TRUE(world.changes.changed_entities_of<LineBinding>().contains(connector));
}

TEST_F(LineBindingCodec, FactoryReplaceKeepsTheBindingWhenTheNewOneIsMalformed) {
  const LineBindingFactory factory;
  EXPECT_EQ(factory.name(), "line.binding");
  ASSERT_EQ(factory.entity_ref_fields().size(), 2u);
  EXPECT_EQ(factory.entity_ref_fields()[0], "start.target");
  EXPECT_EQ(factory.entity_ref_fields()[1], "end.target");

  ASSERT_TRUE(factory.create(world, connector, {{"end", {{"target", target_1v1}, {"side", "right"}}}}));
  const LineBinding before = *world.get<LineBinding>(connector);
  // 7 has generation 0, so reading fails before the stored binding is touched, and the codec's
  // message arrives wrapped in a parse error.
  const auto refused = factory.replace(world, connector, {{"end", {{"target", 7}}}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), core::ComponentError::parse_error("Invalid target"));
  EXPECT_EQ(*world.get<LineBinding>(connector), before);

  ASSERT_TRUE(factory.replace(world, connector, {{"start", {{"target", target_1v1}}}}));
  const LineBinding replaced = *world.get<LineBinding>(connector);
  // Replace swaps the whole component: the earlier end is not merged in, so a binding with just a
  // start loses it.
  EXPECT_TRUE(replaced.start);
  EXPECT_FALSE(replaced.end);
  EXPECT_EQ(factory.serialize(world, connector), write_line_binding(world, connector));
  EXPECT_EQ(factory.snapshot(world, connector), write_line_binding(world, connector));

  ASSERT_TRUE(factory.remove(world, connector));
  EXPECT_FALSE(world.get<LineBinding>(connector));
  EXPECT_EQ(factory.serialize(world, connector), std::nullopt);
}

}  // namespace
}  // namespace quillmere::plugins::line_element
