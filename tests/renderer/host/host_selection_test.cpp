// Selection information the host gives panels and toolbars: the selection bounds, the completed payloads,
// the selection operations, group bounds and the per-frame group and interactive-change upkeep.

#include <cmath>
#include <memory>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/element_flags.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/group.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/interaction/edited_entities.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/renderer/host/selection_info.hpp"
#include "quillmere/renderer/tools/frame_cache.hpp"
#include "support/host_harness.hpp"

namespace quillmere::renderer {
namespace {

using kavelo::test::spawn_box;
using kavelo::test::TestHost;
using kavelo::test::TestHostOptions;
using nlohmann::json;

// Exercises what the host reports about a selection: its framing rectangle, the JSON payloads of
// selection events, group upkeep and the end of editing. The fixture builds a host with small fake
// plug-ins whose answers a test can change through shared JSON values. A test spawns entities,
// drives the host, flushes the queued events and reads them back from the recorder, or calls a
// query directly. The fake plug-ins recognise their elements by the EntityType name through this
// check, which is false for an entity without that component.
bool has_type(const core::WorldContext& world, core::Entity entity, std::string_view name) {
  const auto type = world.get<core::EntityType>(entity);
  return type && type->name == name;
}

// A connector bound at both ends: it asks to stay out of a mixed selection's frame.
class BoundLineBehavior final : public core::ElementBehavior {
 public:
  // The false counts only beside elements that do join. When the whole selection consists of such
  // lines, the host frames them all the same, as the connector test expects.
  std::optional<bool> joins_selection_bounds(const core::WorldContext&, core::Entity) const override { return false; }
};

class BoundLinePlugin final : public core::ElementPlugin {
 public:
  std::string_view kind() const override { return "line"; }
  // Ownership and the behaviour predicate below both test for the type name "line", so an entity
  // retyped to "line" after spawn_box gets this plug-in and its behaviour together.
  bool owns(const core::WorldContext& world, core::Entity entity) const override {
    return has_type(world, entity, "line");
  }
  void register_behaviors(core::ElementBehaviors& behaviors) const override {
    // The behaviour is paired with a predicate rather than with a kind, so it speaks only for
    // entities the predicate accepts. The predicate captures nothing and can outlive this call.
    behaviors.push_back([](const core::WorldContext& world, core::Entity entity) { return has_type(world, entity, "line"); },
                        std::make_shared<BoundLineBehavior>());
  }
};

// Reports the properties the test puts in `answer`; owns the elements whose EntityType is its kind, or none.
class PropertiesPlugin final : public core::ElementPlugin {
 public:
  // The answer is shared with the test, not copied, so a test can change what the plug-in reports
  // after the host has been built.
  PropertiesPlugin(std::string kind, bool owning, std::shared_ptr<json> answer)
      : kind_(std::move(kind)), owning_(owning), answer_(std::move(answer)) {}
  // The returned view points into kind_, which the plug-in stores as its own string, so the view
  // holds for as long as the plug-in lives.
  std::string_view kind() const override { return kind_; }
  // With owning_ false the plug-in owns nothing, not even elements of its own kind, yet it still
  // reports properties. That gives a plug-in that can only add to another owner's answer.
  bool owns(const core::WorldContext& world, core::Entity entity) const override {
    return owning_ && has_type(world, entity, kind_);
  }
  // The entity is ignored: the same answer goes out for whichever element is asked about. A null
  // JSON value stands for no answer, which is different from an empty object.
  std::optional<json> properties(const core::WorldContext&, core::Entity) const override {
    if (answer_->is_null()) return std::nullopt;
    return *answer_;
  }

 private:
  std::string kind_;
  bool owning_;
  std::shared_ptr<json> answer_;
};

// A box of width × height centred on (cx, cy) and turned by `rotation`.
core::Entity spawn_centred(core::WorldContext& world, float cx, float cy, float width, float height, float rotation) {
  // spawn_box takes the minimum corner, so the centre is shifted by half the size: centre (0, 0)
  // with 100 × 20 spawns at (-50, -10).
  const core::Entity entity = spawn_box(world, cx - width / 2, cy - height / 2, width, height);
  // The rotation is set after spawning and the expected frames keep their centre, so the box turns
  // about its middle and not about its minimum corner.
  world.get_mut<core::Transform>(entity)->rotation = rotation;
  return entity;
}

// The default tolerance of 0.01 suits expectations rounded to two decimals, such as 42.43 for
// 42.426.
void expect_rect(const std::optional<core::Rect>& rect, float min_x, float min_y, float max_x, float max_y,
                 float tolerance = 0.01f) {
  // A fatal assertion is needed before the dereferences below. It leaves only this helper, so the
  // calling test carries on after the failure.
  ASSERT_TRUE(rect.has_value());
  EXPECT_NEAR(rect->min_x, min_x, tolerance);
  EXPECT_NEAR(rect->min_y, min_y, tolerance);
  EXPECT_NEAR(rect->max_x, max_x, tolerance);
  EXPECT_NEAR(rect->max_y, max_y, tolerance);
}

// Reads the nested min/max form with x and y that the payloads use. The object check comes first
// because indexing a null value by key would throw, and the dump then shows what arrived instead.
void expect_rect_json(const json& value, float min_x, float min_y, float max_x, float max_y) {
  ASSERT_TRUE(value.is_object()) << value.dump();
  EXPECT_NEAR(value["min"]["x"].get<double>(), min_x, 0.01);
  EXPECT_NEAR(value["min"]["y"].get<double>(), min_y, 0.01);
  EXPECT_NEAR(value["max"]["x"].get<double>(), max_x, 0.01);
  EXPECT_NEAR(value["max"]["y"].get<double>(), max_y, 0.01);
}

class HostSelection : public ::testing::Test {
 protected:
  // Drops whatever was recorded while the host started, so that event counts in the tests begin at
  // zero.
  HostSelection() : host(options()) { host.recorder.clear(); }

  // Runs while the host member is being initialised, and hands the two shared answers to the
  // plug-ins. "note" owns its elements, while "extra" owns none.
  TestHostOptions options() {
    TestHostOptions built;
    built.plugins.push_back(std::make_unique<BoundLinePlugin>());
    built.plugins.push_back(std::make_unique<PropertiesPlugin>("note", true, owner_answer));
    built.plugins.push_back(std::make_unique<PropertiesPlugin>("extra", false, other_answer));
    return built;
  }

  core::WorldContext& world() { return host->world; }

  // Events wait in the host's queue until they are flushed, so reading the recorder without this
  // step could miss them. The recorder is not cleared here; a test with several phases clears it
  // itself.
  std::vector<core::UiEvent> flushed(std::string_view name) {
    host->flush_events();
    return host.recorder.named(name);
  }

  // Both answers must stay declared above the host. Members are initialised in declaration order,
  // and options() copies these pointers during the host's initialisation. They start as JSON null,
  // so neither plug-in reports properties until a test assigns a value.
  std::shared_ptr<json> owner_answer = std::make_shared<json>();
  std::shared_ptr<json> other_answer = std::make_shared<json>();
  TestHost host;
};

// ---- Selection bounds ----

TEST_F(HostSelection, SharedRotationFramesTheTiltedBoxAroundBoth) {
  // 0.7854 rad is 45°. In the shared tilted axes b's centre lies at (141.42, -141.42), so the
  // union spans x -50 … 191.42 and y -151.42 … 10. Turned back, its half extent is (120.71 +
  // 80.71) · 0.7071 = 142.43 both ways around the centre (100, 0).
  const core::Entity a = spawn_centred(world(), 0, 0, 100, 20, 0.7854f);
  const core::Entity b = spawn_centred(world(), 200, 0, 100, 20, 0.7854f);
  const core::Entity pair[] = {a, b};
  // Their corners alone span only y -42.43 … 42.43.
  expect_rect(host->selection_bounds(pair), -42.43f, -142.43f, 242.43f, 142.43f);
}

TEST_F(HostSelection, AlongTheirLongAxisTheTiltedFrameIsTheCornerBox) {
  const core::Entity a = spawn_centred(world(), 0, 0, 100, 20, 0.7854f);
  // This centre is 200 units from a along the 45° axis, so the tilted union is 300 × 20 with no
  // slack beside the boxes. Its half extent is (150 + 10) · 0.7071 = 113.14 around (70.71, 70.71),
  // giving -42.43 … 183.85.
  const core::Entity b = spawn_centred(world(), 141.42f, 141.42f, 100, 20, 0.7854f);
  const core::Entity pair[] = {a, b};
  expect_rect(host->selection_bounds(pair), -42.43f, -42.43f, 183.85f, 183.85f);
}

TEST_F(HostSelection, RotationsWithinTheToleranceShareTheFirst) {
  const core::Entity a = spawn_centred(world(), 0, 0, 100, 20, 0.5f);
  // 0.00005 rad away from a. Were the pair treated as mixed, the frame would be the corner box,
  // reaching only about 32.75 up and down instead of about 116.9.
  const core::Entity b = spawn_centred(world(), 200, 0, 100, 20, 0.50005f);
  const core::Entity c = spawn_centred(world(), 200, 0, 100, 20, 0.5f);
  const core::Entity near_pair[] = {a, b};
  const core::Entity same_pair[] = {a, c};
  // The wider tolerance of 0.05 leaves room for b's own corners, which are turned slightly further
  // than c's.
  expect_rect(host->selection_bounds(near_pair), host->selection_bounds(same_pair)->min_x,
              host->selection_bounds(same_pair)->min_y, host->selection_bounds(same_pair)->max_x,
              host->selection_bounds(same_pair)->max_y, 0.05f);
}

TEST_F(HostSelection, MixedRotationsGiveTheCornerBoxUnlessTheFrameCacheListsExactlyThem) {
  const core::Entity a = spawn_centred(world(), 0, 0, 100, 20, 0.0f);
  const core::Entity b = spawn_centred(world(), 200, 0, 100, 20, 0.3f);
  const core::Entity c = spawn_centred(world(), 400, 0, 10, 10, 0.0f);
  const core::Entity forward[] = {a, b};
  const core::Entity backward[] = {b, a};
  // b's corners: half extents turned by 0.3 rad reach 50·cos + 10·sin across and 50·sin + 10·cos down.
  const float reach_x = 50 * std::cos(0.3f) + 10 * std::sin(0.3f);
  // The values come to about 50.72 across and 24.33 down, so the corner box ends at x = 250.72. On
  // the left a's unrotated edge at -50 decides, and vertically b's reach exceeds a's half height
  // of 10.
  const float reach_y = 50 * std::sin(0.3f) + 10 * std::cos(0.3f);
  expect_rect(host->selection_bounds(forward), -50, -reach_y, 200 + reach_x, reach_y);

  std::vector<std::uint64_t> ids{a.to_bits(), b.to_bits()};
  // The cache holds its ids in ascending order, while the selections looked up below come in both
  // orders. The match therefore depends on which elements are selected and not on the order they
  // were picked in.
  std::sort(ids.begin(), ids.end());
  const FrameCache cache{ids, {0, 0, 100, 40}, 0.5f};
  // The cached rectangle and its 0.5 rad differ from what a and b would give, so a result equal to
  // it can only come from the cache.
  host->interaction.borrow_mut()->set_tool_state(kFrameCacheState, cache);
  const core::Rect cached = rotated_rect_aabb(core::Rect{0, 0, 100, 40}, 0.5f);
  for (const auto& order : {std::span<const core::Entity>(forward), std::span<const core::Entity>(backward)}) {
    expect_rect(host->selection_bounds(order), cached.min_x, cached.min_y, cached.max_x, cached.max_y, 1e-4f);
  }
  // A different element set ignores the cache.
  const core::Entity three[] = {a, b, c};
  // c spans 395 … 405 across and only 5 up and down, so it moves the right edge alone. The cache
  // still lists a and b, but being a subset of the selection is not enough.
  expect_rect(host->selection_bounds(three), -50, -reach_y, 405, reach_y);
}

TEST_F(HostSelection, TheCacheIsNotConsultedForACommonRotation) {
  const core::Entity a = spawn_centred(world(), 0, 0, 100, 20, 0.0f);
  const core::Entity b = spawn_centred(world(), 200, 0, 100, 20, 0.0f);
  std::vector<std::uint64_t> ids{a.to_bits(), b.to_bits()};
  std::sort(ids.begin(), ids.end());
  // A deliberately wrong 1 × 1 rectangle for exactly this pair: if the cache were read, the bounds
  // would shrink to about one unit instead of spanning -50 … 250.
  host->interaction.borrow_mut()->set_tool_state(kFrameCacheState, FrameCache{ids, {0, 0, 1, 1}, 0.5f});
  const core::Entity pair[] = {a, b};
  expect_rect(host->selection_bounds(pair), -50, -10, 250, 10);
}

TEST_F(HostSelection, ALoneGroupIsFramedByMembersStillCarryingGroupMember) {
  const core::Entity group = world().spawn();
  const core::Entity first = spawn_box(world(), 0, 0, 10, 10);
  const core::Entity second = spawn_box(world(), 100, 50, 10, 10);
  // Listed in GroupMembers but never given a GroupMember, so it does not count. If it did, the
  // frame would reach (510, 510).
  const core::Entity departed = spawn_box(world(), 500, 500, 10, 10);
  (void)world().insert_component(group, core::Group{});
  (void)world().insert_component(group, core::GroupMembers{{first, second, departed}});
  (void)world().insert_component(first, core::GroupMember{group});
  (void)world().insert_component(second, core::GroupMember{group});
  const core::Entity alone[] = {group};
  expect_rect(host->selection_bounds(alone), 0, 0, 110, 60);

  (void)world().remove_component<core::GroupMember>(first);
  (void)world().remove_component<core::GroupMember>(second);
  // The list still names three entities, but none carries GroupMember any longer, so there is
  // nothing to frame and the result is empty rather than a zero rectangle.
  EXPECT_FALSE(host->selection_bounds(alone).has_value());
}

TEST_F(HostSelection, ConnectorsBoundAtBothEndsDropOutOfAMixedSelection) {
  const core::Entity shape = spawn_box(world(), 0, 0, 10, 10);
  const core::Entity line = spawn_box(world(), 100, 100, 50, 50);
  (void)world().insert_component(line, core::EntityType{"line"});
  const core::Entity other_line = spawn_box(world(), -100, -100, 10, 10);
  (void)world().insert_component(other_line, core::EntityType{"line"});
  // The line comes first here, so its exclusion cannot depend on a shape having been seen before
  // it.
  const core::Entity mixed[] = {line, shape};
  expect_rect(host->selection_bounds(mixed), 0, 0, 10, 10);
  const core::Entity lines[] = {line, other_line};
  // With no other element to frame, both lines count again: -100 from other_line and 150 from
  // line.
  expect_rect(host->selection_bounds(lines), -100, -100, 150, 150);
}

TEST_F(HostSelection, DragOverridesMoveTheBoundsAndEntityBounds) {
  const core::Entity box = spawn_box(world(), 0, 0, 10, 10);
  // The override replaces the whole transform, not just the position. The 10 × 10 box doubled in x
  // and placed at (30, 40) covers 30 … 50 by 40 … 50, while the stored component stays as spawned.
  host->interaction.borrow_mut()->set_transform_override(box, core::Transform{{30, 40}, {2, 1}, 0, 0});
  const core::Entity alone[] = {box};
  expect_rect(host->selection_bounds(alone), 30, 40, 50, 50);
  expect_rect(host->entity_bounds(box), 30, 40, 50, 50);
}

// ---- Payload completion ----

json completed(TestHost& host, json items) {
  // Starts with null overall_bounds and bare items, so whatever else the tests find in the result
  // was added by selection_event_payload, which changes the event in place.
  core::UiEvent event{"selection", json{{"reason", "toolbar_show"}, {"selection", std::move(items)}, {"overall_bounds", nullptr}}};
  host->selection_event_payload(event);
  return *event.payload;
}

TEST_F(HostSelection, UnmappedIdsBelowTwoToThe32AreSkippedAndAboveAreTheEntity) {
  // Index 5 with generation 1 packs to 2^32 + 5. The plain id 5 used first is that index without
  // its generation, and it must not be taken for this entity.
  const core::Entity placed{5, 1};
  world().spawn_at(placed);
  (void)world().insert_component(placed, core::Transform{{10, 20}, {1, 1}, 0, 0});
  (void)world().insert_component(placed, core::BoundingBox{{0, 0}, {4, 6}});

  const json skipped = completed(host, json::array({json{{"id", 5}}}));
  EXPECT_TRUE(skipped["overall_bounds"].is_null());
  EXPECT_FALSE(skipped["selection"][0].contains("plugin"));
  EXPECT_FALSE(skipped.contains("screen_bounds"));

  const json taken = completed(host, json::array({json{{"id", (std::uint64_t{1} << 32) + 5}}}));
  // The entity was given only a transform and a bounding box, without an EntityType, and is still
  // reported as a "box".
  EXPECT_EQ(taken["selection"][0]["plugin"], "box");
  EXPECT_EQ(taken["selection"][0]["entity_type"], "box");
  expect_rect_json(taken["overall_bounds"], 10, 20, 14, 26);
  // The view is 1280 × 720 with the world origin at its centre and zoom 1, so screen = world +
  // (640, 360): (10, 20) becomes (650, 380).
  expect_rect_json(taken["screen_bounds"], 650, 380, 654, 386);

  // A mapped wire id names its element, not the entity its bits would name.
  constexpr std::uint64_t wire = (std::uint64_t{3} << 32) + 9;
  const core::Entity mapped = world().local_entity_for_wire_id(wire);
  (void)world().insert_component(mapped, core::Transform{{0, 0}, {1, 1}, 0, 0});
  (void)world().insert_component(mapped, core::BoundingBox{{0, 0}, {2, 2}});
  // The string item and the item whose id is text are passed over without spoiling the rest, so
  // the bounds are those of the mapped element alone.
  const json by_wire = completed(host, json::array({json{{"id", wire}}, "not an item", json{{"id", "7"}}}));
  expect_rect_json(by_wire["overall_bounds"], 0, 0, 2, 2);
}

TEST_F(HostSelection, AnItemWithUiGainsOnlyItsEntityType) {
  const core::Entity box = spawn_box(world(), 0, 0, 10, 10);
  *other_answer = json{{"extra", 1}};
  // An existing "ui" marks the item as already filled in. The "extra" plug-in has an answer ready,
  // and its key would show up in "ui" if properties were gathered anyway.
  const json payload = completed(host, json::array({json{{"id", box.to_bits()}, {"ui", json{{"mine", true}}}}}));
  const json& item = payload["selection"][0];
  EXPECT_EQ(item["entity_type"], "box");
  EXPECT_EQ(item["ui"], (json{{"mine", true}}));
  EXPECT_FALSE(item.contains("plugin"));
  EXPECT_FALSE(item.contains("text_screen_bounds"));
}

TEST_F(HostSelection, TheOwnersUiKeysWinAndOthersAddTheirs) {
  const core::Entity note = spawn_box(world(), 0, 0, 10, 10);
  (void)world().insert_component(note, core::EntityType{"note"});
  *owner_answer = json{{"color", "owner"}};
  *other_answer = json{{"color", "other"}, {"extra", 1}};
  const json payload = completed(host, json::array({json{{"id", note.to_bits()}}}));
  const json& item = payload["selection"][0];
  EXPECT_EQ(item["plugin"], "note");
  // Merging goes key by key: both plug-ins offer "color" and the owner's value stays, while
  // "extra" has no rival and is added.
  EXPECT_EQ(item["ui"], (json{{"color", "owner"}, {"extra", 1}}));
}

TEST_F(HostSelection, TextScreenBoundsComeFromTheTextThenTheFrameTextRectangle) {
  const core::Entity note = spawn_box(world(), 0, 0, 10, 10);
  (void)world().insert_component(note, core::EntityType{"note"});
  const json text_rect{{"min", {{"x", 1}, {"y", 2}}}, {"max", {{"x", 3}, {"y", 4}}}};
  const json frame_rect{{"min", {{"x", 10}, {"y", 20}}}, {"max", {{"x", 30}, {"y", 40}}}};
  struct Case {
    json properties;
    std::optional<std::array<float, 4>> expected;
  };
  // World points shift by (640, 360). With both rectangles present the text one is used, (1, 2)
  // giving (641, 362); with the frame text alone, (10, 20) gives (650, 380). In the last case one
  // coordinate is a string, so no screen rectangle is written, though the properties still arrive
  // unchanged in "ui".
  const Case cases[] = {
      {json{{"text", {{"textWorldBounds", text_rect}}}, {"frameText", {{"textWorldBounds", frame_rect}}}},
       std::array<float, 4>{641, 362, 643, 364}},
      {json{{"frameText", {{"textWorldBounds", frame_rect}}}}, std::array<float, 4>{650, 380, 670, 400}},
      {json{{"text", {{"textWorldBounds", {{"min", {{"x", 1}, {"y", "2"}}}, {"max", {{"x", 3}, {"y", 4}}}}}}}},
       std::nullopt},
  };
  for (const Case& c : cases) {
    *owner_answer = c.properties;
    const json item = completed(host, json::array({json{{"id", note.to_bits()}}}))["selection"][0];
    EXPECT_EQ(item["ui"], c.properties);
    if (c.expected) {
      expect_rect_json(item["text_screen_bounds"], (*c.expected)[0], (*c.expected)[1], (*c.expected)[2],
                       (*c.expected)[3]);
    } else {
      EXPECT_FALSE(item.contains("text_screen_bounds")) << item.dump();
    }
  }
}

TEST_F(HostSelection, ScreenRotationOnlyPastAThousandthOfARadian) {
  // One value on each side of the 0.001 rad limit. Below it the box counts as upright and both
  // rotation keys are left out, not written as zero.
  for (const float rotation : {0.0005f, 0.002f}) {
    const core::Entity box = spawn_centred(world(), 0, 0, 100, 20, rotation);
    const json payload = completed(host, json::array({json{{"id", box.to_bits()}}}));
    EXPECT_TRUE(payload.contains("screen_bounds"));
    EXPECT_EQ(payload.contains("screen_rotation"), rotation > 0.001f) << rotation;
    EXPECT_EQ(payload.contains("screen_bounds_unrotated"), rotation > 0.001f) << rotation;
    if (payload.contains("screen_rotation")) {
      EXPECT_NEAR(payload["screen_rotation"].get<double>(), rotation, 1e-7);
      // This is the box before turning, -50 … 50 by -10 … 10 around the screen centre (640, 360),
      // so a toolbar can apply screen_rotation to it itself.
      expect_rect_json(payload["screen_bounds_unrotated"], 590, 350, 690, 370);
    }
    (void)world().despawn(box);
  }
}

TEST_F(HostSelection, NonFiniteNumbersAreWrittenAsNull) {
  // Only x is not a number, which shows that the replacement is made for each number separately:
  // min y still arrives as 0.
  const core::Entity box = spawn_box(world(), std::nanf(""), 0, 10, 10);
  host->select_single(box);
  const auto events = flushed("selection");
  ASSERT_EQ(events.size(), 1u);
  const json& bounds = (*events[0].payload)["selection"][0]["bounds"];
  EXPECT_TRUE(bounds["min"]["x"].is_null()) << bounds.dump();
  EXPECT_EQ(bounds["min"]["y"], 0.0);
}

// ---- Selection operations ----

TEST_F(HostSelection, SelectingNothingAliveQueuesToolbarHideWithAnEmptyList) {
  const core::Entity gone = spawn_box(world(), 0, 0, 10, 10);
  (void)world().despawn(gone);
  // A leftover preview item, there to show that an empty selection also clears the previews.
  host->interaction.borrow_mut()->push_preview_item(core::preview::Marquee{});
  const core::Entity list[] = {gone};
  host->select_entities(list);
  const auto events = flushed("selection");
  // The hide event is sent although nothing was selected beforehand, so a caller gets an answer
  // for an empty request too.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(*events[0].payload,
            (json{{"reason", "toolbar_hide"}, {"selection", json::array()}, {"overall_bounds", nullptr}}));
  EXPECT_TRUE(host->interaction.borrow()->preview_items.empty());
  EXPECT_TRUE(host->selected_entities().empty());
}

TEST_F(HostSelection, SelectEntitiesKeepsLiveOnesInOrderAndOutlinesWithoutHandles) {
  const core::Entity a = spawn_box(world(), 0, 0, 10, 10);
  const core::Entity b = spawn_box(world(), 20, 0, 10, 10);
  const core::Entity gone = spawn_box(world(), 0, 0, 1, 1);
  (void)world().despawn(gone);
  // The dead entity sits in the middle and b precedes a, so the check covers both the filtering
  // and the caller's order, which is neither by position nor by spawn order.
  const core::Entity list[] = {b, gone, a};
  host->select_entities(list);
  EXPECT_EQ(host->selected_entities(), (std::vector<core::Entity>{b, a}));
  {
    auto state = host->interaction.borrow();
    ASSERT_EQ(state->preview_items.size(), 1u);
    // One frame covers the union of both boxes, x 0 … 30 and y 0 … 10, instead of one frame for
    // each element.
    EXPECT_EQ(std::get<core::preview::SelectionFrame>(state->preview_items[0]),
              (core::preview::SelectionFrame{3, false, 0, 0, 30, 10, 0, false, {}}));
  }
  const auto events = flushed("selection");
  ASSERT_EQ(events.size(), 1u);
  const json& payload = *events[0].payload;
  EXPECT_EQ(payload["reason"], "toolbar_show");
  ASSERT_EQ(payload["selection"].size(), 2u);
  EXPECT_EQ(payload["selection"][0]["id"], b.to_bits());
  // The id is also sent as text, since a 64-bit id can exceed 2^53, beyond which a JavaScript
  // number no longer holds every integer exactly.
  EXPECT_EQ(payload["selection"][0]["id_str"], std::to_string(b.to_bits()));
  EXPECT_EQ(payload["selection"][0]["locked"], false);
  EXPECT_EQ(payload["selection"][0]["group_members"], nullptr);
  expect_rect_json(payload["overall_bounds"], 0, 0, 30, 10);
  EXPECT_FALSE(payload.contains("screen_rotation"));
}

TEST_F(HostSelection, SelectSingleOutlinesTheRotatedElementWithItsHandles) {
  const core::Entity turned = spawn_centred(world(), 0, 0, 100, 20, 0.5f);
  const core::Entity fixed = spawn_centred(world(), 0, 0, 100, 20, 0.5f);
  (void)world().insert_component(fixed, core::NoRotation{});
  struct Case {
    core::Entity entity;
    bool read_only;
    core::preview::SelectionFrame frame;
  };
  // The frame keeps the unrotated box, -50 … 50 by -10 … 10, and carries the 0.5 rad separately.
  // NoRotation clears the second field only, while a read-only host also changes the first, giving
  // the same leading pair as a multiple selection.
  const Case cases[] = {
      {turned, false, {0, true, -50, -10, 50, 10, 0.5f, false, {}}},
      {fixed, false, {0, false, -50, -10, 50, 10, 0.5f, false, {}}},
      {turned, true, {3, false, -50, -10, 50, 10, 0.5f, false, {}}},
  };
  for (const Case& c : cases) {
    host->read_only = c.read_only;
    host->select_single(c.entity);
    // The borrow lives for one pass of the loop, so it has ended before the next select_single
    // replaces the preview item.
    auto state = host->interaction.borrow();
    ASSERT_EQ(state->preview_items.size(), 1u);
    EXPECT_EQ(std::get<core::preview::SelectionFrame>(state->preview_items[0]), c.frame);
  }
  const auto events = flushed("selection");
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ((*events[0].payload)["reason"], "toolbar_show");
  EXPECT_NEAR((*events[0].payload)["screen_rotation"].get<double>(), 0.5, 1e-6);
}

TEST_F(HostSelection, SelectSingleOfADeadEntityOrNoneSelectsNothing) {
  const core::Entity gone = spawn_box(world(), 0, 0, 10, 10);
  (void)world().despawn(gone);
  // A dead entity and no entity at all take the same path, and each sends its own hide event, so
  // two are expected.
  for (const std::optional<core::Entity> entity : {std::optional<core::Entity>(gone), std::optional<core::Entity>()}) {
    host->select_single(entity);
    EXPECT_TRUE(host->selected_entities().empty());
    EXPECT_TRUE(host->interaction.borrow()->preview_items.empty());
  }
  const auto events = flushed("selection");
  ASSERT_EQ(events.size(), 2u);
  for (const auto& event : events) {
    EXPECT_EQ((*event.payload)["reason"], "toolbar_hide");
    EXPECT_TRUE((*event.payload)["selection"].empty());
  }
}

TEST_F(HostSelection, PruningReportsWhatIsLeftOrHidesTheToolbar) {
  const core::Entity a = spawn_box(world(), 0, 0, 10, 10);
  const core::Entity b = spawn_box(world(), 20, 0, 10, 10);
  const core::Entity both[] = {a, b};
  host->select_entities(both);
  host->flush_events();
  // Removes the toolbar_show from select_entities, so the check for no events below sees only what
  // pruning does.
  host.recorder.clear();

  host->prune_selection();
  EXPECT_TRUE(flushed("selection").empty()) << "nothing vanished";

  (void)world().despawn(a);
  host->prune_selection();
  auto events = flushed("selection");
  ASSERT_EQ(events.size(), 1u);
  // Losing part of the selection is reported as a fresh toolbar_show with the remaining element,
  // not as a hide.
  EXPECT_EQ((*events[0].payload)["reason"], "toolbar_show");
  EXPECT_EQ((*events[0].payload)["selection"].size(), 1u);
  EXPECT_EQ(host->selected_entities(), (std::vector<core::Entity>{b}));

  host.recorder.clear();
  (void)world().despawn(b);
  host->prune_selection();
  events = flushed("selection");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ((*events[0].payload)["reason"], "toolbar_hide");
  EXPECT_TRUE((*events[0].payload)["overall_bounds"].is_null());
  EXPECT_TRUE(host->interaction.borrow()->preview_items.empty());
}

TEST_F(HostSelection, EmptySelectionEmitsNoSelectionEventOrUpdate) {
  // Emitting directly with nothing selected stays silent, unlike select_entities with an empty
  // result, which sends toolbar_hide. The resize goes through the same check, so a viewport change
  // adds no update either.
  host->emit_selection_event("toolbar_show");
  host->emit_selection_update("viewport_changed");
  host->resize(640, 480, 1.0f, 640, 480);
  host->flush_events();
  EXPECT_TRUE(host.recorder.named("selection").empty());
  EXPECT_TRUE(host.recorder.named("selection_update").empty());
}

TEST_F(HostSelection, ResizeSendsACompletedSelectionUpdate) {
  const core::Entity box = spawn_box(world(), 0, 0, 10, 10);
  host->select_single(box);
  host->resize(640, 480, 1.0f, 640, 480);
  const auto updates = flushed("selection_update");
  ASSERT_EQ(updates.size(), 1u);
  const json& payload = *updates[0].payload;
  EXPECT_EQ(payload["reason"], "viewport_changed");
  EXPECT_EQ(payload["selection"][0]["plugin"], "box");
  // In a 640 × 480 view the world origin lands at (320, 240), so the numbers show that the update
  // is computed with the new size and not the old one.
  expect_rect_json(payload["screen_bounds"], 320, 240, 330, 250);
}

TEST_F(HostSelection, ViewportEventCarriesTheCamera) {
  // Only x and zoom change, y being passed back as it was, which is why the event reports 0 for
  // it.
  host->place_view(5, host->camera().y, 2);
  host->emit_viewport_event(true);
  const auto events = flushed("viewport");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(*events[0].payload, (json{{"x", 5.0}, {"y", 0.0}, {"zoom", 2.0}, {"interactive", true}}));
}

TEST_F(HostSelection, GroupMembersAndTheirLinksAreListed) {
  const core::Entity group = world().spawn();
  const core::Entity member = spawn_box(world(), 0, 0, 10, 10);
  const core::Entity vanished = world().spawn();
  (void)world().despawn(vanished);
  (void)world().insert_component(group, core::Group{});
  (void)world().insert_component(group, core::GroupMembers{{member, vanished}});
  (void)world().insert_component(member, core::GroupMember{group});
  // Calls the builder directly, with no overall bounds, to see the item as it is before the host
  // completes it. The "plugin" key is checked only afterwards, through select_single.
  const auto event = selection_info(world(), *host->plugin_registry, std::vector<core::Entity>{group}, std::nullopt,
                                    "toolbar_show");
  const json& item = (*event.payload)["selection"][0];
  ASSERT_EQ(item["group_members"].size(), 2u);
  EXPECT_EQ(item["group_members"][0]["entity_type"], "box");
  EXPECT_TRUE(item["group_members"][0]["link_url"].is_null());
  // A member that no longer exists keeps its entry with its id, so the list has the same length as
  // the component until group upkeep removes it.
  EXPECT_EQ(item["group_members"][1]["id"], vanished.to_bits());
  // The group was given neither a transform nor a bounding box, so its own bounds are null
  // although a member has some.
  EXPECT_TRUE(item["bounds"].is_null());

  host->select_single(group);
  const auto events = flushed("selection");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ((*events[0].payload)["selection"][0]["plugin"], "group");
}

// ---- Groups ----

TEST_F(HostSelection, GroupMemberBoundsInTheGroupsFrame) {
  const core::Entity group = world().spawn();
  const core::Entity a = spawn_box(world(), 10, 20, 10, 10);
  const core::Entity b = spawn_box(world(), 40, 30, 20, 10);
  (void)world().insert_component(group, core::GroupMembers{{a, b}});
  struct Case {
    core::Transform transform;
    core::Rect expected;
  };
  // The members together cover 10 … 60 by 20 … 40 in world units. The first case subtracts (5, 5)
  // and the second halves x to 5 … 30. In the third, undoing the quarter turn maps (x, y) to (y,
  // -x), which gives 20 … 40 by -60 … -10.
  const Case cases[] = {
      {core::Transform{{5, 5}, {1, 1}, 0, 0}, core::Rect{5, 15, 55, 35}},
      // A scale axis below 1e-4 counts as 1: only x is divided.
      {core::Transform{{0, 0}, {2, 0}, 0, 0}, core::Rect{5, 20, 30, 40}},
      {core::Transform{{0, 0}, {1, 1}, 1.5707964f, 0}, core::Rect{20, -60, 40, -10}},
  };
  for (const Case& c : cases) {
    (void)world().insert_component(group, c.transform);
    const auto bounds = host->group_member_bounds(group);
    expect_rect(bounds, c.expected.min_x, c.expected.min_y, c.expected.max_x, c.expected.max_y);
  }
  // A plain box has no GroupMembers, so the result is empty.
  EXPECT_FALSE(host->group_member_bounds(a).has_value());
}

TEST_F(HostSelection, GroupUpkeepDropsDeletedMembersAddsATransformAndRefreshesTheBox) {
  const core::Entity group = world().spawn();
  const core::Entity kept = spawn_box(world(), 10, 20, 10, 10);
  const core::Entity deleted = spawn_box(world(), 100, 100, 10, 10);
  // Alive and listed, but without a GroupMember of its own, so upkeep drops it just as it drops
  // the deleted one.
  const core::Entity left = spawn_box(world(), 200, 200, 10, 10);
  (void)world().insert_component(group, core::Group{});
  (void)world().insert_component(group, core::GroupMembers{{kept, deleted, left}});
  (void)world().insert_component(kept, core::GroupMember{group});
  (void)world().insert_component(deleted, core::GroupMember{group});
  (void)world().despawn(deleted);
  host.frame();
  EXPECT_EQ(world().get<core::GroupMembers>(group)->members, (std::vector<core::Entity>{kept}));
  EXPECT_EQ(*world().get<core::Transform>(group), core::Transform{});
  // The group was just given the default transform, so its frame equals the world and the box is
  // simply that of the remaining member.
  EXPECT_EQ(*world().get<core::BoundingBox>(group), (core::BoundingBox{{10, 20}, {20, 30}}));

  // The next frame finds nothing to tidy: an unchanged box is not marked again.
  host.frame_after(std::chrono::milliseconds(16));
  // Writing the same box again would mark it as changed on every frame and keep whatever follows
  // such changes busy.
  EXPECT_TRUE(world().changes.changed_entities_of<core::BoundingBox>().empty());
}

TEST_F(HostSelection, DissolveGroupReleasesMembersAndLeavesOtherElementsAlone) {
  const core::Entity box = spawn_box(world(), 0, 0, 10, 10);
  std::vector<core::Entity> members;
  // An entity that is not a group is left alive, and the output list stays untouched.
  host->dissolve_group(box, members);
  EXPECT_TRUE(members.empty());
  EXPECT_TRUE(world().world.contains(box));

  const core::Entity group = world().spawn();
  (void)world().insert_component(group, core::Group{});
  (void)world().insert_component(group, core::GroupMembers{{box}});
  (void)world().insert_component(box, core::GroupMember{group});
  host->dissolve_group(group, members);
  EXPECT_EQ(members, (std::vector<core::Entity>{box}));
  EXPECT_FALSE(world().world.contains(group));
  // Dissolving removes the group entity and the back link, but not the member itself, which is
  // handed back through the list.
  EXPECT_FALSE(world().world.has<core::GroupMember>(box));
}

// ---- Editing ----

TEST_F(HostSelection, ARaisedInteractiveFlagGivesOneSelectionEvent) {
  const core::Entity box = spawn_box(world(), 0, 0, 10, 10);
  host->select_single(box);
  host->interaction.borrow_mut()->push_editing_entity(box);
  (void)world().insert_component(box, core::InteractiveChanged{true});
  // Sends and discards the event from select_single, so that only the reaction to the raised flag
  // is left to count.
  host->flush_events();
  host.recorder.clear();
  host.frame();
  // The first frame lowers the flag, which is why this second one adds no further event. The
  // frames also deliver the event themselves, as no flush follows.
  host.frame_after(std::chrono::milliseconds(16));
  std::vector<std::string> reasons;
  for (const auto& event : host.recorder.named("selection")) reasons.push_back((*event.payload)["reason"]);
  EXPECT_EQ(reasons, (std::vector<std::string>{"interactive_changed"}));
  EXPECT_FALSE(world().get<core::InteractiveChanged>(box)->changed);
}

TEST_F(HostSelection, EndEditingEmptiesTheListAndAsksForARedraw) {
  const core::Entity box = spawn_box(world(), 0, 0, 10, 10);
  host->interaction.borrow_mut()->push_editing_entity(box);
  // Reset after pushing the entity, so that a true value at the end can come only from
  // end_editing.
  host->interaction.borrow_mut()->needs_redraw = false;
  host->end_editing();
  EXPECT_TRUE(host->interaction.borrow()->editing_entities.empty());
  EXPECT_TRUE(host->interaction.borrow()->needs_redraw);
}

// Records whose editing its behaviour was asked to end; speaks for elements of kind "edited".
class EndRecordingBehavior final : public core::ElementBehavior {
 public:
  explicit EndRecordingBehavior(std::shared_ptr<std::vector<core::Entity>> ended) : ended_(std::move(ended)) {}
  // The method is const, but the list is reached through a shared pointer and can still grow,
  // which lets the test see calls made deep inside the host.
  void end_editing(core::WorldContext&, core::Entity entity) const override { ended_->push_back(entity); }

 private:
  std::shared_ptr<std::vector<core::Entity>> ended_;
};

// Passes the test's list on to the behaviour. It leaves owns at the base class's version, as the
// hook needs only the behaviour and its predicate.
class EndRecordingPlugin final : public core::ElementPlugin {
 public:
  explicit EndRecordingPlugin(std::shared_ptr<std::vector<core::Entity>> ended) : ended_(std::move(ended)) {}
  std::string_view kind() const override { return "edited"; }
  void register_behaviors(core::ElementBehaviors& behaviors) const override {
    behaviors.push_back([](const core::WorldContext& world, core::Entity entity) { return has_type(world, entity, "edited"); },
                        std::make_shared<EndRecordingBehavior>(ended_));
  }

 private:
  std::shared_ptr<std::vector<core::Entity>> ended_;
};

TEST(HostSelectionHook, EndsEditingOnEverySelectedEntityAndLeavesOthersEditing) {
  auto ended = std::make_shared<std::vector<core::Entity>>();
  TestHostOptions options;
  options.plugins.push_back(std::make_unique<EndRecordingPlugin>(ended));
  TestHost host(std::move(options));
  // Changes the type of a normal box to "edited", the name the behaviour's predicate looks for;
  // without it no call would be recorded.
  const auto edited_box = [&](float x) {
    const core::Entity entity = spawn_box(host->world, x, 0, 10, 10);
    (void)host->world.insert_component(entity, core::EntityType{"edited"});
    return entity;
  };
  const core::Entity typed = edited_box(0);        // selected and being edited
  const core::Entity picked = edited_box(20);      // selected, not being edited
  const core::Entity elsewhere = edited_box(40);   // being edited, not selected
  {
    auto state = host->interaction.borrow_mut();
    state->selection = {typed, picked};
    // The unselected entity is pushed first, so the hook has to remove typed by identity and
    // cannot simply clear the list or drop its front.
    state->push_editing_entity(elsewhere);
    state->push_editing_entity(typed);
    state->needs_redraw = false;
  }
  // Asks the behaviour of each selected entity to end editing, then takes those entities out of
  // the editing list. An entity that was never in that list is still asked, but it leaves no note
  // in EditedEntities.
  host->run_selection_behavior_hook();
  EXPECT_EQ(*ended, (std::vector<core::Entity>{typed, picked})) << "in selection order, editing or not";
  EXPECT_EQ(host->interaction.borrow()->editing_entities, std::vector<core::Entity>{elsewhere});
  EXPECT_TRUE(host->interaction.borrow()->needs_redraw);
  const auto* noted = host->world.resource<core::EditedEntities>();
  ASSERT_NE(noted, nullptr);
  EXPECT_EQ(noted->entities, std::vector<core::Entity>{typed}) << "only an entity whose editing ended is noted";
  EXPECT_EQ(host->interaction.borrow()->selection, (std::vector<core::Entity>{typed, picked})) << "the selection stays";
}

TEST_F(HostSelection, EntityComponentsJsonIsKeyedByRegistryKey) {
  const core::Entity box = spawn_box(world(), 1, 2, 10, 10);
  const auto components = host->entity_components_json(box);
  ASSERT_TRUE(components.has_value());
  ASSERT_TRUE(components->contains("bounds")) << components->dump();
  // The key is repeated as "type" inside the component, and components_by_type uses that field to
  // build such a map from a list.
  EXPECT_EQ((*components)["bounds"]["type"], "bounds");

  // The entry without a type is skipped, and of the two with type "a" the later one, with v 3,
  // replaces the earlier one as a whole.
  const json list[] = {json{{"type", "a"}, {"v", 1}}, json{{"v", 2}}, json{{"type", "a"}, {"v", 3}}};
  EXPECT_EQ(components_by_type(list), (json{{"a", {{"type", "a"}, {"v", 3}}}}));
}

}  // namespace
}  // namespace quillmere::renderer
