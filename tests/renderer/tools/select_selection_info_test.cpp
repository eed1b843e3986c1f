/*
 * Checks the JSON that SelectTool::selection_info puts into its "selection" event: the overall
 * bounds, the reason it was given, and one entry per listed entity. A test builds a small world in
 * a ToolFixture, passes a list of entities with a reason, and unwraps the event through payload_of
 * before comparing. The list is an argument, so nothing here sets the selection in the interaction
 * state. Whole payloads are compared as dumped text where key order and number format matter, and
 * field by field where rounding does.
 */
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "quillmere/core/components/entity_link.hpp"
#include "quillmere/core/components/json_values.hpp"
#include "quillmere/core/components/locked.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/renderer/tools/select_tool.hpp"
#include "renderer/tools/tool_fixture.hpp"

namespace quillmere::renderer {
namespace {

using core::Entity;
using json = nlohmann::json;
using test::ToolFixture;

// Oriented bounds, but no world box: the one it answers is not finite.
class NoWorldBoxBehavior final : public core::ElementBehavior {
 public:
  core::Rect world_bounds(const core::Transform&, const core::BoundingBox&) const override {
    // NaN makes ordering comparisons false, so a union cannot take this box in by plain min and
    // max; the caller has to notice that it is not finite.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    return core::Rect{nan, nan, nan, nan};
  }
};

// Tags every element it owns "shape" and, for linked ones, "link" too.
class TaggingPlugin final : public core::ElementPlugin {
 public:
  std::string_view kind() const override { return "tagging"; }
  std::vector<std::string> type_tags(const core::WorldContext& world, Entity entity) const override {
    // "shape" comes twice and after "link", so the expected ["link", "shape"] shows that the tags
    // are sorted and repeats dropped.
    if (world.get<core::EntityLink>(entity)) return {"shape", "link", "shape"};
    return {"shape"};
  }
};

json payload_of(const core::UiEvent& event) {
  // A missing payload turns into JSON null, so the comparison in the test fails without an empty
  // optional being read.
  EXPECT_EQ(event.name, "selection");
  return event.payload.value_or(json());
}

TEST(SelectionInfo, EmptyList) {
  ToolFixture f;
  const auto event = SelectTool::selection_info(f.context(), {}, "toolbar_hide");
  // An empty list still yields all three keys: the bounds are null, the selection is an empty
  // array.
  EXPECT_EQ(payload_of(event).dump(), R"({"overall_bounds":null,"reason":"toolbar_hide","selection":[]})");
}

TEST(SelectionInfo, GroupUnitesItsMembersWithoutACommonRotation) {
  ToolFixture f;
  const Entity a = f.typed_box("shape", 0, 0, 10, 10, 0.25f);
  // The rotations differ by 0.0003, too much to count as common, so the group is expected to
  // report rotation 0.0.
  const Entity b = f.typed_box("link", 20, 0, 10, 10, 0.2503f);
  (void)f.world.insert_component(b, core::EntityLink{"https://example.org/a", std::nullopt, false});
  const Entity bare = f.typed_box("bare", 100, 100, 10, 10);  // no behaviour: listed, no bounds
  const Entity group = f.group_of({a, b, bare});
  (void)f.world.insert_component(group, core::Locked{});
  // The second member is shown moved by its override.
  f.interaction.set_transform_override(b, core::Transform{{20, 40}, {1, 1}, 0.2503f, 0});

  const std::vector<Entity> list{group};
  // The last two arguments are null here, and the expected capabilities are an empty array; the
  // test with TaggingPlugin uses the fixture's own context and gets tags.
  core::ToolCallContext context{f.world, f.input, f.behaviors, f.interaction, nullptr, nullptr};
  const json payload = payload_of(SelectTool::selection_info(context, list, "toolbar_show"));
  const auto id = [&](Entity e) { return std::to_string(f.world.wire_id(e)); };
  // The group's bounds unite the members' unrotated rectangles: the first covers 0 to 10 on both
  // axes, the second as shown covers x 20 to 30 and y 40 to 50, which gives max (30, 50). The bare
  // member would push that to 110 but adds nothing. The ids are filled in below, since they are
  // known only at run time.
  const json expected = json::parse(R"({
    "overall_bounds": null, "reason": "toolbar_show",
    "selection": [{
      "bounds": {"max": {"x": 30.0, "y": 50.0}, "min": {"x": 0.0, "y": 0.0}},
      "capabilities": [], "entity_type": null, "id": 0, "id_str": "",
      "group_members": [
        {"entity_type": "shape", "id": 0, "id_str": "", "link_url": null},
        {"entity_type": "link", "id": 0, "id_str": "", "link_url": "https://example.org/a"},
        {"entity_type": "bare", "id": 0, "id_str": "", "link_url": null}],
      "locked": true, "rotation": 0.0}]})");
  json want = expected;
  want["selection"][0]["id"] = f.world.wire_id(group);
  want["selection"][0]["id_str"] = id(group);
  const Entity members[] = {a, b, bare};
  for (std::size_t i = 0; i < 3; ++i) {
    want["selection"][0]["group_members"][i]["id"] = f.world.wire_id(members[i]);
    want["selection"][0]["group_members"][i]["id_str"] = id(members[i]);
  }
  // The members' world boxes: each 10 x 10 box turned about its centre, the second where it is shown.
  const json& overall = payload["overall_bounds"];
  // Stops the test before a null is indexed as an object.
  ASSERT_TRUE(overall.is_object()) << payload.dump();
  EXPECT_LT(overall["min"]["x"].get<double>(), 0.0);
  EXPECT_GT(overall["max"]["y"].get<double>(), 50.0);
  // A square of half side 5 turned by t reaches 5 * (cos t + sin t) from its centre. For 0.2503
  // that is about 6.083, so the second member, centred at x = 25, ends near 31.083.
  const double turned_half = 5.0 * (std::cos(0.2503) + std::sin(0.2503));
  EXPECT_NEAR(overall["max"]["x"].get<double>(), 25.0 + turned_half, 1e-4);
  json rest = payload;
  // The overall bounds were compared with a tolerance above; with them set to null the rest can be
  // matched as exact text.
  rest["overall_bounds"] = nullptr;
  EXPECT_EQ(rest.dump(), want.dump());
}

TEST(SelectionInfo, GroupRotationIsCommonWithinTolerance) {
  struct Case {
    float first, second, expected;
  };
  // A difference of 0.0002 is too large and gives 0, while 0.00005 is accepted and the first
  // member's rotation is reported, not an average.
  const Case cases[] = {{0.5f, 0.5f, 0.5f}, {0.5f, 0.5002f, 0.0f}, {0.5f, 0.50005f, 0.5f}};
  for (const Case& c : cases) {
    ToolFixture f;
    const Entity group = f.group_of({f.box(0, 0, 10, 10, c.first), f.box(20, 0, 10, 10, c.second)});
    const std::vector<Entity> list{group};
    const json payload = payload_of(SelectTool::selection_info(f.context(), list, "r"));
    EXPECT_EQ(payload["selection"][0]["rotation"], core::f32_to_json(c.expected)) << c.second;
  }
}

TEST(SelectionInfo, GroupWithoutMemberListHasNullBoundsButItsOtherKeys) {
  ToolFixture f;
  const Entity group = f.world.spawn();
  (void)f.world.insert_component(group, core::Group{});
  // The same group is listed twice, and two entries must come back.
  const std::vector<Entity> list{group, group};
  const json payload = payload_of(SelectTool::selection_info(f.context(), list, "r"));
  ASSERT_EQ(payload["selection"].size(), 2u) << "repeats are kept";
  const json& entry = payload["selection"][0];
  EXPECT_TRUE(entry["bounds"].is_null());
  EXPECT_TRUE(entry["rotation"].is_null());
  EXPECT_TRUE(entry["group_members"].is_null());
  // Being locked does not depend on the members, so it is false and not null.
  EXPECT_EQ(entry["locked"], false);
  EXPECT_TRUE(payload["overall_bounds"].is_null());
}

TEST(SelectionInfo, ElementEntriesBoundsAndExactIds) {
  ToolFixture f;
  f.behaviors.push_front([](const core::WorldContext& w, Entity e) { return test::has_type(w, e, "nobox"); },
                         std::make_shared<NoWorldBoxBehavior>());
  f.plugins.insert(std::make_unique<TaggingPlugin>());
  const Entity linked = f.box(0.1f, 0, 10, 10);
  (void)f.world.insert_component(linked, core::EntityLink{"u", std::nullopt, false});
  // This is 9007199254740995, an odd number above 2^53, which a double cannot hold: it would round
  // to 9007199254740996. The id must therefore be written as an integer.
  const std::uint64_t big_id = (std::uint64_t{1} << 53) + 3;
  // Both maps are changed together, so that lookups agree in either direction.
  f.world.wire_id_by_entity[linked] = big_id;
  f.world.entity_by_wire_id[big_id] = linked;
  const Entity odd = f.typed_box("nobox", -50, 20, 10, 30);
  const Entity nothing = f.world.spawn();
  const std::vector<Entity> list{linked, odd, nothing};
  const json payload = payload_of(SelectTool::selection_info(f.context(), list, "toolbar_show"));

  const std::string dump = payload.dump();
  EXPECT_NE(dump.find(R"("id":9007199254740995,"id_str":"9007199254740995")"), std::string::npos) << dump;
  const json& first = payload["selection"][0];
  EXPECT_EQ(first["capabilities"], json::array({"link", "shape"}));
  // The float 0.1f widened to double, unrounded; going through the short decimal form would give
  // 0.1.
  EXPECT_EQ(first["bounds"]["min"]["x"], 0.10000000149011612);
  EXPECT_EQ(first["rotation"], 0.0);
  EXPECT_TRUE(first["group_members"].is_null());
  // An entity without transform or bounds keeps its entry and its tags.
  EXPECT_EQ(payload["selection"][2]["bounds"], nullptr);
  EXPECT_EQ(payload["selection"][2]["capabilities"], json::array({"shape"}));
  // The odd element adds its unrotated rectangle where its world box is missing.
  EXPECT_EQ(payload["overall_bounds"]["min"], json::parse(R"({"x": -50.0, "y": 0.0})"));
  // 20 + 30 from the odd element; the linked one ends at y = 10.
  EXPECT_EQ(payload["overall_bounds"]["max"]["y"], 50.0);
}

}  // namespace
}  // namespace quillmere::renderer
