/*
 * Checks how LabelGapSystem keeps connectors, their label texts and the openings in the lines in
 * step. A labelled connector gets a LineGap for its own text, and a connector passing under
 * another's label gets a LineGapList with that label's box. The change record decides whether a
 * run does nothing, works on the changed connectors or goes over all of them, so tests call
 * frame() to finish a frame, or run the system directly when they still need the record.
 * Reparented texts, dropped labels and moved positions are queued as commit actions. The last
 * tests take the helpers that build, order and compare gap boxes on their own.
 */
#include "quillmere/plugins/line/system/label_gaps.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "plugins/line/system/label_world.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/line_geometry.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/polyline_geometry.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/interaction/frame_resources.hpp"
#include "quillmere/core/interaction/world_clock.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/plugins/line/components.hpp"
#include "quillmere/plugins/line/system/line_system.hpp"
#include "quillmere/plugins/line_element/components.hpp"
#include "quillmere/utils/clock.hpp"
#include "support/log_capture.hpp"

namespace quillmere::plugins::line {
namespace {

using core::Entity;
using line_element::GapBox;
using line_element::LineGap;
using line_element::LineGapList;
using nlohmann::json;

// A clock whose steady time moves on by a fixed step every time it is read.
class EveryReadClock final : public utils::Clock {
 public:
  // Each steady read advances the time before returning it, so two reads in a row differ by
  // exactly one step. The wall time does not move by being read.
  explicit EveryReadClock(std::chrono::nanoseconds step) : step_(step) {}
  std::uint64_t now_unix_ms() const override { return manual_.now_unix_ms(); }
  SteadyTime steady_now() const override {
    manual_.advance(step_);
    return manual_.steady_now();
  }

 private:
  // Mutable because reading the time is a const call that has to advance this clock.
  mutable utils::ManualClock manual_;
  std::chrono::nanoseconds step_;
};

class LabelSync : public test::LabelWorld {
 protected:
  // The run as the frame loop makes it: the system, then the end of the frame.
  void frame() {
    // The record is cleared only after the system has read it. A test that wants to see what the
    // system itself recorded must call system.run() without this helper.
    system.run(world, nullptr);
    world.changes.clear();
  }

  json actions() const {
    const auto* queued = world.resource<core::PendingCommitActions>();
    json list = json::array();
    if (queued != nullptr) {
      for (const json& action : queued->actions) list.push_back(action);
    }
    return list;
  }
  // Puts an empty queue in place of the old one, so that actions() afterwards shows just what
  // later runs add.
  void forget_actions() { world.insert_resource(core::PendingCommitActions{}); }

  // No value means that the connector has no list component at all, which is different from
  // holding an empty list.
  std::optional<std::vector<GapBox>> gaps_of(Entity connector) const {
    if (const auto list = component<LineGapList>(connector)) return list->gaps;
    return std::nullopt;
  }
  Entity text_of(Entity connector) const { return component<LineLabel>(connector)->text_entity; }

  LabelGapSystem system;
};

// A horizontal connector from (-100, 0) to (100, 0) with a 60 by 20 label at its middle, and a vertical one
// from (0, -100) to (0, 100) with a 40 by 16 label at its middle: both labels lie on the crossing.
class CrossingLabels : public LabelSync {
 protected:
  CrossingLabels() {
    across = labelled(-100, 0, 100, 0, 60, 20);
    down = labelled(0, -100, 0, 100, 40, 16);
    frame();
  }
  Entity across;
  Entity down;
};

TEST_F(CrossingLabels, EachCrossingConnectorOpensForTheOthersLabelOnly) {
  // A gap's half size is half the text plus 2: 60 by 20 gives 30 + 2 = 32 and 10 + 2 = 12, and 40
  // by 16 gives 22 and 10.
  EXPECT_EQ(component<LineGap>(across), (LineGap{32, 12, text_of(across), 0.5f, 0}));
  EXPECT_EQ(component<LineGap>(down), (LineGap{22, 10, text_of(down), 0.5f, 0}));
  EXPECT_EQ(gaps_of(across), (std::vector<GapBox>{{0, 0, 23, 11, 0}})) << "the vertical label grown by 1";
  // The horizontal label's half size of 32 by 12, grown by 1 on each side, gives 33 by 13. A
  // connector's own label does not show up in its list, since its LineGap already covers it.
  EXPECT_EQ(gaps_of(down), (std::vector<GapBox>{{0, 0, 33, 13, 0}}));
  const auto* cache = world.resource<LabelRectCache>();
  ASSERT_NE(cache, nullptr);
  EXPECT_EQ(cache->rects.size(), 2u);
  EXPECT_EQ(cache->rects.at(across), (LabelRect{across, 0, 0, 32, 12, 0}));
  EXPECT_TRUE(actions().empty()) << "texts already on their connectors need no action";
}

// The idle frame must not reach the sync at all. The recoloured text then leads to one incremental
// run that lays out that text alone.
TEST_F(CrossingLabels, AnIdleFrameCallsNothingAndAColourChangeRunsOverItsConnector) {
  const std::size_t calls = system.sync_calls();
  frame();
  EXPECT_EQ(system.sync_calls(), calls);

  world.get_mut<core::text::TextBoxContent>(text_of(down))->color = core::text::Color{1, 0, 0, 1};
  world.changes.mark_changed<core::text::TextBoxContent>(text_of(down));
  // The system is run without ending the frame, because the last check needs the record of what
  // the run wrote.
  system.run(world, nullptr);
  EXPECT_EQ(system.sync_calls(), calls + 1);
  EXPECT_EQ(system.last_summary().mode, LabelSyncMode::Incremental);
  EXPECT_EQ(system.last_summary().laid_out_texts, std::vector<Entity>{text_of(down)});
  EXPECT_EQ(gaps_of(across), (std::vector<GapBox>{{0, 0, 23, 11, 0}}));
  EXPECT_FALSE(world.changes.changed_entities_of<core::LineGeometry>().contains(across))
      << "an unchanged gap list is not written";
}

// The moved text belongs to no label. The change is enough to start a sync, which then finds no
// connector concerned and must leave the cached rectangles as they were.
TEST_F(CrossingLabels, AChangeOfNoLabelsConcernFindsNothingToDo) {
  const Entity elsewhere = text_entity();
  world.get_mut<core::Transform>(elsewhere)->position = {5, 5};
  world.changes.mark_changed<core::Transform>(elsewhere);
  const auto before = world.resource<LabelRectCache>()->rects;
  system.run(world, nullptr);
  EXPECT_EQ(system.last_summary().mode, LabelSyncMode::Nothing);
  EXPECT_EQ(world.resource<LabelRectCache>()->rects, before);
}

TEST_F(CrossingLabels, MovingALabelledConnectorAwayClosesTheOtherOnesGapInTheSameRun) {
  // Also the connector under the old place of the label loses its gap when only the label's connector is
  // known to have changed.
  const Entity plain = straight(-30, -50, -30, 50);
  frame();
  ASSERT_EQ(gaps_of(plain), (std::vector<GapBox>{{0, 0, 33, 13, 0}}));

  ASSERT_TRUE(codec("line").replace(world, across, json{{"type", "line"}, {"startX", -100}, {"startY", 300},
                                                       {"endX", 100}, {"endY", 300}}));
  // Nothing is recorded for the plain connector itself. That it crossed the label can be known
  // only from the rectangle kept for the label's old place.
  system.run(world, nullptr);
  EXPECT_EQ(system.last_summary().mode, LabelSyncMode::Incremental);
  EXPECT_FALSE(gaps_of(plain));
  EXPECT_FALSE(gaps_of(down));
  EXPECT_FALSE(gaps_of(across)) << "the vertical label is not over it any more";
  EXPECT_FLOAT_EQ(component<core::Transform>(text_of(across))->position.y, 300) << "the text went along";
  EXPECT_EQ(world.resource<LabelRectCache>()->rects.at(across), (LabelRect{across, 0, 300, 32, 12, 0}));
}

TEST_F(CrossingLabels, IncrementalAndFullRunsAgree) {
  // A third connector joins under the horizontal label; its record alone is new.
  const Entity plain = straight(28, -50, 28, 50);
  system.run(world, nullptr);
  EXPECT_EQ(system.last_summary().mode, LabelSyncMode::Incremental);
  const auto incremental = gaps_of(plain);
  EXPECT_EQ(incremental, (std::vector<GapBox>{{0, 0, 33, 13, 0}}));
  // A structural change forces the run over all connectors, whose result must equal what the
  // incremental run found.
  world.changes.structure_changed = true;
  frame();
  EXPECT_EQ(system.last_summary().mode, LabelSyncMode::Full);
  EXPECT_EQ(gaps_of(plain), incremental);
  EXPECT_EQ(gaps_of(across), (std::vector<GapBox>{{0, 0, 23, 11, 0}}));
}

// Each pass gives the connector a stale gap list in advance and lays a label right across it. The
// list must be gone after the run, so it is not enough for the system to skip such connectors.
TEST_F(LabelSync, OutlinesAndMindMapConnectorsNeverOpenForALabel) {
  for (const bool outline : {true, false}) {
    const Entity under = straight(0, -50, 0, 50);
    if (outline) {
      (void)world.insert_component(under, core::Geometry{});
    } else {
      (void)world.insert_component(under, core::LineElementNoSelection{});
    }
    (void)world.insert_component(under, LineGapList{{GapBox{0, 0, 5, 5, 0}}});
    (void)labelled(-100, 0, 100, 0, 60, 20);
    world.changes.structure_changed = true;
    frame();
    EXPECT_FALSE(gaps_of(under)) << (outline ? "outline" : "no-selection marker");
  }
}

TEST_F(LabelSync, ALabelWithoutGapGetsOneSizedToItsTextInTheSameRun) {
  // A position of 0.25 on a path 200 long puts the text at x = 50. The gap is removed before the
  // run, so its new position has to come from the label.
  const Entity line = labelled(0, 0, 200, 0, 60, 20, 0.25f);
  (void)world.remove_component<LineGap>(line);
  frame();
  EXPECT_EQ(component<LineGap>(line), (LineGap{32, 12, text_of(line), 0.25f, 0}));
  EXPECT_FLOAT_EQ(component<core::Transform>(text_of(line))->position.x, 50);
}

TEST_F(LabelSync, ADeletedTextDropsTheLabelWithAnActionThatCannotBeUndone) {
  const Entity line = labelled(0, 0, 200, 0, 60, 20);
  frame();
  forget_actions();
  // Only the text is despawned, which leaves a label naming an entity that no longer exists. Label
  // and gap both go, and the action has an empty inverse.
  ASSERT_TRUE(world.despawn(text_of(line)));
  frame();
  EXPECT_FALSE(component<LineLabel>(line));
  EXPECT_FALSE(component<LineGap>(line));
  EXPECT_EQ(actions(), json::array({json{{"forward", json::array({json{{"type", "remove_component"},
                                                                       {"entity", line.to_bits()},
                                                                       {"component_type", "line.label"}}})},
                                         {"inverse", json::array()}}}));
}

TEST_F(LabelSync, ALabelTextIsHungOnItsConnectorWithAnActionThatUndoesIt) {
  const Entity line = straight(0, 0, 200, 0);
  const Entity loose = label_text(60, 20);
  add_label(line, loose, 0.5f);
  const Entity other_line = straight(0, 100, 200, 100);
  const Entity elsewhere = straight(0, 900, 10, 900);
  // This text already has another parent, so its undo must hang it back there, whereas the undo
  // for the loose one removes the parent altogether.
  const Entity moved = label_text(60, 20);
  (void)world.insert_component(moved, core::Parent{elsewhere});
  add_label(other_line, moved, 0.5f);
  frame();

  EXPECT_EQ(component<core::Parent>(loose), (core::Parent{line}));
  EXPECT_EQ(component<core::Parent>(moved), (core::Parent{other_line}));
  const json set_parent_of_loose{{"type", "set_component"},
                                 {"entity", loose.to_bits()},
                                 {"component", {{"type", "parent"}, {"entity", line.to_bits()}}}};
  const json set_parent_of_moved{{"type", "set_component"},
                                 {"entity", moved.to_bits()},
                                 {"component", {{"type", "parent"}, {"entity", other_line.to_bits()}}}};
  const json back_to_elsewhere{{"type", "set_component"},
                               {"entity", moved.to_bits()},
                               {"component", {{"type", "parent"}, {"entity", elsewhere.to_bits()}}}};
  const json unparent_loose{
      {"type", "remove_component"}, {"entity", loose.to_bits()}, {"component_type", "parent"}};
  const json expected = json::array(
      {json{{"forward", json::array({set_parent_of_loose})}, {"inverse", json::array({unparent_loose})}},
       json{{"forward", json::array({set_parent_of_moved})}, {"inverse", json::array({back_to_elsewhere})}}});
  // Connectors are visited in the world's order; the test does not depend on it.
  const json got = actions();
  // The count is asserted before the list is compared in either order, so that a surplus or absent
  // action is reported with the whole queue.
  ASSERT_EQ(got.size(), 2u) << got.dump();
  EXPECT_TRUE((got == expected) || (got == json::array({expected[1], expected[0]}))) << got.dump();

  forget_actions();
  world.changes.structure_changed = true;
  frame();
  EXPECT_TRUE(actions().empty()) << "a text already on its connector needs no action";
}

TEST_F(LabelSync, OneRunsActionsComeReparentingThenDropsThenPositions) {
  // Made in this order so that the world's query order differs from the order of the actions.
  const Entity dragged = labelled(0, 0, 200, 0, 60, 20, 0.5f);
  const Entity orphaned = labelled(0, 100, 200, 100, 60, 20);
  const Entity loose_line = straight(0, 200, 200, 200);
  const Entity loose = label_text(60, 20);
  add_label(loose_line, loose, 0.5f);
  (void)world.remove_component<core::Parent>(loose);
  // This frame settles the board and hangs the loose text on its line. Its action is then dropped,
  // and the parent is taken away once more below so that the next run has to set it again.
  frame();
  forget_actions();

  // The label handle's commit moves the gap along the path; the sync carries it into the label.
  world.get_mut<LineGap>(dragged)->t = 0.75f;
  world.changes.mark_changed<core::LineGeometry>(dragged);
  ASSERT_TRUE(world.despawn(text_of(orphaned)));
  (void)world.remove_component<core::Parent>(loose);
  frame();

  const json got = actions();
  // The actions come in the reverse of the order in which the connectors were made: the loose text
  // first, then the orphaned label, then the dragged one.
  ASSERT_EQ(got.size(), 3u) << got.dump();
  EXPECT_EQ(got[0]["forward"][0]["component"]["type"], "parent");
  EXPECT_EQ(got[1]["forward"][0]["component_type"], "line.label");
  EXPECT_EQ(got[1]["forward"][0]["entity"], orphaned.to_bits());
  EXPECT_EQ(got[2]["forward"][0]["component"]["positionT"], 0.75);
  EXPECT_EQ(got[2]["inverse"][0]["component"]["positionT"], 0.5);
  EXPECT_EQ(got[2]["forward"][0]["entity"], dragged.to_bits());
}

TEST_F(LabelSync, ADraggedLabelKeepsItsPlace) {
  const Entity line = labelled(0, 0, 200, 0, 60, 20, 0.5f);
  // The line at x = 150 is where position 0.75 of the 200 long path lies. With the label still at
  // 0.5 its box ends at 100 + 33 = 133, so the line stays closed until the label is moved.
  const Entity under = straight(150, -50, 150, 50);
  frame();
  EXPECT_FALSE(gaps_of(under));

  // What the label handle's commit leaves: the gap at its new place and the connector marked.
  world.get_mut<LineGap>(line)->t = 0.75f;
  world.changes.mark_changed<core::LineGeometry>(line);
  frame();
  EXPECT_FLOAT_EQ(component<LineLabel>(line)->position_t, 0.75f);
  EXPECT_FLOAT_EQ(component<core::Transform>(text_of(line))->position.x, 150);
  EXPECT_EQ(gaps_of(under), (std::vector<GapBox>{{150, 0, 33, 13, 0}}));
  forget_actions();

  // Later frames leave it there.
  world.changes.structure_changed = true;
  frame();
  EXPECT_FLOAT_EQ(component<LineLabel>(line)->position_t, 0.75f);
  EXPECT_FLOAT_EQ(component<LineGap>(line)->t, 0.75f);
  EXPECT_TRUE(actions().empty());
}

TEST_F(LabelSync, AfterABakeTheLabelTextIsPlacedOnTheTurnedPath) {
  // A connector from (0, 0) to (200, 0) turned a quarter turn about its middle: on the board it runs from
  // (100, -100) to (100, 100), and its label at 0.25 sits at (100, -50).
  const Entity line = labelled(0, 0, 200, 0, 60, 20, 0.25f);
  core::Transform turned;
  turned.rotation = std::numbers::pi_v<float> / 2;
  (void)world.insert_component(line, turned);
  LineSystem connectors;
  // The connector system has to run first, as it bakes the rotation into the geometry that the
  // label is then placed on. The path now starts at (100, -100), and a quarter of its length of
  // 200 further on is (100, -50).
  connectors.run(world, nullptr);
  frame();
  const auto geometry = *component<core::LineGeometry>(line);
  ASSERT_NEAR(geometry.start.x, 100, 1e-3);
  const auto text = *component<core::Transform>(text_of(line));
  EXPECT_NEAR(text.position.x, 100, 1e-3);
  EXPECT_NEAR(text.position.y, -50, 1e-3);
  EXPECT_FLOAT_EQ(component<LineLabel>(line)->position_t, 0.25f);
}

// Treating the connector as its own text would make it its own parent and move it to its own
// middle, so the run must write nothing at all.
TEST_F(LabelSync, ALabelNamingItsOwnConnectorIsLeftAlone) {
  const Entity line = straight(0, 0, 200, 0);
  add_label(line, line, 0.5f);
  const auto before = *component<core::Transform>(line);
  frame();
  EXPECT_FALSE(component<core::Parent>(line));
  EXPECT_EQ(component<core::Transform>(line), before);
  EXPECT_TRUE(actions().empty());
}

TEST_F(LabelSync, TwoLabelsNamingOneTextDoNotTakeItFromEachOther) {
  const Entity first = straight(0, 0, 200, 0);
  const Entity second = straight(0, 100, 200, 100);
  const Entity shared = label_text(60, 20);
  add_label(first, shared, 0.5f);
  add_label(second, shared, 0.5f);
  // One of the two connectors takes the text in this run; which one is left open, since the test
  // just remembers the owner.
  frame();
  const auto owner = component<core::Parent>(shared);
  ASSERT_TRUE(owner);
  EXPECT_EQ(actions().size(), 1u) << actions().dump();
  const auto place = *component<core::Transform>(shared);

  forget_actions();
  // The actions are not dropped between the two runs, so a text handed to the other connector and
  // back again would still show up in the queue.
  for (int i = 0; i < 2; ++i) {
    world.changes.structure_changed = true;
    frame();
  }
  EXPECT_EQ(component<core::Parent>(shared), owner);
  EXPECT_EQ(component<core::Transform>(shared), place);
  EXPECT_TRUE(actions().empty()) << actions().dump();
}

TEST_F(LabelSync, AGapLeftByAGoneLabelIsDroppedButOneWhoseTextIsTheFirstEntityStays) {
  // The world's first entity has the handle that also stands for no entity.
  const Entity first = world.spawn();
  // If the first entity equals the default handle, a gap cannot be judged stale by its text
  // handle. Both gaps below name the same handle, and what tells them apart is whether their
  // connector has a label.
  ASSERT_EQ(first, Entity{});
  (void)world.insert_component(first, core::Transform{});
  (void)world.insert_component(first, test::laid_out_text(60, {38}));
  (void)world.insert_component(first, core::BoundingBox{{-30, -10}, {30, 10}});
  const Entity line = straight(0, 0, 200, 0);
  add_label(line, first, 0.5f);
  // A gap that no label owns any more, as a removal elsewhere can leave one.
  const Entity leftover = straight(0, 100, 200, 100);
  (void)world.insert_component(leftover, LineGap{10, 10, Entity{}, 0.5f, 0});
  const Entity under = straight(100, -50, 100, 50);
  frame();
  EXPECT_EQ(component<LineGap>(line), (LineGap{32, 12, first, 0.5f, 0}));
  EXPECT_EQ(gaps_of(under), (std::vector<GapBox>{{100, 0, 33, 13, 0}}));
  EXPECT_FALSE(component<LineGap>(leftover));
}

TEST_F(LabelSync, ASlowRunIsLogged) {
  // With 4 ms between two reads, a run that reads the clock once at its start and once at its end
  // measures exactly 4.00ms. The world holds a pointer to this clock, so it has to live until the
  // run is over.
  EveryReadClock slow(std::chrono::milliseconds(4));
  world.insert_resource(core::WorldClock{&slow});
  (void)labelled(0, 0, 200, 0, 60, 20);
  kavelo::testing::LogCapture log("debug");
  system.run(world, nullptr);
  EXPECT_EQ(log.lines(), std::vector<std::string>{
                             "debug quillmere_plugin_line::plugin: perf line.label_gap_system took 4.00ms"});
}

// Plain float comparison treats the two zeros as equal and cannot place a NaN, which would not
// give a sort a consistent order. Fields are compared from first to last: in the third case 5
// before 6 settles it, although the later fields are larger in the first box.
TEST(GapLists, TheOrderComparesEachFieldInTheTotalOrder) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_TRUE(gap_box_before({-0.0f, 0, 1, 1, 0}, {0.0f, 0, 1, 1, 0}));
  EXPECT_FALSE(gap_box_before({0.0f, 0, 1, 1, 0}, {-0.0f, 0, 1, 1, 0}));
  EXPECT_TRUE(gap_box_before({1, 5, 1, 1, 0}, {1, 6, 0, 0, 0}));
  EXPECT_TRUE(gap_box_before({1, 5, 1, 1, 0}, {1, 5, 1, 1, 0.5f}));
  EXPECT_TRUE(gap_box_before({1, 5, 1, 1, 0}, {1, 5, 1, 1, nan})) << "a NaN sorts after every number";
  EXPECT_FALSE(gap_box_before({1, 5, 1, 1, 0}, {1, 5, 1, 1, 0}));
}

// Centre and half size tolerate 0.0009 and 0.0005 respectively in no more than their own field;
// the cases show a centre shift of 0.0009 ignored, and 0.002 counted for a centre, a half size and
// an angle. A missing list and a different number of boxes count as differences too.
TEST(GapLists, ADifferenceCountsOnlyBeyondItsTolerance) {
  const LineGapList stored{{GapBox{10, 10, 5, 5, 0.5f}}};
  const struct {
    std::string name;
    const LineGapList* current;
    std::vector<GapBox> items;
    bool differs;
  } cases[] = {
      {"no list yet", nullptr, {{10, 10, 5, 5, 0.5f}}, true},
      {"the same", &stored, {{10, 10, 5, 5, 0.5f}}, false},
      {"a centre moved by less than 0.001", &stored, {{10.0009f, 10, 5, 5, 0.5f}}, false},
      {"a centre moved by 0.002", &stored, {{10.002f, 10, 5, 5, 0.5f}}, true},
      {"a half size grown by 0.002", &stored, {{10, 10, 5, 5.002f, 0.5f}}, true},
      {"an angle turned by 0.0005", &stored, {{10, 10, 5, 5, 0.5005f}}, false},
      {"an angle turned by 0.002", &stored, {{10, 10, 5, 5, 0.502f}}, true},
      {"one more", &stored, {{10, 10, 5, 5, 0.5f}, {20, 10, 5, 5, 0}}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(gap_list_differs(c.current, c.items), c.differs) << c.name;
}

TEST(GapLists, AGapIsTheLabelGrownByOneAndNeverThinnerThanHalf) {
  EXPECT_EQ(gap_box_of(LabelRect{Entity{}, 3, 4, 10, 6, 0.25f}), (GapBox{3, 4, 11, 7, 0.25f}));
  // Growing by 1 gives -2 + 1 = -1 and -0.75 + 1 = 0.25, both below the least half size, so each
  // is raised to 0.5. Centre and angle are taken over unchanged.
  EXPECT_EQ(gap_box_of(LabelRect{Entity{}, 3, 4, -2, -0.75f, 0}), (GapBox{3, 4, 0.5f, 0.5f, 0}));
}

}  // namespace
}  // namespace quillmere::plugins::line
