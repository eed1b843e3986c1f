/*
 * Sends tab messages through the dispatcher and checks that the tab list, the shown index, the
 * active board id and the saved session file stay in step. Index 0 is the home tab, which has no
 * board, and board tabs follow from index 1. Selecting a tab also starts the loads its target
 * needs and resets the state that belonged to the previous view. Whether a board counts as loaded
 * is kept in `shared_board_state()`, outside the fixture, so the marks are removed after each
 * test.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/board/board_fixture.hpp"
#include "app/update/update_fixture.hpp"

namespace kavelo::app::test {
namespace {

class TabHandlersTest : public UpdateTest {
 protected:
  // The home tab and board tabs "b1" … "bN".
  void open_boards(int count) {
    // Replaces the whole list, so a test can call this again for each case. The shown index and
    // the active board id are left alone, and a test that depends on them sets both itself.
    state.session.tabs.assign(1, OpenTab{});
    for (int i = 1; i <= count; ++i) {
      state.session.tabs.push_back(OpenTab{"b" + std::to_string(i), "Доска " + std::to_string(i)});
    }
  }
  std::vector<std::string> tab_ids() const {
    std::vector<std::string> ids;
    for (const OpenTab& tab : state.session.tabs) ids.push_back(tab.board_id.value_or("home"));
    return ids;
  }
  // A missing file is parsed as JSON null, so an expectation on its content fails as a comparison
  // and not as a parse error.
  nlohmann::json saved_session() const { return nlohmann::json::parse(read_file(session_file()).value_or("null")); }

  void TearDown() override {
    // The marks outlive this fixture; a leftover one would make a later test skip the board's
    // prefetch.
    for (int i = 1; i <= 4; ++i) shared_board_state().forget_board_ready("b" + std::to_string(i));
    UpdateTest::TearDown();
  }
};

TEST_F(TabHandlersTest, ClosingATabLeftOfTheShownOneKeepsThatBoardShown) {
  open_boards(3);  // four tabs
  // The tabs are home, b1, b2, b3. Closing index 1 moves b3 from index 3 to 2, so the index has to
  // drop by one for the same board to stay shown.
  state.session.active_tab = 3;
  slots().active_board_id = "b3";
  FixtureBoard closed("b1");
  register_board(slots(), closed);
  shared_board_state().mark_board_ready("b1");
  // Both menus are opened beforehand so that their closing along with the tab can be seen.
  state.board.open_tool_menu = "shapes";
  state.board.zoom_menu_open = true;

  EXPECT_TRUE(send<msg::TabClosed>(std::size_t{1}).is_none());

  EXPECT_EQ(tab_ids(), (std::vector<std::string>{"home", "b2", "b3"}));
  EXPECT_EQ(state.session.active_tab, 2u);
  EXPECT_EQ(slots().active_board_id, "b3");
  EXPECT_FALSE(slots().board_registry.contains("b1")) << "the closed board is dropped";
  EXPECT_FALSE(shared_board_state().is_board_ready("b1"));
  EXPECT_EQ(state.board.open_tool_menu, std::nullopt);
  EXPECT_FALSE(state.board.zoom_menu_open);
  EXPECT_EQ(saved_session()["active"], 2);
  // Only b2 and b3 are saved as boards; the home tab is not counted among them, although the saved
  // active index does count it.
  EXPECT_EQ(saved_session()["boards"].size(), 2u);
}

TEST_F(TabHandlersTest, ClosingTheShownTabShowsItsLeftNeighbour) {
  // `shown` and `closed` are tab indexes with home at 0, while `boards` counts the board tabs
  // alone.
  struct Case {
    const char* name;
    int boards;
    std::size_t shown;
    std::size_t closed;
    std::size_t active_after;
    std::optional<std::string> board_after;
  };
  // Closing the shown index 3 falls back to 2, which is b2. Closing the only board tab falls back
  // to home at 0 with no active board. Closing index 2 while 1 is shown changes neither the index
  // nor the board.
  for (const Case& c : {Case{"shown last tab", 3, 3, 3, 2, "b2"}, Case{"only board tab", 1, 1, 1, 0, std::nullopt},
                        Case{"tab right of the shown one", 3, 1, 2, 1, "b1"}}) {
    open_boards(c.boards);
    state.session.active_tab = c.shown;
    slots().active_board_id = state.session.tabs[c.shown].board_id;
    send<msg::TabClosed>(c.closed);
    EXPECT_EQ(state.session.active_tab, c.active_after) << c.name;
    EXPECT_EQ(slots().active_board_id, c.board_after) << c.name;
    // One home tab plus the boards, less the closed one, gives the number of boards again.
    EXPECT_EQ(state.session.tabs.size(), static_cast<std::size_t>(c.boards)) << c.name;
  }
}

TEST_F(TabHandlersTest, TheHomeTabAndIndexesPastTheEndCannotBeClosed) {
  open_boards(2);
  state.session.active_tab = 2;
  slots().active_board_id = "b2";
  // With three tabs the valid indexes are 0 to 2, so 3 is the first one past the end and 99 is far
  // beyond it.
  for (std::size_t index : {std::size_t{0}, std::size_t{3}, std::size_t{99}}) {
    EXPECT_TRUE(send<msg::TabClosed>(index).is_none()) << index;
  }
  EXPECT_EQ(tab_ids(), (std::vector<std::string>{"home", "b1", "b2"}));
  EXPECT_EQ(state.session.active_tab, 2u);
  EXPECT_EQ(slots().active_board_id, "b2");
  EXPECT_FALSE(fs::exists(session_file())) << "no session file is written";
}

TEST_F(TabHandlersTest, SelectingHomeClearsTheActiveBoardAndLoadsTheBoardsList) {
  open_boards(2);
  state.session.active_tab = 2;
  state.session.auth_token = "tok";
  slots().active_board_id = "b2";
  state.board.reaction_target = ReactionTarget{};
  const Task task = send<msg::TabSelected>(std::size_t{0});
  EXPECT_EQ(job_names(task), (std::vector<std::string>{"load_boards"}));
  // The job describes its token input as "present", not by its value.
  EXPECT_EQ(task.jobs().front()->input("token"), "present");
  EXPECT_EQ(slots().active_board_id, std::nullopt);
  EXPECT_EQ(state.session.active_tab, 0u);
  EXPECT_EQ(state.board.reaction_target, std::nullopt);
  EXPECT_EQ(saved_session()["active"], 0);
}

TEST_F(TabHandlersTest, ABoardTabResetsVotingAndLoadsWhatTheBoardLacks) {
  open_boards(2);
  struct Case {
    const char* name;
    bool ready;
    // The exact jobs in order; a board already marked ready needs no prefetch, but its avatars and
    // vote are loaded again.
    std::vector<std::string> jobs;
  };
  for (const Case& c : {Case{"not built", false, {"prefetch_board", "load_member_avatars", "load_voting"}},
                        Case{"already loaded", true, {"load_member_avatars", "load_voting"}}}) {
    // The mark stays set from here on, so the case that is not built has to come first.
    if (c.ready) shared_board_state().mark_board_ready("b1");
    // The values set here differ from those of a fresh snapshot, so a field the reset missed would
    // show in the comparison below.
    state.voting.votes_per_participant = 7;
    state.voting.minutes = 9;
    state.voting.anonymous = false;
    state.voting.setup_open = true;
    state.voting.notice_dismissed = true;
    state.voting.state = JsonValue(nlohmann::json{{"status", "active"}});
    state.voting.state_time = 4.0;
    state.voting.new_vote_pending = true;
    state.voting.participant_query = "Ан";
    state.voting.answered_session = "s1";
    state.voting.dismissed_session = "s0";
    state.voting.participants_expanded = true;
    state.voting.closed_results = {"s0"};
    // The same tab twice: the panel starts over each time, and closed results stay closed.
    for (int round = 0; round < 2; ++round) {
      const Task task = send<msg::TabSelected>(std::size_t{1});
      EXPECT_EQ(job_names(task), c.jobs) << c.name;
      for (const Job* job : task.jobs()) {
        if (job->name != "prefetch_board") {
          EXPECT_EQ(job->input("board_id"), "b1") << c.name << job->name;
        }
      }
    }
    // The expected state is a default snapshot plus the closed results, the one part that survives
    // the reset.
    VotingSnapshot fresh;
    fresh.closed_results = {"s0"};
    EXPECT_EQ(state.voting, fresh) << c.name;
    // The defaults are also pinned as plain numbers, because the comparison with a default
    // snapshot would follow a changed default unnoticed.
    EXPECT_EQ(state.voting.votes_per_participant, 3);
    EXPECT_EQ(state.voting.minutes, 2);
    EXPECT_TRUE(state.voting.anonymous);
    EXPECT_EQ(slots().active_board_id, "b1") << c.name;
    EXPECT_EQ(saved_session()["active"], 1) << c.name;
  }
}

TEST_F(TabHandlersTest, TheHiddenBoardHearsItsTabIsHiddenAndTheShownOneThatItIsShown) {
  open_boards(2);
  FixtureBoard first("b1");
  FixtureBoard second("b2");
  // Each recorder collects the settings its own board receives, so a message sent to the wrong
  // board would show up as well.
  SettingsRecorder& hidden = record_settings(register_board(slots(), first));
  SettingsRecorder& shown = record_settings(register_board(slots(), second));
  state.session.active_tab = 1;
  slots().active_board_id = "b1";

  send<msg::TabSelected>(std::size_t{2});
  EXPECT_EQ(hidden.received, (std::vector<nlohmann::json>{nlohmann::json{{"tabVisible", false}}}));
  EXPECT_EQ(shown.received, (std::vector<nlohmann::json>{nlohmann::json{{"tabVisible", true}}}));

  send<msg::TabSelected>(std::size_t{2});
  EXPECT_EQ(shown.received.size(), 1u) << "the tab shown already is not told again";
  // Going home tells only the board that was shown. The first board was told when it was left, so
  // its count stays at 1.
  send<msg::TabSelected>(std::size_t{0});
  EXPECT_EQ(shown.received.back(), (nlohmann::json{{"tabVisible", false}})) << "the home tab hides the board";
  EXPECT_EQ(hidden.received.size(), 1u);
}

TEST_F(TabHandlersTest, AnIndexPastTheEndSelectsNothing) {
  open_boards(1);
  // One board tab makes 0 and 1 the valid indexes, and 2 is the first past the end.
  EXPECT_TRUE(send<msg::TabSelected>(std::size_t{2}).is_none());
  EXPECT_EQ(state.session.active_tab, 0u);
  EXPECT_FALSE(fs::exists(session_file()));
}

TEST_F(TabHandlersTest, HoveringKeepsTheTabUnderThePointer) {
  send<msg::TabHovered>(std::optional<std::size_t>{2});
  EXPECT_EQ(state.session.hovered_tab, 2u);
  // An empty optional means the pointer has left the tabs.
  send<msg::TabHovered>(std::optional<std::size_t>{});
  EXPECT_EQ(state.session.hovered_tab, std::nullopt);
}

}  // namespace
}  // namespace kavelo::app::test
