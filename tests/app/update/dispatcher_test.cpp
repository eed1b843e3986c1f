/*
 * Checks what the dispatcher does with messages that need no open board, and how Task values
 * combine. A manual clock sets the time, so the tests can tell which messages count as user
 * activity and when two title bar presses make a double press. Results are read from the returned
 * task, from the AppState passed into each update and from the dispatcher's own slots. Two plain
 * tests cover the lookup of the active board and the flattening of task batches without a
 * dispatcher.
 */
#include "kavelo/app/update/dispatcher.hpp"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/update/update_fixture.hpp"
#include "kavelo/app/update/file_dialogs.hpp"
#include "quillmere/utils/clock.hpp"

namespace kavelo::app {
namespace {

using test::NoDialogs;

// The dispatcher is built from the clock and the dialogs, so both are declared before it; members
// are constructed in order of declaration and destroyed in reverse.
class DispatcherTest : public ::testing::Test {
 protected:
  quillmere::utils::ManualClock clock{1'700'000'000'000};
  NoDialogs dialogs;
  Dispatcher dispatcher{clock, dialogs};
  AppState state;

  template <typename Variant, typename... Args>
  Task send(Args&&... args) {
    return dispatcher.update(state, Message(std::in_place_type<Variant>, Variant{std::forward<Args>(args)...}));
  }
};

TEST_F(DispatcherTest, TickAndPointerMovementAreNotActivity) {
  // A marker far from the clock's value, so any update of the stamp would show.
  dispatcher.slots().last_input_ms = 5.0;
  send<msg::Tick>();
  EXPECT_EQ(dispatcher.slots().last_input_ms, 5.0);
  send<msg::CursorMoved>(Point{3.0F, 4.0F});
  EXPECT_EQ(dispatcher.slots().last_input_ms, 5.0);
}

TEST_F(DispatcherTest, JobResultsAndIgnoredBoardCommandsAreActivity) {
  send<msg::BoardsLoaded>();
  // The stamp is the clock's Unix time in milliseconds, held as a double.
  EXPECT_EQ(dispatcher.slots().last_input_ms, 1'700'000'000'000.0);
  clock.advance(std::chrono::milliseconds{250});
  // No board is open: the command does nothing, yet the user did act.
  EXPECT_TRUE(send<msg::ZoomIn>().is_none());
  EXPECT_EQ(dispatcher.slots().last_input_ms, 1'700'000'000'250.0);
}

TEST_F(DispatcherTest, CursorMovedKeepsThePointerForMenus) {
  EXPECT_TRUE(send<msg::CursorMoved>(Point{12.5F, -3.0F}).is_none());
  EXPECT_EQ(state.session.cursor_position, (Point{12.5F, -3.0F}));
}

TEST(WithActiveBoard, ReachesOnlyARegisteredActiveBoard) {
  UiThreadSlots slots;
  int calls = 0;
  // Counts calls, so that the three misses below can be checked together.
  auto count = [&calls](BoardInstance&) { ++calls; };
  with_active_board(slots, count);  // no active id
  slots.active_board_id = "b1";
  with_active_board(slots, count);  // not registered yet
  // Having some board registered is not enough: the active id "b1" must match the key.
  slots.board_registry.emplace("b2", std::make_unique<BoardInstance>("b2"));
  with_active_board(slots, count);  // another board is registered
  EXPECT_EQ(calls, 0);

  slots.board_registry.emplace("b1", std::make_unique<BoardInstance>("b1"));
  std::string reached;
  with_active_board(slots, [&reached](BoardInstance& board) { reached = board.board_id; });
  EXPECT_EQ(reached, "b1");
}

// The tests look at the name alone and never run the job's function.
Job named_job(std::string name) {
  return Job{std::move(name), {}, {}, [] { return make_message<msg::Tick>(); }};
}

// Batching drops empty tasks first and then looks at what is left: nothing gives none, and one job
// gives that job itself instead of a batch of one.
TEST(TaskValue, NoJobsIsNoneOneIsTheJobSeveralAreOneBatch) {
  EXPECT_TRUE(Task::batch({}).is_none());
  EXPECT_TRUE(Task::batch({Task::none(), Task::none()}).is_none());

  std::vector<Task> one;
  one.push_back(Task::none());
  one.push_back(Task::job(named_job("a")));
  const Task single = Task::batch(std::move(one));
  ASSERT_NE(single.as_job(), nullptr);
  EXPECT_EQ(single.as_job()->name, "a");

  std::vector<Task> inner;
  inner.push_back(Task::job(named_job("b")));
  inner.push_back(Task::job(named_job("c")));
  std::vector<Task> outer;
  outer.push_back(Task::job(named_job("a")));
  // The inner batch is merged into the outer one with its order kept, so the jobs come out as a,
  // b, c and not as a nested task.
  outer.push_back(Task::batch(std::move(inner)));
  const Task batch = Task::batch(std::move(outer));
  ASSERT_NE(batch.as_batch(), nullptr);
  std::vector<std::string> names;
  for (const Job* job : batch.jobs()) names.push_back(job->name);
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(DispatcherTest, TabKeysBecomeFocusOperations) {
  const Task next = send<msg::FocusNext>();
  ASSERT_NE(next.as_toolkit(), nullptr);
  EXPECT_TRUE(std::holds_alternative<toolkit::FocusNext>(*next.as_toolkit()));
  const Task previous = send<msg::FocusPrevious>();
  ASSERT_NE(previous.as_toolkit(), nullptr);
  EXPECT_TRUE(std::holds_alternative<toolkit::FocusPrevious>(*previous.as_toolkit()));
}

// Second press this many ms after the first: a double press (maximise) or a single one (move).
TEST_F(DispatcherTest, TitleBarPressesLessThan400MsApartAreADoublePress) {
  struct Case {
    int gap_ms;
    bool double_press;
  };
  // 399 and 400 pin the limit from both sides: a gap of exactly 400 ms is already two single
  // presses.
  for (const Case test : {Case{399, true}, Case{400, false}, Case{0, true}, Case{1'000, false}}) {
    // Forgets the press time of the previous case, so the first press here cannot complete a
    // double press.
    state = AppState{};
    const Task first = send<msg::TitleBarPressed>();
    ASSERT_NE(first.as_toolkit(), nullptr);
    EXPECT_TRUE(std::holds_alternative<toolkit::WindowMove>(*first.as_toolkit())) << "the first press";
    clock.advance(std::chrono::milliseconds{test.gap_ms});
    const Task second = send<msg::TitleBarPressed>();
    ASSERT_NE(second.as_toolkit(), nullptr);
    EXPECT_EQ(std::holds_alternative<toolkit::ToggleMaximize>(*second.as_toolkit()), test.double_press)
        << test.gap_ms << " ms";
    // The second press is recorded in either case, even when it has just maximised the window.
    EXPECT_EQ(state.session.last_title_press_ms, static_cast<double>(clock.now_unix_ms()));
    // Moves the clock well past the limit before the next case.
    clock.advance(std::chrono::seconds{10});
  }
}

}  // namespace
}  // namespace kavelo::app
