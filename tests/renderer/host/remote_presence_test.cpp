/*
 * Checks what is remembered about collaborators: their entries, stored by id, and what was last
 * sent for drawing. Cursors count as settled for a given camera until an input changes, locks are
 * compared with the last string given, and overrides are swapped as a whole set. The tests pass
 * the signature strings in by hand, so none is derived from the stored entries here.
 */
#include "quillmere/renderer/host/remote_presence.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace quillmere::renderer {
namespace {

using nlohmann::json;

PresenceEntry pointing_at(float x, float y, double updated_ms = 0.0) {
  return PresenceEntry{"Ann", json{{"mode", "cursor"}, {"cursor", {{"x", x}, {"y", y}}}}, updated_ms};
}

TEST(RemotePresence, AStoredEntryReplacesTheCollaboratorsLastOne) {
  RemotePresence presence;
  presence.store("ann", pointing_at(1, 2));
  presence.store("ann", pointing_at(3, 4));
  ASSERT_EQ(presence.entries().size(), 1u);
  ASSERT_NE(presence.find("ann"), nullptr);
  EXPECT_EQ(presence_cursor(*presence.find("ann")), (std::pair{3.0f, 4.0f}));
  EXPECT_EQ(presence.find("bob"), nullptr);
}

TEST(RemotePresence, StaleEntriesAreDroppedAndTheRestKept) {
  RemotePresence presence;
  presence.store("old", pointing_at(0, 0, 10.0));
  presence.store("new", pointing_at(0, 0, 90.0));
  // With the cutoff at 50, the entry stamped 10 goes and the one stamped 90 stays. The result
  // tells whether anything was dropped, so the same call repeated below answers false.
  EXPECT_TRUE(presence.drop_if([](const PresenceEntry& entry) { return entry.updated_ms < 50.0; }));
  EXPECT_EQ(presence.find("old"), nullptr);
  EXPECT_NE(presence.find("new"), nullptr);
  EXPECT_FALSE(presence.drop_if([](const PresenceEntry& entry) { return entry.updated_ms < 50.0; }));
}

TEST(RemotePresence, TheCursorPictureIsSettledUntilItsInputsChange) {
  const Camera camera{800.0f, 600.0f, 0.0f, 0.0f, 1.0f};
  RemotePresence presence;
  presence.store("ann", pointing_at(1, 2));
  EXPECT_FALSE(presence.cursors_settled(camera)) << "nothing was sent yet";
  presence.cursors_sent(100.0, true, "ann:1,2", camera);
  EXPECT_TRUE(presence.cursors_settled(camera));
  EXPECT_EQ(presence.cursors_sent_ms(), 100.0);

  struct Case {
    const char* name;
    void (*change)(RemotePresence&);
    Camera camera;
  };
  // The first case leaves the presence untouched and differs only in the camera asked about, whose
  // x is 5 instead of 0.
  const Case cases[] = {
      {"the camera moved", [](RemotePresence&) {}, Camera{800.0f, 600.0f, 5.0f, 0.0f, 1.0f}},
      {"a cursor moved", [](RemotePresence& p) { p.store("ann", pointing_at(1, 3)); }, camera},
      {"someone arrived", [](RemotePresence& p) { p.store("bob", pointing_at(0, 0)); }, camera},
      {"the cursors were hidden", [](RemotePresence& p) { p.set_cursors_visible(false); }, camera},
      {"the picture was held back", [](RemotePresence& p) { p.hold_back_cursors(50.0); }, camera},
  };
  for (const Case& c : cases) {
    // Each change is made to a copy of the settled state, so no case can unsettle the next.
    RemotePresence changed = presence;
    c.change(changed);
    EXPECT_FALSE(changed.cursors_settled(c.camera)) << c.name;
    // Settling is enough by itself to accept the changed inputs; no new cursors_sent is needed.
    changed.settle_cursors(c.camera);
    EXPECT_TRUE(changed.cursors_settled(c.camera)) << c.name;
  }
}

TEST(RemotePresence, HidingTheCursorsForgetsThePictureSent) {
  const Camera camera;
  RemotePresence presence;
  presence.cursors_sent(100.0, true, "ann:1,2", camera);
  presence.set_cursors_visible(false);
  EXPECT_FALSE(presence.cursors_visible());
  EXPECT_TRUE(presence.cursors_signature().empty());
  EXPECT_EQ(presence.cursors_sent_ms(), 0.0);
}

TEST(RemotePresence, LocksChangeOnlyWithTheirBoxes) {
  RemotePresence presence;
  EXPECT_FALSE(presence.locks_changed("")) << "none held, none sent";
  // The call also remembers the string it is given, so the same boxes answer true once and then
  // false, and going back to an empty string is a change again.
  EXPECT_TRUE(presence.locks_changed("7:0,0,10,10"));
  EXPECT_FALSE(presence.locks_changed("7:0,0,10,10"));
  EXPECT_TRUE(presence.locks_changed(""));
}

TEST(RemotePresence, ReplacedOverridesAreAnswered) {
  RemotePresence presence;
  const core::Entity entity = core::Entity::from_parts(3, 1);
  RemotePresence::Overrides first{{entity, core::Transform{{1, 2}, {1, 1}, 0, 0}}};
  EXPECT_TRUE(presence.replace_overrides(first).empty());
  // The set being displaced is handed back: empty the first time, then the single entry stored
  // above.
  const auto previous = presence.replace_overrides({});
  EXPECT_EQ(previous.size(), 1u);
  EXPECT_TRUE(presence.overrides().empty());
}

}  // namespace
}  // namespace quillmere::renderer
