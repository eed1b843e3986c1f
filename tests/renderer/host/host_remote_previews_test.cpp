// Collaborators' live state in the per-frame update: presence time-outs, their drags shown as transient
// overrides, their handle edits and size previews, all gone again when the update returns.

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "history_fixture.hpp"
#include "quillmere/renderer/tools/select_state.hpp"
#include "support/host_test_access.hpp"

namespace quillmere::renderer::history_test {
namespace {

using std::chrono::milliseconds;

// What a world system sees during the frame: the override of one entity, its BoundingBox width and whether
// its Transform was marked changed.
struct Seen {
  // Empty if the watched entity had no override during the frame.
  std::optional<core::Transform> override_transform;
  float width = 0.0f;
  bool transform_marked = false;
  // Tells whether any handle edit was previewed; it is not tied to the watched entity.
  bool handle_edit = false;
};

// Previews are gone once a frame returns, so they cannot be checked from outside. A probe system
// runs inside the frame and copies what it sees into `seen`, which the test reads afterwards.
class RemotePreviews : public HistoryTest {
 protected:
  // The base is built before `watched` and `seen` exist, so the pointer may only be stored at this
  // point and not used.
  RemotePreviews() : HistoryTest(options_with_probe(this)) {}

  // The probe reads the fixture's members only while frames run, after construction.
  static kavelo::test::TestHostOptions options_with_probe(RemotePreviews* self) {
    auto options = with_notes();
    options.systems.push_back(std::make_unique<kavelo::test::FunctionSystem>(
        [self](core::WorldContext& world, core::InteractionState* state) {
          Seen& seen = self->seen;
          const std::optional<core::Entity>& watched = self->watched;
          if (!watched) return;
          // Starting afresh each frame keeps a value from an earlier frame from passing a later
          // check.
          seen = Seen{};
          seen.override_transform = state->transform_override(*watched);
          if (const auto box = world.get<core::BoundingBox>(*watched)) seen.width = box->max.x - box->min.x;
          const auto marked = world.changes.changed_entities_of<core::Transform>();
          seen.transform_marked = marked.contains(*watched);
          seen.handle_edit = handle_edit_preview(*state) != nullptr;
        }));
    return options;
  }

  void presence_of(const std::string& key, json state) {
    host->store_presence(key, PresenceEntry{"", std::move(state), static_cast<double>(host.clock.now_unix_ms())});
  }

  // A "move" state for one entity, to (30, 40) at scale 2 and rotation 0.5. The fields in `extra`
  // are merged into the item, which is how a test adds a size.
  json dragging(core::Entity entity, json extra = json::object()) {
    json item{{"entity", wire(entity)}, {"position", {30, 40}}, {"scale", {2, 2}}, {"rotation", 0.5}};
    item.update(extra);
    return json{{"mode", "move"}, {"transforms", {item}}};
  }

  // Until a test sets this the probe records nothing, so it must be set before the first frame
  // that matters.
  std::optional<core::Entity> watched;
  Seen seen;
};

TEST_F(RemotePreviews, PresenceTimesOutByMode) {
  struct Case {
    const char* mode;
    int kept_ms;
  };
  // States that show an action in progress lapse after seconds, while a mere selection or cursor
  // lasts 1,800,000 ms, or 30 minutes.
  const std::vector<Case> cases{{"select", 1'800'000}, {"cursor", 1'800'000}, {"move", 5'000}, {"handle", 5'000},
                                {"typing", 1'000}};
  for (const Case& c : cases) {
    quillmere::renderer::HostTestAccess::presence(*host).clear();
    presence_of("peer", json{{"mode", c.mode}});
    // At exactly the limit the entry is still kept, and one millisecond later it is dropped. For
    // "typing" that is 1000 ms against 1001.
    host.frame_after(milliseconds(c.kept_ms));
    EXPECT_EQ(host->remote_presence().entries().size(), 1u) << c.mode;
    // Clears the redraw flag left by the frame before, so the time-out is tested without one
    // pending.
    host->interaction.borrow_mut()->needs_redraw = false;
    host.frame_after(milliseconds(1));
    EXPECT_TRUE(host->remote_presence().entries().empty()) << c.mode;
  }
}

TEST_F(RemotePreviews, ADragIsShownForTheFrameOnlyAndLocalDragsWin) {
  const core::Entity a = note("A");
  const core::Entity b = note("B");
  watched = a;
  json state = dragging(a);
  state["transforms"].push_back(json{{"entity", wire(b)}});  // no position or scale: (0, 0), scale (1, 1)
  presence_of("peer", state);
  const core::Transform local{{7, 7}, {1, 1}, 0, 0};
  // The user is dragging b as well, so the peer's transform for b must not replace this one in the
  // interaction state.
  host->interaction.borrow_mut()->set_transform_override(b, local);

  host.frame();
  ASSERT_TRUE(seen.override_transform);
  EXPECT_EQ(*seen.override_transform, (core::Transform{{30, 40}, {2, 2}, 0.5f, 0}));
  const auto state_after = host->interaction.borrow();
  // The peer's override of a is taken back when the frame returns, while the local override of b
  // stays. If it were left behind, it would look like a local drag.
  EXPECT_FALSE(state_after->transform_override(a));
  EXPECT_EQ(state_after->transform_override(b), local);
  // The peer's transform for b is still tracked in the presence table although the local drag hid
  // it.
  EXPECT_EQ(host->remote_presence().overrides().at(b), (core::Transform{{0, 0}, {1, 1}, 0, 0}));
}

TEST_F(RemotePreviews, TheTransformIsMarkedWhenTheDragEnds) {
  const core::Entity a = note("A");
  watched = a;
  presence_of("peer", dragging(a));
  // After two frames of the same drag the probe sees a held override with no change, so the
  // transform must not be marked.
  host.frame();
  host.frame();
  EXPECT_FALSE(seen.transform_marked);
  presence_of("peer", json{{"mode", "select"}});
  host.frame();
  // The entity goes back to its stored place although its Transform was never written. The mark is
  // what tells the world systems to handle it again.
  EXPECT_TRUE(seen.transform_marked);
  EXPECT_TRUE(host->remote_presence().overrides().empty());
}

TEST_F(RemotePreviews, AHandleEditIsAPreviewForTheFrame) {
  const core::Entity a = note("A");
  watched = a;
  presence_of("peer", json{{"mode", "handle"}, {"handle_edit", {{"entity", wire(a)}, {"handle_id", 2u}, {"position", {1, 2}}}}});
  host.frame();
  EXPECT_TRUE(seen.handle_edit);
  // Like a transform override, the handle edit must not outlive the frame, or it would remain
  // after the peer stops.
  EXPECT_FALSE(handle_edit_preview(*host->interaction.borrow()));
}

TEST_F(RemotePreviews, AResizeLeavesTheWorldAndTheNextCommitUntouched) {
  const core::Entity a = note("A");
  watched = a;
  // The whole board is saved before the preview: once for the comparison below and again as the
  // earlier state for the commit.
  const json before = board();
  presence_of("peer", dragging(a, json{{"width", 300}, {"height", 80}}));
  host.frame();
  // The probe sees the previewed width of 300 during the frame, yet the board is the same as
  // before once it returns.
  EXPECT_FLOAT_EQ(seen.width, 300.0f);
  EXPECT_EQ(board(), before);

  presence_of("peer", json{{"mode", "select"}});
  (void)registry().replace_component(world(), a, json{{"type", "note"}, {"text", "later"}});
  // The commit compares the note with its saved state, found by wire id. Had the preview's size
  // stayed in the world, a box change would be sent along with the text.
  host->commit_entity_edit(a, before.at(std::to_string(world().wire_id(a))));
  host->flush_events();
  const auto sent = commits();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["actions"][0]["forward"].size(), 1u);  // only the text, no width
  EXPECT_EQ(sent[0]["actions"][0]["forward"][0]["component"], (json{{"type", "note"}, {"text", "later"}}));
}

TEST_F(RemotePreviews, OnlyPositiveFiniteSizesArePreviewed) {
  const core::Entity a = note("A");
  watched = a;
  // Zero and negative widths are refused, and so is 1e300: it is finite as a double but beyond the
  // range of a float. In each case the valid height does not save it, and the box keeps its width
  // of 100.
  for (const json& size : {json{{"width", 0}, {"height", 80}}, json{{"width", -5}, {"height", 80}},
                           json{{"width", 1e300}, {"height", 80}}}) {
    presence_of("peer", dragging(a, size));
    host.frame();
    EXPECT_FLOAT_EQ(seen.width, 100.0f) << size.dump();
  }
}

}  // namespace
}  // namespace quillmere::renderer::history_test
