/*
 * Checks the undo and redo lists as plain containers, with numbered JSON steps in place of real
 * edits. Recording adds to the undo list; replaying takes the newest step from one list and pushes
 * it onto the other. While a replay is open, recording and joining leave the lists as they are.
 */
#include "quillmere/renderer/host/history.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace quillmere::renderer {
namespace {

using nlohmann::json;

HistoryStep step_named(int id) { return HistoryStep(json::array({json{{"id", id}}})); }

int id_of(const HistoryStep& step) { return step[0]["id"].get<int>(); }

TEST(History, KeepsTheNewestStepsUpToItsLimit) {
  History history;
  // Records ids 0 to max_steps + 4, five more than fit. Ids 0 to 4 drop off the front, so 5 is the
  // oldest left.
  for (int id = 0; id < static_cast<int>(History::max_steps) + 5; ++id) history.record(step_named(id));
  ASSERT_EQ(history.undo_list().size(), History::max_steps);
  EXPECT_EQ(id_of(history.undo_list().front()), 5);
  EXPECT_EQ(id_of(history.undo_list().back()), static_cast<int>(History::max_steps) + 4);
}

TEST(History, ARecordedStepClearsTheRedoList) {
  History history;
  history.record(step_named(1));
  history.record(step_named(2));
  auto undone = history.take_newest(true);
  ASSERT_TRUE(undone);
  // The flag means the same in both calls: true takes from the undo list and files the step under
  // redo, false does the reverse.
  history.push_replayed(std::move(*undone), true);
  ASSERT_TRUE(history.can_redo());

  history.record(step_named(3));
  EXPECT_FALSE(history.can_redo());
  ASSERT_EQ(history.undo_list().size(), 2u);
  EXPECT_EQ(id_of(history.undo_list().back()), 3);
}

TEST(History, UndoneAndRedoneStepsChangeListsInOrder) {
  History history;
  history.record(step_named(1));
  history.record(step_named(2));
  auto newest = history.take_newest(true);
  ASSERT_TRUE(newest);
  EXPECT_EQ(id_of(*newest), 2);
  history.push_replayed(std::move(*newest), true);
  auto redone = history.take_newest(false);
  ASSERT_TRUE(redone);
  EXPECT_EQ(id_of(*redone), 2);
  history.push_replayed(std::move(*redone), false);
  EXPECT_EQ(id_of(history.undo_list().back()), 2);
  EXPECT_FALSE(history.can_redo());
  EXPECT_FALSE(history.take_newest(false).has_value());
}

TEST(History, NothingIsRecordedOrJoinedWhileAStepIsReplayed) {
  History history;
  history.record(step_named(1));
  {
    // The guard marks the replay for its own lifetime, so the closing brace ends it.
    const History::Replay replay(history);
    EXPECT_TRUE(history.replaying());
    history.record(step_named(2));
    EXPECT_FALSE(history.join_newest(step_named(3)));
  }
  EXPECT_FALSE(history.replaying());
  ASSERT_EQ(history.undo_list().size(), 1u);
  EXPECT_EQ(history.undo_list().back().size(), 1u);
}

TEST(History, AJoinedStepGrowsTheNewestStep) {
  History history;
  EXPECT_FALSE(history.join_newest(step_named(1))) << "no step to join";
  history.record(step_named(1));
  EXPECT_TRUE(history.join_newest(step_named(2)));
  ASSERT_EQ(history.undo_list().size(), 1u);
  // The joined action follows the recorded one inside a single step, so one undo covers both.
  EXPECT_EQ(history.undo_list().back().actions(), json::array({json{{"id", 1}}, json{{"id", 2}}}));
}

}  // namespace
}  // namespace quillmere::renderer
