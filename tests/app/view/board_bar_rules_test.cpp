/*
 * Checks the rules that turn board state into what the view shows: texts, widths, positions,
 * colours and timer or video figures. Each test builds its input by hand, calls free functions and
 * compares the results, mostly from tables whose case name is printed on failure. Nothing is drawn
 * and no clock is read, since the current time is passed in as a number. Only the last test
 * touches the disk, to compare embedded drawings with their source files.
 */
#include "kavelo/app/view/board_bar_rules.hpp"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include <gtest/gtest.h>

#include "kavelo/app/state/app_state.hpp"

namespace kavelo::app {
namespace {

AppState with_title(std::string title) {
  AppState state;
  OpenTab tab;
  tab.board_id = "b1";
  tab.title = std::move(title);
  state.session.tabs.push_back(tab);
  // The only tab sits at index 0 of tabs, yet the active number is 1: open tabs are counted from 1
  // here.
  state.session.active_tab = 1;
  return state;
}

TEST(TitleWidth, ByShownTitleOrFieldText) {
  struct Case {
    const char* name;
    std::string title;
    bool editing;
    std::string field;
    float width;
  };
  // The widths fit 8.5 per character plus 16, held between 80 and 200: 15 characters give 127.5 +
  // 16 = 143.5, while 5 give 58.5 and are raised to 80. Characters are counted, not UTF-8 bytes,
  // or the Cyrillic titles would come out wider. A blank title is measured by its 12-character
  // replacement, but an empty field being edited is not, so it stays at 80 instead of 118.
  const Case cases[] = {
      {"short title raised to 80", "Доска", false, "", 80.0F},
      {"15 characters", "Планирование Q3", false, "", 143.5F},
      {"10 characters", "0123456789", false, "", 101.0F},
      {"30 characters are cut", std::string(30, 'x'), false, "", 200.0F},
      {"blank title is measured as Без названия", "   ", false, "", 118.0F},
      {"empty title is measured as Без названия", "", false, "", 118.0F},
      {"an empty field while editing", "Доска", true, "", 80.0F},
      {"the field's text while editing", "Доска", true, "Планирование Q3", 143.5F},
  };
  for (const Case& c : cases) {
    AppState state = with_title(c.title);
    state.board.title_editing = c.editing;
    state.board.title_input = c.field;
    EXPECT_FLOAT_EQ(title_field_width(state), c.width) << c.name;
  }
}

TEST(TitleWidth, HomeTabShowsUntitled) {
  AppState state;
  EXPECT_EQ(shown_board_title(state), "Без названия");
}

TEST(BoardPanels, LineUpWithTheirButtons) {
  // The positions fit the title width plus 175, 217 and 259, so the buttons stand 42 apart and all
  // shift right as the title widens. A name without a panel button gives no position.
  EXPECT_FLOAT_EQ(*board_panel_x("entities", 80.0F), 255.0F);
  EXPECT_FLOAT_EQ(*board_panel_x("settings", 80.0F), 297.0F);
  EXPECT_FLOAT_EQ(*board_panel_x("summon", 100.0F), 359.0F);
  EXPECT_FALSE(board_panel_x("timer", 80.0F));
}

// A label made only of spaces counts as missing. An unknown kind is shown as its raw text, and the
// generic word is left for an empty kind.
TEST(ObjectLabels, LabelThenKindThenKindText) {
  struct Case {
    const char* name;
    std::string kind;
    std::optional<std::string> title;
    std::string label;
  };
  const Case cases[] = {
      {"own label", "frame", "Спринт", "Спринт"},
      {"blank label on a frame", "frame", "   ", "Фрейм"},
      {"blank label on a sticker", "sticker", " ", "Стикер"},
      {"no label", "mindmap-node", std::nullopt, "Узел карты"},
      {"document kind", "pdf", std::nullopt, "PDF"},
      {"unknown kind", "gizmo", std::nullopt, "gizmo"},
      {"empty kind", "", std::nullopt, "Объект"},
  };
  for (const Case& c : cases) {
    ElementSummary element;
    element.kind = c.kind;
    element.title = c.title;
    EXPECT_EQ(object_label(element), c.label) << c.name;
  }
}

TEST(BoardSettingsRules, PresetsGridsAndDrops) {
  // The sizes are asserted first because the indexing below would run past the end of a shorter
  // list.
  ASSERT_EQ(background_presets().size(), 11U);
  EXPECT_EQ(background_presets()[1].name, "Light Gray");
  EXPECT_EQ(background_presets()[10].rgb, (std::array<std::uint8_t, 3>{0xf1, 0xf8, 0xe9}));
  ASSERT_EQ(grid_type_options().size(), 3U);
  EXPECT_EQ(grid_type_options()[2].key, "dots");
  EXPECT_FLOAT_EQ(settings_submenu_drop("grid"), 0.0F);
  EXPECT_FLOAT_EQ(settings_submenu_drop("bg"), 38.0F);
}

// The second person has a blank name, which makes the fallback to the user id visible in the tests
// below.
std::vector<Participant> people() {
  return {{"u1", "Анна", std::nullopt}, {"u2", "  ", std::nullopt}, {"u3", "Борис", std::nullopt}};
}

TEST(Participants, DisplayNames) {
  const auto list = people();
  EXPECT_EQ(participant_display_name(list, "u1"), "Анна");
  EXPECT_EQ(participant_display_name(list, "u2"), "u2");
  // An id that is not in the list gets a generic word, not the id itself.
  EXPECT_EQ(participant_display_name(list, "ghost"), "пользователь");
}

TEST(Participants, SearchTrimsAndLowerCases) {
  const auto list = people();
  // The query becomes "ан" and matches "Анна", so lower-casing has to work for Cyrillic and not
  // just ASCII.
  const auto found = search_participants("  АН ", list);
  ASSERT_EQ(found.size(), 1U);
  EXPECT_EQ(found[0]->user_id, "u1");
  EXPECT_EQ(search_participants("", list).size(), 3U);
  EXPECT_EQ(search_participants("U2", list).size(), 1U);  // a blank name is searched by its id
  EXPECT_TRUE(search_participants("зоя", list).empty());
}

TEST(Zoom, LabelHasTwoSpacesAndTheArrow) { EXPECT_EQ(zoom_label(125), "125%  ▾"); }

// The snapshot gains one field at a time and keeps the earlier ones, so each step shows the new
// field winning over those already set. The order of the steps is therefore part of the test.
TEST(PresenceLine, Precedence) {
  BoardSnapshot snapshot;
  snapshot.participants = std::make_shared<const std::vector<Participant>>(people());
  EXPECT_EQ(presence_line(snapshot, "me").kind, PresenceLineKind::None);
  snapshot.presenting = true;
  snapshot.follower_count = 2;
  // Presenting is enough on its own, before any presenter id is known; the number in brackets is
  // the follower count.
  EXPECT_EQ(presence_line(snapshot, "me"), (PresenceLine{PresenceLineKind::SelfPresenting, "Вы ведёте показ (2)"}));
  snapshot.presenter = std::make_shared<const std::string>("me");
  EXPECT_EQ(presence_line(snapshot, "me").kind, PresenceLineKind::SelfPresenting);
  snapshot.presenter = std::make_shared<const std::string>("ghost");
  // The presenting flag is still true here, but a presenter with another id takes precedence over
  // it.
  EXPECT_EQ(presence_line(snapshot, "me"), (PresenceLine{PresenceLineKind::OtherPresenting, "пользователь ведёт показ"}));
  snapshot.follow_target = std::make_shared<const std::string>("u3");
  // Following comes first even while somebody else presents.
  EXPECT_EQ(presence_line(snapshot, "me"), (PresenceLine{PresenceLineKind::Following, "Слежу за Борис"}));
}

BoardTimer timer_of(TimerStatus status, std::int64_t remaining, std::int64_t total = 300) {
  BoardTimer timer;
  timer.status = status;
  timer.remaining_sec = remaining;
  timer.duration_sec = total;
  return timer;
}

// While running, the result comes from ends_at and the given time, both in milliseconds, and not
// from remaining_sec, which is 0 here. At 8500 there are 1.5 s left, shown as 2.
TEST(Timer, RemainingWhileRunningRoundsUpAndNeverGoesNegative) {
  BoardTimer timer = timer_of(TimerStatus::Running, 0);
  timer.ends_at = 10'000.0;
  EXPECT_EQ(timer_remaining_secs(timer, 0.0), 10);
  EXPECT_EQ(timer_remaining_secs(timer, 8'500.0), 2);
  EXPECT_EQ(timer_remaining_secs(timer, 20'000.0), 0);
  // NaN has to be caught before the conversion, as turning it into an integer is undefined in C++.
  timer.ends_at = std::nan("");
  EXPECT_EQ(timer_remaining_secs(timer, 0.0), 0);
  // A paused timer returns its stored seconds whatever the time is.
  EXPECT_EQ(timer_remaining_secs(timer_of(TimerStatus::Paused, 42), 1e12), 42);
}

TEST(Timer, TextAndUrgency) {
  EXPECT_EQ(timer_text(605), "10:05");
  EXPECT_EQ(timer_text(0), "00:00");
  struct Case {
    const char* name;
    TimerStatus status;
    std::int64_t remaining;
    bool urgent;
  };
  // Urgent means running with 1 to 10 seconds left; both 0 and 11 fall outside.
  const Case cases[] = {
      {"running 10", TimerStatus::Running, 10, true},  {"running 1", TimerStatus::Running, 1, true},
      {"running 11", TimerStatus::Running, 11, false}, {"running 0", TimerStatus::Running, 0, false},
      {"paused 5", TimerStatus::Paused, 5, false},     {"stopped 0", TimerStatus::Idle, 0, false},
  };
  for (const Case& c : cases) {
    const BoardTimer timer = timer_of(c.status, c.remaining);
    EXPECT_EQ(timer_is_urgent(timer, c.remaining), c.urgent) << c.name;
    EXPECT_EQ(timer_text_color(timer, c.remaining), c.urgent ? timer_colors::kTimeUrgent : timer_colors::kTime) << c.name;
  }
}

TEST(Timer, ProgressAndWeights) {
  // Progress is in thousandths of the total, so 150 of 300 gives 500. An idle timer gives 0 even
  // with all its time left, and a zero total gives 0 instead of a division by zero.
  EXPECT_EQ(timer_progress(timer_of(TimerStatus::Idle, 300), 300), 0);
  EXPECT_EQ(timer_progress(timer_of(TimerStatus::Running, 0, 0), 0), 0);
  EXPECT_EQ(timer_progress(timer_of(TimerStatus::Running, 150), 150), 500);
  EXPECT_EQ(timer_progress(timer_of(TimerStatus::Paused, 300), 300), 1000);
  EXPECT_EQ(timer_progress(timer_of(TimerStatus::Running, 900), 900), 1000);  // beyond the total: capped
  struct Case {
    std::uint16_t p;
    FillWeights weights;
  };
  // The weights are p and 1000 - p, each raised to at least 1. At the two ends they therefore add
  // up to 1001, and neither part ever gets a weight of 0.
  const Case cases[] = {{0, {1, 1000}}, {1, {1, 999}}, {2, {2, 998}}, {999, {999, 1}}, {1000, {1000, 1}}};
  for (const Case& c : cases) EXPECT_EQ(timer_fill_weights(c.p), c.weights) << "p = " << c.p;
}

TEST(Timer, BlinkFollowsSixHundredMillisecondPhases) {
  // The phase is the time divided by 600, rounded down: even phases are strong and odd ones faint.
  // When the first argument is false, the time has no effect.
  EXPECT_FLOAT_EQ(timer_fill_color(true, 1200.0).a, 0.85F);  // phase 2
  EXPECT_FLOAT_EQ(timer_fill_color(true, 1799.0).a, 0.85F);
  EXPECT_FLOAT_EQ(timer_fill_color(true, 1800.0).a, 0.3F);  // phase 3
  EXPECT_EQ(timer_fill_color(false, 1800.0), timer_colors::kFill);
}

TEST(Timer, ControlsByState) {
  EXPECT_EQ(timer_controls(timer_of(TimerStatus::Running, 1)), TimerControls::Running);
  EXPECT_EQ(timer_controls(timer_of(TimerStatus::Paused, 1)), TimerControls::Paused);
  // The cast makes a status that is neither Running nor Paused, which must fall back to the
  // stopped controls.
  EXPECT_EQ(timer_controls(timer_of(static_cast<TimerStatus>(7), 1)), TimerControls::Stopped);
}

TEST(Video, BarSizes) {
  struct Case {
    float height;
    VideoBarSizes sizes;
  };
  // The bar fits 11% of the height, held between 18 and 40; the icon is half the bar, the spacing
  // 0.28 of it up to 10, and the text 0.34 of it but at least 8. For 250 that gives 27.5, 13.75,
  // 7.7 and 9.35. For 100 the bar is raised from 11 to 18, and the text from 6.12 to 8.
  const Case cases[] = {
      {100.0F, {18.0F, 9.0F, 5.04F, 8.0F}},
      {250.0F, {27.5F, 13.75F, 7.7F, 9.35F}},
      {500.0F, {40.0F, 20.0F, 10.0F, 13.6F}},
  };
  for (const Case& c : cases) {
    const VideoBarSizes s = video_bar_sizes(c.height);
    EXPECT_NEAR(s.bar, c.sizes.bar, 1e-4) << c.height;
    EXPECT_NEAR(s.icon, c.sizes.icon, 1e-4) << c.height;
    EXPECT_NEAR(s.spacing, c.sizes.spacing, 1e-4) << c.height;
    EXPECT_NEAR(s.text, c.sizes.text, 1e-4) << c.height;
  }
}

TEST(Video, ProgressAndClock) {
  EXPECT_FLOAT_EQ(video_progress(std::nullopt, 5.0F, 0.0F), 1.0F);  // 5 / 0.001, clamped
  EXPECT_FLOAT_EQ(video_progress(std::nullopt, 0.0F, 0.0F), 0.0F);
  EXPECT_FLOAT_EQ(video_progress(std::nullopt, 30.0F, 120.0F), 0.25F);
  // A given first argument replaces the ratio, which would be 0.25 here, and is clamped to 1 as
  // well.
  EXPECT_FLOAT_EQ(video_progress(0.6F, 30.0F, 120.0F), 0.6F);
  EXPECT_FLOAT_EQ(video_progress(1.7F, 30.0F, 120.0F), 1.0F);
  // Seconds are cut, not rounded: 65.9 reads as 1:05.
  EXPECT_EQ(video_time_text(65.9F, 600.0F), "1:05 / 10:00");
  EXPECT_EQ(video_clock(-3.0F), "0:00");
  EXPECT_FLOAT_EQ(video_duration(0.0F), 0.001F);
}

TEST(Video, RotatedElementBox) {
  const BoardCamera camera{0.0F, 0.0F, 2.0F, 800.0F, 600.0F};
  const ScreenBox plain = rotated_element_box(camera, 10.0F, 0.0F, 100.0F, 50.0F, 0.0F);
  // The element's position is its centre. At zoom 2, x = 10 lands at 400 + 20 = 420, and half of
  // the 200 wide box is taken off, giving 320.
  EXPECT_FLOAT_EQ(plain.left, 320.0F);
  EXPECT_FLOAT_EQ(plain.top, 250.0F);
  EXPECT_FLOAT_EQ(plain.width, 200.0F);
  EXPECT_FLOAT_EQ(plain.height, 100.0F);
  // A quarter turn swaps the sides; an eighth turn spans (w + h) / √2 both ways.
  const ScreenBox quarter = rotated_element_box(camera, 0.0F, 0.0F, 100.0F, 50.0F, static_cast<float>(M_PI / 2));
  EXPECT_NEAR(quarter.width, 100.0F, 1e-3);
  EXPECT_NEAR(quarter.height, 200.0F, 1e-3);
  const ScreenBox eighth = rotated_element_box(camera, 0.0F, 0.0F, 100.0F, 50.0F, static_cast<float>(M_PI / 4));
  EXPECT_NEAR(eighth.width, 2.0F * 150.0F / std::sqrt(2.0F), 1e-3);
  EXPECT_NEAR(eighth.height, eighth.width, 1e-3);
  // Turning leaves the centre in place, here the middle of the 800 wide view.
  EXPECT_NEAR(eighth.left + eighth.width / 2.0F, 400.0F, 1e-3);
}

TEST(ReactionPicker, KeptEightInside) {
  const BoardCamera camera{0.0F, 0.0F, 1.0F, 500.0F, 300.0F};
  struct Case {
    const char* name;
    Point at;
    float width;
    float height;
    Point corner;
  };
  // The point is placed on screen through the camera, then the corner goes 20 left and 26 up:
  // (250, 150) gives (230, 124). The limits fit a 306 × 52 picker with a margin of 8, so at the
  // bottom right x stops at 500 - 314 = 186 and y at 300 - 60 = 240. On a 300 wide canvas the
  // right limit is -14, below the left one, and the left margin of 8 wins.
  const Case cases[] = {
      {"middle of a wide canvas", {0.0F, 0.0F}, 800.0F, 300.0F, {230.0F, 124.0F}},
      {"bottom-right", {240.0F, 140.0F}, 500.0F, 300.0F, {186.0F, 240.0F}},
      {"top-left", {-260.0F, -160.0F}, 500.0F, 300.0F, {8.0F, 8.0F}},
      {"canvas narrower than 322", {0.0F, 0.0F}, 300.0F, 300.0F, {8.0F, 124.0F}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(reaction_picker_position(camera, c.at, c.width, c.height), c.corner) << c.name;
  }
  ASSERT_EQ(sticker_reactions().size(), 7U);
  EXPECT_EQ(sticker_reactions()[0].name, "Thumbs up");
  EXPECT_EQ(sticker_reactions()[6].name, "Rocket");
}

// The picker shows the very files the reaction emoji atlas is made from.
TEST(ReactionPicker, DrawingsAreTheReactionFiles) {
  for (const Reaction& reaction : sticker_reactions()) {
    // The reaction's name is also the file name, so renaming one means renaming its SVG.
    const auto file = std::filesystem::path(KAVELO_FIXTURES_DIR).parent_path().parent_path() / "assets" / "src" /
                      "emoji" / "smiles" / (std::string(reaction.name) + ".svg");
    std::ifstream input(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
    // A missing file reads as empty text, so this stops with the path before the comparison.
    ASSERT_FALSE(bytes.empty()) << file;
    EXPECT_EQ(reaction.svg, bytes) << reaction.name;
  }
}

}  // namespace
}  // namespace kavelo::app
