// The voting system inside the board engine host with the real select tool: the application configures the
// vote, and a click on a badge reaches the application as "vote_cast".

#include <gtest/gtest.h>

#include <memory>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/button.hpp"
#include "quillmere/core/components/element_marker.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/plugins/voting/system/voting_system.hpp"
#include "quillmere/renderer/tools/select_tool.hpp"
#include "support/host_harness.hpp"

namespace quillmere::plugins::voting {
namespace {

using nlohmann::json;

// World points lie on the same screen pixels. The candidate, 200 × 100 centred at (400, 300), has its
// top-right corner at (500, 250): its badge is centred at (493, 257).
class VotingHost : public ::testing::Test {
 protected:
  static kavelo::test::TestHostOptions options() {
    kavelo::test::TestHostOptions options;
    options.systems.push_back(std::make_unique<VotingSystem>());
    options.extra_tools.push_back(std::make_unique<renderer::SelectTool>());
    return options;
  }

  // The view is centred at (640, 360), half of 1280 × 720, at zoom 1, which is what makes world
  // points and screen pixels coincide. The checks are `EXPECT` because gtest's `ASSERT` macros
  // return and cannot be used in a constructor.
  VotingHost() : host(options()), driver(*host) {
    host->place_view(640.0f, 360.0f, 1.0f);
    host->resize(1280, 720, 1.0f, 1280, 720);
    // Wire id 11 is what the "11" in `candidateIds` resolves to.
    candidate = host->world.local_entity_for_wire_id(11);
    EXPECT_TRUE(host->world.insert_component(candidate, core::Transform{.position = {400.0f, 300.0f}}));
    EXPECT_TRUE(host->world.insert_component(candidate, core::BoundingBox{{-100.0f, -50.0f}, {100.0f, 50.0f}}));
    EXPECT_TRUE(host->world.insert_component(candidate, core::ElementMarker{}));
    host->activate_tool("select", json::object());
  }

  // The configuration takes effect when the system runs, so the frame is needed before a click can
  // find a badge.
  void vote(json state) {
    host->configure_plugin("voting", state);
    host.frame();
  }

  // A press, the pointer moved along by `release_dx`, and a release there.
  void click(float x, float y, float release_dx = 0.0f) {
    // The press has to come first at the starting point, since the distance moved from there
    // decides whether the release still counts as a click. The closing frame runs before a test
    // looks at events or selection.
    driver.press(x, y);
    if (release_dx != 0.0f) driver.move_to(x + release_dx, y);
    driver.release(x + release_dx, y);
    host.frame();
  }

  std::vector<core::Entity> selection() { return host->interaction.borrow()->selection; }

  // Declared before `driver`, which is constructed from the host and needs it to exist already.
  kavelo::test::TestHost host;
  kavelo::test::InputDriver driver;
  core::Entity candidate;
};

// One candidate, no counts and three votes left, so its badge can be clicked.
json open_vote() {
  return json{{"status", "active"},
              {"myStatus", "joined"},
              {"votesPerParticipant", 3},
              {"myVotesUsed", 0},
              {"candidateIds", json::array({"11"})}};
}

TEST_F(VotingHost, AClickOnAClickableBadgeCastsAVote) {
  vote(open_vote());
  // Released 3 pixels from the press, which must still count as a click.
  click(493.0f, 257.0f, 3.0f);

  const auto cast = host.recorder.named("vote_cast");
  ASSERT_EQ(cast.size(), 1u);
  ASSERT_TRUE(cast[0].payload);
  const json& payload = *cast[0].payload;
  EXPECT_EQ(payload.at("candidate"), "11");
  for (const char* key : {"screenX", "screenY", "worldX", "worldY"}) {
    EXPECT_TRUE(payload.contains(key) && payload.at(key).is_number()) << key;
  }
  EXPECT_TRUE(selection().empty()) << "the badge is never selected, nor the candidate under it";
}

TEST_F(VotingHost, AnEndedBadgeCastsNothingAndIsNotSelected) {
  // Once the vote has ended the badge shows its count but carries no click action.
  vote(json{{"status", "ended"}, {"candidateIds", json::array({"11"})}, {"counts", json{{"11", 2}}}});
  click(493.0f, 257.0f);

  EXPECT_TRUE(host.recorder.named("vote_cast").empty());
  // Passes for an empty selection too: what matters is that the badge itself is not in it.
  for (const core::Entity selected : selection()) {
    EXPECT_EQ(selected, candidate) << "only the candidate under the badge may be selected";
  }
}

TEST_F(VotingHost, BeyondTheClickDistanceNoVoteIsCast) {
  vote(open_vote());
  // The same press as in the successful vote, but released 30 pixels away, so the distance alone
  // makes the difference.
  click(493.0f, 257.0f, 30.0f);
  EXPECT_TRUE(host.recorder.named("vote_cast").empty());
}

TEST_F(VotingHost, TheHostsConfigurationReachesTheSystemInTheNextFrame) {
  const auto badges = [&] {
    std::size_t count = 0;
    // Counts entities that carry the button marker; the candidate has none, so the result is the
    // number of badges.
    for (auto [entity, marker] : host->world.query<const core::ButtonMarker>()) count += entity.generation != 0 ? 1 : 0;
    return count;
  };
  vote(open_vote());
  EXPECT_EQ(badges(), 1u);
  // The removal must happen in the very frame that reads the new state, because `vote` runs just
  // one.
  vote(json{{"status", "none"}});
  EXPECT_EQ(badges(), 0u);
}

}  // namespace
}  // namespace quillmere::plugins::voting
