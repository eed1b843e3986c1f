/*
 * Sends window, title bar and board list messages through the fixture's dispatcher and checks
 * where each one ends: in the state, in prefs.json, in a toolkit task or at the renderers of open
 * boards. Time moves only when a test advances the manual clock, so the expected times are exact
 * sums from its starting value.
 */
#include <string>

#include <gtest/gtest.h>

#include "app/board/board_fixture.hpp"
#include "app/update/update_fixture.hpp"

namespace kavelo::app::test {
namespace {

class WindowHandlersTest : public UpdateTest {};

TEST_F(WindowHandlersTest, TheBoardViewIsSavedKeepingTheFilesOtherKeys) {
  struct Case {
    const char* name;
    std::optional<std::string> before;
    const char* after;
  };
  // The file is compared as exact text: keys come out in alphabetical order without spaces, which
  // is why boardView moves ahead of other. Content that is not a JSON object is replaced by a new
  // object holding just this key.
  for (const Case& c : {Case{"other keys", R"({"other":1,"boardView":"grid"})", R"({"boardView":"list","other":1})"},
                        Case{"no file", std::nullopt, R"({"boardView":"list"})"},
                        Case{"not an object", "[1,2]", R"({"boardView":"list"})"},
                        Case{"not JSON", "{boardView", R"({"boardView":"list"})"}}) {
    fs::create_directories(beside("prefs.json").parent_path());
    // Removes the previous case's file, without which the "no file" case would start from the list
    // view already saved.
    fs::remove(beside("prefs.json"));
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // the message is sent.
    if (c.before) std::ofstream(beside("prefs.json"), std::ios::binary) << *c.before;
    // No task comes back, and the file is read straight after, so the save has to finish inside
    // update().
    EXPECT_TRUE(send<msg::SetBoardView>(std::string("list")).is_none());
    EXPECT_EQ(state.home.board_view, "list") << c.name;
    EXPECT_EQ(read_file(beside("prefs.json")), c.after) << c.name;
  }
}

TEST_F(WindowHandlersTest, SortAndProjectFilterOnlyChangeTheState) {
  send<msg::BoardSortChanged>(BoardSort::ByName);
  send<msg::BoardProjectFilterChanged>(ProjectChoice{"p1", "Планы"});
  EXPECT_EQ(state.home.board_sort, BoardSort::ByName);
  EXPECT_EQ(state.home.board_filter, (ProjectChoice{"p1", "Планы"}));
  EXPECT_FALSE(fs::exists(beside("prefs.json")));
}

TEST_F(WindowHandlersTest, EachResizeKeepsTheLastSizeAndMovesTheDueTime) {
  send<msg::WindowResized>(Size{900.0f, 700.0f});
  clock.advance(std::chrono::milliseconds(40));
  send<msg::WindowResized>(Size{910.0f, 705.0f});
  EXPECT_EQ(state.session.window_size, (Size{910.0f, 705.0f}));
  // The value is the clock reading at the second resize, start + 40 ms, with no delay added to it.
  EXPECT_EQ(state.session.window_save_due, 1'700'000'000'040.0);
}

TEST_F(WindowHandlersTest, ATitleBarPressWithinTheDoublePressWindowTogglesMaximise) {
  auto is_move = [](const Task& task) {
    return task.as_toolkit() && std::holds_alternative<toolkit::WindowMove>(*task.as_toolkit());
  };
  auto is_toggle = [](const Task& task) {
    return task.as_toolkit() && std::holds_alternative<toolkit::ToggleMaximize>(*task.as_toolkit());
  };
  EXPECT_TRUE(is_move(send<msg::TitleBarPressed>()));
  clock.advance(std::chrono::milliseconds(399));
  EXPECT_TRUE(is_toggle(send<msg::TitleBarPressed>()));
  // The presses fall at 0, 399 and 799 ms. The second is 399 ms after the first and toggles; the
  // third is exactly 400 ms after the second and counts as single, so the limit itself is
  // excluded.
  clock.advance(std::chrono::milliseconds(400));
  EXPECT_TRUE(is_move(send<msg::TitleBarPressed>())) << "400 ms apart is a single press";
  EXPECT_EQ(state.session.last_title_press_ms, 1'700'000'000'799.0);
}

TEST_F(WindowHandlersTest, TabAndShiftTabMoveTheFocus) {
  const Task next = send<msg::FocusNext>();
  const Task previous = send<msg::FocusPrevious>();
  ASSERT_TRUE(next.as_toolkit() && previous.as_toolkit());
  EXPECT_TRUE(std::holds_alternative<toolkit::FocusNext>(*next.as_toolkit()));
  EXPECT_TRUE(std::holds_alternative<toolkit::FocusPrevious>(*previous.as_toolkit()));
}

TEST_F(WindowHandlersTest, TheWindowsFocusReachesTheRenderersOfEveryOpenBoard) {
  FixtureBoard shown("b1");
  FixtureBoard hidden("b2");
  SettingsRecorder& first = record_settings(register_board(slots(), shown));
  SettingsRecorder& second = record_settings(register_board(slots(), hidden));
  // Only b1 is active, so b2 shows that a board in the background is told as well.
  slots().active_board_id = "b1";
  EXPECT_TRUE(send<msg::WindowFocusChanged>(false).is_none());
  EXPECT_TRUE(send<msg::WindowFocusChanged>(true).is_none());
  const std::vector<nlohmann::json> expected{nlohmann::json{{"windowFocused", false}},
                                             nlohmann::json{{"windowFocused", true}}};
  // Comparing the whole list also rules out repeated, extra or reordered settings.
  EXPECT_EQ(first.received, expected);
  EXPECT_EQ(second.received, expected);
}

}  // namespace
}  // namespace kavelo::app::test
