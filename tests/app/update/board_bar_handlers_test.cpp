/*
 * Sends the dispatcher the messages behind a board's bar and checks the state they leave. Every
 * test goes through one helper that runs the dispatcher on the fixture's shared state, so each
 * check depends on the sends before it. The cases cover panels that replace one another, a title
 * edit that restarts from the tab's title, menus that toggle, and a vote form that pulls numbers
 * back into range.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/update/update_fixture.hpp"
#include "kavelo/app/update/dispatcher.hpp"
#include "kavelo/app/update/file_dialogs.hpp"
#include "quillmere/utils/clock.hpp"

namespace kavelo::app {
namespace {

namespace fs = std::filesystem;

using test::NoDialogs;

class BoardBarHandlersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OpenTab tab;
    tab.board_id = "b1";
    // The tab is pushed behind the one a default AppState is expected to hold, so it is reached as
    // index 1.
    tab.title = "Ретро";
    state.session.tabs.push_back(tab);
    state.session.active_tab = 1;
  }
  // Builds the message in place and reports whether the returned task holds no job. Most callers
  // drop the answer and use the call for its effect on the state.
  template <typename Variant, typename... Args>
  bool send_starts_nothing(Args&&... args) {
    const Task task =
        dispatcher.update(state, Message(std::in_place_type<Variant>, Variant{std::forward<Args>(args)...}));
    return task.jobs().empty();
  }

  // The dispatcher is built from the clock and the dialogs, so both are declared before it and are
  // destroyed after it.
  quillmere::utils::ManualClock clock{1'700'000'000'000};
  NoDialogs dialogs;
  Dispatcher dispatcher{clock, dialogs};
  AppState state;
};

TEST_F(BoardBarHandlersTest, OneBoardPanelAtATimeEachOpeningFresh) {
  EXPECT_TRUE(send_starts_nothing<msg::ToggleSidePanel>("summon"));
  send_starts_nothing<msg::OpenSummonPicker>();
  send_starts_nothing<msg::SummonQueryChanged>("ан");
  EXPECT_TRUE(state.board.summon_picker_open);
  EXPECT_EQ(state.board.summon_query, "ан");
  // Switching straight to another panel must also close the picker and clear its query, or the
  // next opening would show the old text.
  send_starts_nothing<msg::ToggleSidePanel>("settings");
  EXPECT_EQ(state.board.side_panel, "settings");
  EXPECT_FALSE(state.board.summon_picker_open);
  EXPECT_TRUE(state.board.summon_query.empty());
  send_starts_nothing<msg::HoverSettingsSubmenu>(std::optional<std::string>("bg"));
  EXPECT_EQ(state.board.settings_submenu, "bg");
  send_starts_nothing<msg::HoverSettingsSubmenu>(std::nullopt);
  EXPECT_FALSE(state.board.settings_submenu);
  // Naming the panel that is already open closes it.
  send_starts_nothing<msg::ToggleSidePanel>("settings");
  EXPECT_FALSE(state.board.side_panel);
}

TEST_F(BoardBarHandlersTest, TitleEditStartsFromTheTitle) {
  send_starts_nothing<msg::StartTitleEdit>();
  EXPECT_TRUE(state.board.title_editing);
  EXPECT_EQ(state.board.title_input, "Ретро");
  send_starts_nothing<msg::TitleInputChanged>("Ретро 2");
  send_starts_nothing<msg::StartTitleEdit>();  // a new edit starts again from the title
  EXPECT_EQ(state.board.title_input, "Ретро");
  state.board.side_panel = "entities";
  send_starts_nothing<msg::StartTitleEdit>();
  EXPECT_FALSE(state.board.side_panel) << "the title field closes the side panel";
  send_starts_nothing<msg::ToggleSidePanel>("settings");
  EXPECT_FALSE(state.board.title_editing) << "and a side panel ends the title edit";
  state = AppState{};
  send_starts_nothing<msg::StartTitleEdit>();  // the home tab has no title: an empty field
  EXPECT_EQ(state.board.title_input, "");
}

TEST_F(BoardBarHandlersTest, MenusToggle) {
  send_starts_nothing<msg::ZoomMenuToggled>();
  send_starts_nothing<msg::ParticipantsPanelToggled>();
  EXPECT_TRUE(state.board.zoom_menu_open);
  EXPECT_TRUE(state.board.participants_panel_open);
  send_starts_nothing<msg::ZoomMenuToggled>();
  EXPECT_FALSE(state.board.zoom_menu_open);
}

TEST_F(BoardBarHandlersTest, NewVoteFormKeepsItsLimits) {
  send_starts_nothing<msg::OpenVotingSetup>();
  // Opening twice shows that the message sets the flag and does not toggle it.
  send_starts_nothing<msg::OpenVotingSetup>();
  EXPECT_TRUE(state.voting.setup_open);
  struct Case {
    std::int64_t asked;
    std::int64_t votes;
    std::int64_t minutes;
  };
  // Votes are held to 1..20 and minutes to 1..60, so 21 gives 20 votes but 21 minutes, and 99
  // gives 20 and 60.
  for (const Case c : {Case{0, 1, 1}, Case{-5, 1, 1}, Case{7, 7, 7}, Case{21, 20, 21}, Case{99, 20, 60}}) {
    send_starts_nothing<msg::VotesPerParticipantChanged>(c.asked);
    send_starts_nothing<msg::VotingMinutesChanged>(c.asked);
    EXPECT_EQ(state.voting.votes_per_participant, c.votes) << c.asked;
    EXPECT_EQ(state.voting.minutes, c.minutes) << c.asked;
  }
  // One toggle ends at false, so a new form starts out anonymous.
  send_starts_nothing<msg::ToggleVotingAnonymous>();
  EXPECT_FALSE(state.voting.anonymous);
  send_starts_nothing<msg::ToggleVotingParticipants>();
  send_starts_nothing<msg::VotingParticipantQueryChanged>("Ан");
  send_starts_nothing<msg::DismissVotingNotice>();
  EXPECT_TRUE(state.voting.participants_expanded);
  EXPECT_EQ(state.voting.participant_query, "Ан");
  EXPECT_TRUE(state.voting.notice_dismissed);
  send_starts_nothing<msg::CloseVotingSetup>();
  EXPECT_FALSE(state.voting.setup_open);
}

}  // namespace
}  // namespace kavelo::app
