// The voting system on a bare world, without a host or a GPU: the scenes a vote goes through, and what a
// frame writes.

#include "quillmere/plugins/voting/system/voting_system.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/button.hpp"
#include "quillmere/core/components/element_flags.hpp"
#include "quillmere/core/components/element_marker.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/local_z.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/components/shape_style.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/frame_resources.hpp"
#include "quillmere/core/plugins/plugin_settings.hpp"
#include "quillmere/core/text/text_content.hpp"
#include "quillmere/renderer/frame/host_resources.hpp"

namespace quillmere::plugins::voting {
namespace {

using core::Entity;
using core::text::TextContent;
using nlohmann::json;

constexpr utils::Color white{1.0f, 1.0f, 1.0f, 1.0f};
constexpr utils::Color accent{0.36f, 0.40f, 0.95f, 1.0f};
constexpr utils::Color grey{0.62f, 0.64f, 0.70f, 1.0f};
// The text colours repeat the fill colours as arrays because `TextContent` stores its colour in
// that form.
constexpr std::array<float, 4> white_text{1.0f, 1.0f, 1.0f, 1.0f};
constexpr std::array<float, 4> accent_text{0.36f, 0.40f, 0.95f, 1.0f};
constexpr std::array<float, 4> dark_text{0.2f, 0.15f, 0.1f, 1.0f};

// By default 3 − 1 = 2 votes are left, candidate 11 has no count and candidate 12 has 2. An
// override replaces a whole top-level key: passing `counts` with just "11" would drop the count of
// "12".
json running_vote(json overrides = json::object()) {
  json state{{"status", "active"},          {"myStatus", "joined"},
             {"myFinished", false},         {"votesPerParticipant", 3},
             {"myVotesUsed", 1},            {"candidateIds", json::array({"11", "12"})},
             {"counts", json{{"12", 2}}}};
  state.update(overrides);
  return state;
}

// Leaves out the voter's own status, since results are shown to people who did not join as well.
// Id 13 is listed even in tests that create no such entity, where it is skipped.
json ended_vote(json counts) {
  return json{{"status", "ended"}, {"candidateIds", json::array({"11", "12", "13"})}, {"counts", std::move(counts)}};
}

// What one badge shows, read back from the world.
struct Shown {
  Entity badge;
  Entity label;
  core::Transform transform;
  core::Fill fill;
  std::string text;
  float font_size = 0.0f;
  std::array<float, 4> text_color{};
  // Empty when the badge has no `ClickAction`, which is how the tests tell that it cannot be
  // clicked.
  std::optional<core::ClickAction> click;
};

class VotingScenes : public ::testing::Test {
 protected:
  // A board element of 80 × 40 centred at (x, y) under the wire id: its top-right corner is (x + 40, y − 20).
  Entity candidate(std::uint64_t wire_id, float x, float y) {
    const Entity entity = world.local_entity_for_wire_id(wire_id);
    place(entity, x, y);
    return entity;
  }

  // Gives an entity what a candidate needs: a position and bounds to anchor the badge at, and the
  // marker that makes it a board element.
  void place(Entity entity, float x, float y) {
    EXPECT_TRUE(world.insert_component(entity, core::Transform{.position = {x, y}}));
    EXPECT_TRUE(world.insert_component(entity, core::BoundingBox{{-40.0f, -20.0f}, {40.0f, 20.0f}}));
    EXPECT_TRUE(world.insert_component(entity, core::ElementMarker{}));
  }

  // Only stores the settings; the system reads them at the next `frame()`.
  void configure(json state) { core::store_plugin_settings(world, "voting", std::move(state)); }
  void zoom(float value) { world.insert_resource(core::ViewZoom{value}); }
  void frame() { system.run(world, nullptr); }

  // Returns nothing if the system holds no badge for the candidate. A badge that exists must still
  // have its transform, fill and text, as these are dereferenced unchecked; a test that removes
  // one has to read the world directly.
  std::optional<Shown> shown(Entity candidate) const {
    const auto found = system.badges.find(candidate);
    if (found == system.badges.end()) return std::nullopt;
    Shown out;
    out.badge = found->second.badge;
    out.label = found->second.label;
    out.transform = *world.get<core::Transform>(out.badge);
    out.fill = *world.get<core::Fill>(out.badge);
    const auto content = world.get<TextContent>(out.label);
    out.text = content->text;
    out.font_size = content->font_size;
    out.text_color = content->color;
    if (const auto click = world.get<core::ClickAction>(out.badge)) out.click = *click;
    return out;
  }

  // Counts in the world, not in `system.badges`, so that a badge entity the system has forgotten
  // but not despawned is noticed.
  std::size_t badges_in_world() const {
    std::size_t count = 0;
    for (auto [entity, marker] : world.query<const core::ButtonMarker>()) count += entity.generation != 0 ? 1 : 0;
    return count;
  }

  core::WorldContext world;
  VotingSystem system;
};

TEST_F(VotingScenes, AVoterSeesAPlusOnUncountedCandidatesAndTheCountOnCountedOnes) {
  const Entity uncounted = candidate(11, 100.0f, 100.0f);
  const Entity counted = candidate(12, 300.0f, 100.0f);
  configure(running_vote());
  // Sizes are stored in world units, so the checks multiply by the zoom to get pixels: at zoom 2
  // the plus has font size 10 for 20 pixels, and the digit 7 for 14.
  zoom(2.0f);
  frame();

  ASSERT_EQ(system.badges.size(), 2u);
  const auto plus = shown(uncounted);
  ASSERT_TRUE(plus);
  EXPECT_EQ(plus->fill, core::Fill::solid_color(white));
  EXPECT_EQ(plus->text, "+");
  EXPECT_EQ(plus->text_color, accent_text);
  EXPECT_FLOAT_EQ(plus->font_size * 2.0f, 20.0f) << "20 pixels on screen";
  ASSERT_TRUE(plus->click);
  EXPECT_EQ(plus->click->action, "vote_cast");
  // The payload names the candidate by its id as a string, in the form the vote state uses.
  EXPECT_EQ(plus->click->payload, (json{{"candidate", "11"}}));

  const auto two = shown(counted);
  ASSERT_TRUE(two);
  EXPECT_EQ(two->fill, core::Fill::solid_color(accent));
  EXPECT_EQ(two->text, "2");
  EXPECT_EQ(two->text_color, white_text);
  EXPECT_FLOAT_EQ(two->font_size * 2.0f, 14.0f);
  ASSERT_TRUE(two->click);
  EXPECT_EQ(two->click->payload, (json{{"candidate", "12"}}));
}

TEST_F(VotingScenes, BadgesAreMarkedButtonsAboveTheBoardAndNeverElements) {
  const Entity element = candidate(11, 100.0f, 100.0f);
  configure(running_vote());
  frame();
  const auto badge = shown(element);
  ASSERT_TRUE(badge);
  const core::WorldContext& w = world;
  EXPECT_TRUE(w.world.has<core::ButtonMarker>(badge->badge));
  // Marked as a button but without a button configuration: the click behaviour comes from
  // `ClickAction` alone.
  EXPECT_FALSE(w.world.has<core::ButtonConfig>(badge->badge));
  EXPECT_TRUE(w.world.has<core::NonSelectable>(badge->badge));
  EXPECT_FALSE(w.world.has<core::ElementMarker>(badge->badge));
  EXPECT_FALSE(w.world.has<core::EntityType>(badge->badge));
  EXPECT_EQ(*w.get<core::ZIndex>(badge->badge), (core::ZIndex{60, core::ZIndex::overlay_layer}));
  // The candidate's top-right corner is (140, 80) and the badge's centre lies 7 pixels inside it
  // on both axes. With no zoom resource the zoom is 1, which gives (133, 87).
  EXPECT_EQ(badge->transform, (core::Transform{.position = {133.0f, 87.0f}}));

  EXPECT_EQ(w.get<core::Parent>(badge->label)->entity, badge->badge);
  EXPECT_TRUE(w.world.has<core::NonSelectable>(badge->label));
  EXPECT_FALSE(w.world.has<core::ElementMarker>(badge->label));
  EXPECT_EQ(*w.get<core::LocalZ>(badge->label), core::LocalZ{1});
  const auto content = w.get<TextContent>(badge->label);
  EXPECT_EQ(content->font_id, "roboto");
  EXPECT_FALSE(content->bold);
  EXPECT_FALSE(content->italic);
  EXPECT_EQ(content->z, 0.0f);
}

TEST_F(VotingScenes, WhoMayNotVoteSeesOnlyCountedCandidatesAndCannotClick) {
  struct Case {
    const char* name;
    json overrides;
  };
  // Each case breaks one condition of `can_vote()`; the first leaves 3 − 3 = 0 votes.
  const std::vector<Case> cases = {
      {"votes used up", json{{"myVotesUsed", 3}}},
      {"finished", json{{"myFinished", true}}},
      {"not joined", json{{"myStatus", nullptr}}},
  };
  for (const Case& c : cases) {
    // World and system are replaced together, because the system's badge map holds entities of the
    // world it last ran on.
    core::WorldContext fresh;
    world = std::move(fresh);
    system = VotingSystem{};
    const Entity uncounted = candidate(11, 100.0f, 100.0f);
    const Entity counted = candidate(12, 300.0f, 100.0f);
    configure(running_vote(c.overrides));
    frame();
    EXPECT_FALSE(shown(uncounted)) << c.name;
    const auto two = shown(counted);
    ASSERT_TRUE(two) << c.name;
    EXPECT_EQ(two->fill, core::Fill::solid_color(accent)) << c.name;
    EXPECT_EQ(two->text, "2") << c.name;
    EXPECT_FALSE(two->click) << c.name;
    EXPECT_EQ(badges_in_world(), 1u) << c.name;
  }
}

TEST_F(VotingScenes, AnEndedVoteColoursEachCountByItsShareOfTheHighest) {
  const Entity most = candidate(11, 100.0f, 100.0f);
  const Entity half = candidate(12, 300.0f, 100.0f);
  const Entity none = candidate(13, 500.0f, 100.0f);
  // The highest count is 4, so the shares are 1, 0.5 and 0. Above 0.5 the text is white, at 0.5 it
  // is still dark, and a count of zero takes the grey fill with white text instead of a colour
  // from the scale.
  configure(ended_vote(json{{"11", 4}, {"12", 2}, {"13", 0}}));
  frame();

  const auto four = shown(most);
  ASSERT_TRUE(four);
  EXPECT_NEAR(four->fill.start.r, 0.86f, 1e-6);
  EXPECT_NEAR(four->fill.start.g, 0.24f, 1e-6);
  EXPECT_NEAR(four->fill.start.b, 0.11f, 1e-6);
  EXPECT_EQ(four->text, "4");
  EXPECT_EQ(four->text_color, white_text);
  EXPECT_FALSE(four->click);

  const auto two = shown(half);
  ASSERT_TRUE(two);
  EXPECT_NEAR(two->fill.start.r, 0.925f, 1e-6);
  EXPECT_NEAR(two->fill.start.g, 0.565f, 1e-6);
  EXPECT_NEAR(two->fill.start.b, 0.415f, 1e-6);
  EXPECT_EQ(two->text_color, dark_text) << "0.5 is not above 0.5";
  EXPECT_FALSE(two->click);

  const auto zero = shown(none);
  ASSERT_TRUE(zero);
  EXPECT_EQ(zero->fill, core::Fill::solid_color(grey));
  EXPECT_EQ(zero->text, "0");
  EXPECT_EQ(zero->text_color, white_text);
  EXPECT_FALSE(zero->click);
}

TEST_F(VotingScenes, AnEndedVoteWithoutCountsShowsGreyZeros) {
  const std::vector<Entity> candidates = {candidate(11, 100.0f, 100.0f), candidate(12, 300.0f, 100.0f),
                                          candidate(13, 500.0f, 100.0f)};
  // With no counts the highest is 0 and a share would be 0 / 0, so grey has to be chosen before
  // any division.
  configure(json{{"status", "ended"}, {"candidateIds", json::array({"11", "12", "13"})}});
  frame();
  for (const Entity entity : candidates) {
    const auto badge = shown(entity);
    ASSERT_TRUE(badge);
    EXPECT_EQ(badge->fill, core::Fill::solid_color(grey));
    EXPECT_EQ(badge->text, "0");
    EXPECT_FALSE(badge->click);
  }
}

TEST_F(VotingScenes, OneEntityNamedTwiceGetsOneBadge) {
  const Entity element = candidate(11, 100.0f, 100.0f);
  // The entity's own bits, a different number from its wire id 11 that leads to the same entity.
  // Comparing ids would miss this repeat, so repeats have to be judged by the resolved entity.
  const std::string own_id = std::to_string(element.to_bits());
  struct Case {
    const char* name;
    json ids;
  };
  const std::vector<Case> cases = {
      {"the same id twice", json::array({"11", "+11", "11"})},
      {"its wire id and its local id", json::array({"11", own_id})},
  };
  for (const Case& c : cases) {
    configure(running_vote(json{{"candidateIds", c.ids}}));
    frame();
    EXPECT_EQ(system.badges.size(), 1u) << c.name;
    EXPECT_EQ(badges_in_world(), 1u) << c.name;
    // Anchors are checked as well as badges: a repeat that got its own anchor would go unnoticed
    // in a map keyed by entity.
    EXPECT_EQ(system.anchors.size(), 1u) << c.name;
  }
}

// Repeats are remembered by position from frame to frame; they must still be found when the list grows or a
// position comes to name another entity.
TEST_F(VotingScenes, RepeatsAreFoundAfterTheListOrItsEntitiesChange) {
  const Entity first = candidate(11, 100.0f, 100.0f);
  candidate(12, 300.0f, 100.0f);
  configure(running_vote(json{{"candidateIds", json::array({"12", "11"})}}));
  frame();
  ASSERT_EQ(system.badges.size(), 2u);

  // The list grows from two positions to four while naming the same two entities, so positions 2
  // and 3, counted from 0, are the repeats.
  configure(running_vote(json{{"candidateIds", json::array({"12", "11", "11", "12"})}}));
  frame();
  EXPECT_EQ(system.anchors.size(), 2u) << "the grown list repeats both";
  EXPECT_EQ(badges_in_world(), 2u);

  // Ids stay in the list while the entity behind "11" goes away, which leaves "12" at positions 0
  // and 3 and hence one anchor.
  ASSERT_TRUE(world.despawn(first));
  frame();
  EXPECT_EQ(system.anchors.size(), 1u);
  // The same wire id now leads to a new entity, although the configuration has not changed.
  // Resolved entities must therefore be looked at again in each frame.
  const Entity again = candidate(11, 100.0f, 100.0f);
  frame();
  EXPECT_EQ(system.anchors.size(), 2u) << "the new entity under the id is taken once";
  EXPECT_TRUE(shown(again));
  EXPECT_EQ(badges_in_world(), 2u);

  // The first position now names what the fourth does: the fourth becomes the repeat.
  configure(running_vote(json{{"candidateIds", json::array({"11", "11", "12", "12"})}}));
  // Position 2 held a repeat of 11 and now names 12 for the first time. If it were still skipped
  // as a repeat, position 3 would be wrongly judged as well.
  frame();
  EXPECT_EQ(system.anchors.size(), 2u);
  EXPECT_EQ(badges_in_world(), 2u);
}

TEST_F(VotingScenes, ACandidateWithoutBoundsGetsNoBadgeAndTheOthersKeepTheirs) {
  // Has a position and the element marker but no bounding box, so there is no corner to place a
  // badge at.
  const Entity boundless = world.local_entity_for_wire_id(11);
  ASSERT_TRUE(world.insert_component(boundless, core::ElementMarker{}));
  ASSERT_TRUE(world.insert_component(boundless, core::Transform{.position = {10.0f, 10.0f}}));
  const Entity bounded = candidate(12, 300.0f, 100.0f);
  configure(running_vote());
  frame();
  EXPECT_FALSE(shown(boundless));
  EXPECT_TRUE(shown(bounded));
  EXPECT_EQ(badges_in_world(), 1u);
}

TEST_F(VotingScenes, UnresolvableIdsAreSkipped) {
  const Entity element = candidate(12, 300.0f, 100.0f);
  // No entity in this world answers to the other three ids; they must neither stop the loop nor
  // cost "12" its badge.
  configure(running_vote(json{{"candidateIds", json::array({"99", "0", "12", "4294967295"})}}));
  frame();
  EXPECT_TRUE(shown(element));
  EXPECT_EQ(system.badges.size(), 1u);
}

// An id with no wire id of its own is read as a local entity only when that entity is a board element: the
// vote state comes from other users, who must not put a clickable badge on a label or another badge.
TEST_F(VotingScenes, ALocalIdNamesOnlyBoardElements) {
  // Has a transform and bounds like a real candidate and lacks just the element marker, so the
  // marker is what decides.
  const Entity helper = world.spawn();
  ASSERT_TRUE(world.insert_component(helper, core::Transform{.position = {50.0f, 50.0f}}));
  ASSERT_TRUE(world.insert_component(helper, core::BoundingBox{{-5.0f, -5.0f}, {5.0f, 5.0f}}));
  const Entity local_element = world.spawn();
  place(local_element, 200.0f, 200.0f);
  configure(running_vote(json{{"candidateIds", json::array({std::to_string(helper.to_bits()),
                                                            std::to_string(local_element.to_bits())})}}));
  frame();
  EXPECT_FALSE(shown(helper));
  const auto badge = shown(local_element);
  ASSERT_TRUE(badge);
  ASSERT_TRUE(badge->click);
  // The payload repeats the local id as it was given, since this element was not created under a
  // wire id.
  EXPECT_EQ(badge->click->payload, (json{{"candidate", std::to_string(local_element.to_bits())}}));

  // Not even another badge is a candidate.
  const Entity other_badge = badge->badge;
  // Names the badge left by the frame before. That entity still exists when the list is read, so
  // it has to be refused for not being a board element.
  configure(running_vote(json{{"candidateIds", json::array({std::to_string(other_badge.to_bits())})}}));
  frame();
  EXPECT_TRUE(system.badges.empty());
}

TEST_F(VotingScenes, ADeletedCandidateLosesItsBadgeNextFrame) {
  const Entity deleted = candidate(11, 100.0f, 100.0f);
  const Entity kept = candidate(12, 300.0f, 100.0f);
  configure(running_vote());
  frame();
  // Keeps the entity handles, because after the next frame the system no longer lists this badge
  // and its label, and both must be gone from the world.
  const auto before = shown(deleted);
  ASSERT_TRUE(before);
  ASSERT_TRUE(world.despawn(deleted));
  frame();
  EXPECT_FALSE(shown(deleted));
  EXPECT_FALSE(world.world.contains(before->badge));
  EXPECT_FALSE(world.world.contains(before->label));
  EXPECT_TRUE(shown(kept));
  EXPECT_EQ(badges_in_world(), 1u);
}

TEST_F(VotingScenes, ZoomingKeepsTheBadgesAndTheirScreenSize) {
  const Entity element = candidate(11, 100.0f, 100.0f);
  configure(running_vote());
  zoom(1.0f);
  frame();
  const auto at_one = shown(element);
  ASSERT_TRUE(at_one);
  zoom(2.0f);
  frame();
  const auto at_two = shown(element);
  ASSERT_TRUE(at_two);
  // A zoom change must go through the in-place update, so the same entities carry on with new
  // sizes.
  EXPECT_EQ(at_two->badge, at_one->badge) << "no badge is respawned";
  EXPECT_EQ(at_two->label, at_one->label);
  const auto geometry = world.get<core::Geometry>(at_two->badge);
  // 26 pixels at zoom 2 are 13 world units.
  EXPECT_FLOAT_EQ(geometry->values[0] * 2.0f, 26.0f) << "26 pixels wide";
  // The corner (140, 80) is 7 pixels from the centre on each axis.
  EXPECT_FLOAT_EQ((140.0f - at_two->transform.position.x) * 2.0f, 7.0f);
  // World y grows downwards, so the centre lies below the corner: 80 + 7 / 2 = 83.5.
  EXPECT_FLOAT_EQ((at_two->transform.position.y - 80.0f) * 2.0f, 7.0f);
  EXPECT_FLOAT_EQ(at_two->font_size * 2.0f, 20.0f);
  // The border is 7 % of the diameter, 1.82 pixels, so its world width at zoom 2 is 0.91.
  EXPECT_FLOAT_EQ(world.get<core::Stroke>(at_two->badge)->width * 2.0f, 0.07f * 26.0f);
}

TEST_F(VotingScenes, TheZoomComesFromTheCameraThenThePointerThenOne) {
  const Entity element = candidate(11, 100.0f, 100.0f);
  configure(running_vote());
  const auto diameter = [&] { return world.get<core::Geometry>(shown(element)->badge)->values[0]; };
  frame();
  EXPECT_FLOAT_EQ(diameter(), 26.0f) << "no resource: zoom 1";
  // A lower zoom needs a larger badge in world units: 26 / 0.5 = 52.
  world.insert_resource(renderer::HoverState{.hovered = std::nullopt, .pointer = {}, .zoom = 0.5f});
  frame();
  EXPECT_FLOAT_EQ(diameter(), 52.0f) << "the pointer's zoom";
  // The pointer's zoom of 0.5 is still stored, so 26 / 2 = 13 shows that the camera's value wins.
  zoom(2.0f);
  frame();
  EXPECT_FLOAT_EQ(diameter(), 13.0f) << "the camera's zoom comes first";
  // A zero would divide by zero. It is raised to 0.01, giving 26 / 0.01 = 2600, and does not fall
  // back to the pointer's zoom, which would give 52.
  zoom(0.0f);
  frame();
  EXPECT_FLOAT_EQ(diameter(), 2600.0f) << "held at 0.01";
}

TEST_F(VotingScenes, TheEndOfTheVoteReplacesTheBadgesInTheFrameThatReadsIt) {
  const Entity element = candidate(11, 100.0f, 100.0f);
  candidate(12, 300.0f, 100.0f);
  configure(running_vote());
  frame();
  const auto running = shown(element);
  ASSERT_TRUE(running && running->click);
  configure(ended_vote(json{{"11", 1}, {"12", 2}}));
  frame();
  const auto final_badge = shown(element);
  ASSERT_TRUE(final_badge);
  EXPECT_FALSE(final_badge->click);
  EXPECT_EQ(final_badge->text, "1");
  // The badge is replaced, not edited, so the old click action goes away with its entity.
  EXPECT_FALSE(world.world.contains(running->badge));
  // Three candidates are listed, but no entity exists for "13".
  EXPECT_EQ(badges_in_world(), 2u);
}

TEST_F(VotingScenes, NoVoteDespawnsEveryBadge) {
  struct Case {
    const char* name;
    std::optional<json> state;
  };
  // Three ways of having no vote: a state that is neither running nor ended, an explicit JSON
  // null, and a value that is not an object.
  const std::vector<Case> cases = {
      {"status none", json{{"status", "none"}}},
      {"null", json(nullptr)},
      {"not an object", json::array()},
  };
  for (const Case& c : cases) {
    candidate(11, 100.0f, 100.0f);
    configure(running_vote());
    frame();
    // The running vote also lists "12", which has no entity here, so one badge is expected.
    ASSERT_EQ(badges_in_world(), 1u) << c.name;
    configure(*c.state);
    frame();
    EXPECT_EQ(badges_in_world(), 0u) << c.name;
    EXPECT_TRUE(system.badges.empty()) << c.name;
    // The next case configures the same running vote again. A signature left over from this one
    // would make that vote look unchanged, and its badges would not be built.
    EXPECT_FALSE(system.structure_signature) << c.name;
    EXPECT_EQ(system.layout_signature, 0u) << c.name;
    // Only the badges and their labels went: the candidate stays.
    EXPECT_TRUE(world.entity_for_wire_id(11)) << c.name;
  }
}

TEST_F(VotingScenes, ASettledBoardWritesNothing) {
  const Entity moved = candidate(11, 100.0f, 100.0f);
  candidate(12, 300.0f, 100.0f);
  configure(running_vote());
  frame();
  // The first frame spawns the badges and so has to write; the record starts empty from here.
  world.changes.clear();
  const std::uint64_t counter = world.change_counter;

  // Checks the tracker and the counter, so a write that reached just one of them would still show
  // up.
  const auto expect_nothing_written = [&](const char* what) {
    EXPECT_TRUE(world.changes.is_clean()) << what;
    EXPECT_EQ(world.change_counter, counter) << what;
  };
  frame();
  frame();
  expect_nothing_written("unchanged frames");

  // A pan moves the view, not the anchors, which are world points.
  world.insert_resource(renderer::ViewResource{.x = 500.0f, .y = -200.0f, .half_width = 640.0f, .half_height = 360.0f});
  // The zoom equals the 1 used so far without a resource, so nothing about the sizes may change;
  // only the view and the pointer move.
  world.insert_resource(renderer::HoverState{.hovered = std::nullopt, .pointer = {30.0f, 40.0f}, .zoom = 1.0f});
  frame();
  expect_nothing_written("a pan");

  // Another plug-in's configuration and the same candidates listed in another order.
  core::store_plugin_settings(world, "grid", json{{"visible", true}});
  // The order of the candidates does not affect what is shown, so it must not change the
  // signatures.
  configure(running_vote(json{{"candidateIds", json::array({"12", "11"})}}));
  frame();
  expect_nothing_written("the same vote again");

  // Positions count to a quarter of a world unit.
  world.get_mut<core::Transform>(moved)->position.x += 0.1f;
  // The corner moves from 140 to 140.1, which is 560.4 quarters and rounds to the same 560.
  frame();
  expect_nothing_written("a move below a quarter unit");
}

TEST_F(VotingScenes, AZoomChangeRewritesOnlyTheBadgesSizedParts) {
  const Entity first = candidate(11, 100.0f, 100.0f);
  const Entity second = candidate(12, 300.0f, 100.0f);
  configure(running_vote());
  frame();
  // Clears what building the badges wrote, so that the record holds the zoom frame alone.
  world.changes.clear();
  zoom(2.0f);
  frame();

  const core::ChangeTracker& changes = world.changes;
  EXPECT_TRUE(changes.spawned.empty());
  EXPECT_TRUE(changes.despawned.empty());
  EXPECT_TRUE(changes.created.empty());
  core::EntitySet parts;
  for (const Entity candidate : {first, second}) {
    parts.insert(system.badges.at(candidate).badge);
    parts.insert(system.badges.at(candidate).label);
  }
  // Equal sizes here and membership in the loop below together make the two sets the same: two
  // badges and two labels, without the candidates.
  EXPECT_EQ(changes.changed.size(), parts.size());
  for (const Entity entity : changes.changed) EXPECT_TRUE(parts.contains(entity)) << entity;

  // The parts that may change because they depend on the pixel size. The list is an upper limit:
  // the loop rejects other types, and the checks after it require that the shadow and the text
  // were in fact rewritten.
  const std::vector<core::TypeId> rewritten = {
      core::TypeId::of<core::Transform>(), core::TypeId::of<core::Geometry>(), core::TypeId::of<core::Stroke>(),
      core::TypeId::of<core::Shadow>(),    core::TypeId::of<core::BoundingBox>(), core::TypeId::of<TextContent>()};
  for (const auto& [type, entities] : changes.changed_by_type) {
    // A type can be present with an empty set, which does not count as a change.
    if (entities.empty()) continue;
    EXPECT_NE(std::find(rewritten.begin(), rewritten.end(), type), rewritten.end()) << type.name();
  }
  const Entity badge = system.badges.at(first).badge;
  const Entity label = system.badges.at(first).label;
  EXPECT_TRUE(changes.changed_by_type.at(core::TypeId::of<core::Shadow>()).contains(badge));
  EXPECT_TRUE(changes.changed_by_type.at(core::TypeId::of<TextContent>()).contains(label));
  EXPECT_EQ(changes.changed_by_type.count(core::TypeId::of<core::Fill>()), 0u) << "colours stay";
}

TEST_F(VotingScenes, AMovedCandidateTakesItsBadgeAlong) {
  const Entity element = candidate(11, 100.0f, 100.0f);
  configure(running_vote());
  frame();
  const auto before = shown(element);
  world.get_mut<core::Transform>(element)->position = {150.0f, 60.0f};
  frame();
  const auto after = shown(element);
  ASSERT_TRUE(before && after);
  EXPECT_EQ(after->badge, before->badge);
  // The corner is now (190, 40), and 7 units inwards on both axes gives (183, 47).
  EXPECT_EQ(after->transform.position, (core::Vec2{183.0f, 47.0f}));
}

TEST_F(VotingScenes, ARotatedCandidateAnchorsAtItsTurnedBoundsCorner) {
  const Entity element = candidate(11, 100.0f, 100.0f);
  // A quarter turn in radians. The rounded value does not give exact zeros in the rotation, so the
  // corner is compared with a tolerance.
  world.get_mut<core::Transform>(element)->rotation = 1.5707964f;
  configure(running_vote());
  frame();
  ASSERT_EQ(system.anchors.size(), 1u);
  // Turned a quarter about its centre, the 80 × 40 box spans 40 × 80.
  EXPECT_NEAR(system.anchors[0].x, 120.0f, 1e-3);
  // Half of 40 × 80 around (100, 100) puts the top-right corner at (120, 60), where the unturned
  // box had it at (140, 80).
  EXPECT_NEAR(system.anchors[0].y, 60.0f, 1e-3);
}

TEST_F(VotingScenes, ArrivingVotesRebuildTheBadges) {
  const Entity element = candidate(11, 100.0f, 100.0f);
  configure(running_vote());
  frame();
  const auto before = shown(element);
  // One vote is still left, so the viewer may go on voting; what changes is the count for "11".
  // That alters the structure and not just the layout, so the badge is respawned.
  configure(running_vote(json{{"counts", json{{"11", 1}, {"12", 2}}}, {"myVotesUsed", 2}}));
  frame();
  const auto after = shown(element);
  ASSERT_TRUE(before && after);
  EXPECT_FALSE(world.world.contains(before->badge));
  EXPECT_EQ(after->text, "1");
  EXPECT_EQ(after->fill, core::Fill::solid_color(accent));
  EXPECT_EQ(badges_in_world(), 1u);
}

TEST_F(VotingScenes, InPlaceUpdatesSkipWhatABadgeNoLongerHas) {
  const Entity element = candidate(11, 100.0f, 100.0f);
  configure(running_vote());
  frame();
  const auto before = shown(element);
  ASSERT_TRUE(before);
  // Takes the stroke from the badge and the text from its label while the system still lists both.
  // The next update has to cope with parts that are gone.
  ASSERT_TRUE(world.remove_component<core::Stroke>(before->badge));
  ASSERT_TRUE(world.remove_component<TextContent>(before->label));
  const core::Transform label_before = *world.get<core::Transform>(before->label);
  // Changing just the zoom makes the system update the existing badges in place; a changed vote
  // would rebuild them and hide what is tested here.
  zoom(2.0f);
  frame();
  EXPECT_FALSE(world.world.has<core::Stroke>(before->badge)) << "not put back";
  // The missing stroke must not stop the rest of the badge from being resized: 26 / 2 = 13.
  EXPECT_FLOAT_EQ(world.get<core::Geometry>(before->badge)->values[0], 13.0f);
  EXPECT_EQ(*world.get<core::Transform>(before->label), label_before) << "a label without text keeps its parts";
}

}  // namespace
}  // namespace quillmere::plugins::voting
