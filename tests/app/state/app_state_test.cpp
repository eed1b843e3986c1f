/*
 * Pins down the values a freshly built application state starts with, and how its records compare
 * and copy. The start values are checked through a table of named predicates over one
 * default-built state. The remaining tests copy a record, change one part and compare, since
 * widgets decide from such comparisons whether something changed. The JSON box is tested on its
 * own as well, because records holding one rely on its equality and on its copies being
 * independent.
 */
#include "kavelo/app/state/app_state.hpp"

#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace kavelo::app {
namespace {

// A predicate can test several related fields at once, and the name says which group failed.
struct StartValue {
  const char* name;
  std::function<bool(const AppState&)> holds;
};

TEST(AppStateStart, ValuesComeFromTheParts) {
  const StartValue cases[] = {
      {"pen colour", [](const AppState& s) { return s.tool_presets.pen_color == "#1f1f1f"; }},
      {"pen width", [](const AppState& s) { return s.tool_presets.pen_thickness == 3; }},
      {"highlighter", [](const AppState& s) {
         // The three highlighter values are checked together; the opacity is a whole number, 40,
         // not a fraction.
         return s.tool_presets.highlighter_color == "#ffe14d" && s.tool_presets.highlighter_thickness == 20 &&
                s.tool_presets.highlighter_opacity == 40;
       }},
      {"brush", [](const AppState& s) {
         return s.tool_presets.freedraw_color == "#1f1f1f" && s.tool_presets.freedraw_size == 8 &&
                s.tool_presets.freedraw_thinning == 50 && s.tool_presets.freedraw_smoothing == 50;
       }},
      {"sticky note colour", [](const AppState& s) { return s.tool_presets.sticker_color == "#fff7ae"; }},
      {"select mode box", [](const AppState& s) { return s.tool_presets.selection_model == "box"; }},
      {"shape, line, frame, table", [](const AppState& s) {
         const ToolPresets& p = s.tool_presets;
         // The arrow and stacking switches start off, next to a 3 by 3 table.
         return p.shape_type == "rect" && p.line_type == "straight" && !p.line_arrow && p.frame_preset == "custom" &&
                p.table_rows == 3 && p.table_cols == 3 && !p.sticker_stack_mode;
       }},
      {"current tool select", [](const AppState& s) { return s.board.current_tool == "select"; }},
      {"timer idle at 300 s", [](const AppState& s) {
         // Duration and remaining time must agree at 300, so an idle timer shows its full length;
         // there is no end time until it runs.
         return s.timer.status == TimerStatus::Idle && s.timer.duration_sec == 300 && s.timer.remaining_sec == 300 &&
                !s.timer.ends_at && s.timer.rev == 0.0 && !s.timer.panel_open;
       }},
      {"vote defaults", [](const AppState& s) {
         const VotingSnapshot& v = s.voting;
         // No vote exists yet, but the setup values are already filled in: 3 votes each, 2
         // minutes, anonymous.
         return !v.state && v.votes_per_participant == 3 && v.minutes == 2 && v.anonymous && !v.setup_open &&
                !v.new_vote_pending && !v.notice_dismissed && !v.participants_expanded && v.participant_query.empty();
       }},
      {"project filter all boards", [](const AppState& s) {
         return s.home.board_filter == ProjectChoice{"", "Все доски"};
       }},
      {"views grid", [](const AppState& s) { return s.home.board_view == "grid" && s.home.projects_view == "grid"; }},
      {"home page dashboard", [](const AppState& s) { return s.home.home_page == "dashboard"; }},
      {"only the home tab", [](const AppState& s) {
         // A tab without a board id is the home tab, and index 0 makes it the active one.
         return s.session.tabs.size() == 1 && !s.session.tabs[0].board_id && s.session.active_tab == 0;
       }},
      {"invite as editor", [](const AppState& s) { return s.share.invite_role == 1 && s.share.link_access == 0; }},
      {"new label colour", [](const AppState& s) { return s.panel.new_label_color == "#94A3B8"; }},
      {"nothing selected", [](const AppState& s) { return !s.panel.selection && !s.panel.open_menu; }},
      {"no notice", [](const AppState& s) { return !s.board.save_notice; }},
      {"lists not loaded", [](const AppState& s) { return !s.home.boards && !s.home.projects; }},
  };
  // One untouched state serves the whole table. EXPECT lets the loop go on after a failure, so a
  // single run names each wrong default.
  const AppState state;
  for (const StartValue& row : cases) EXPECT_TRUE(row.holds(state)) << row.name;
}

// Widgets keep the record they last showed and compare: a change in one record must not look like a change
// in another, and a change inside a JSON record must be seen.
TEST(AppStateRecords, CompareByValueRecordByRecord) {
  AppState shown;
  AppState next = shown;
  // The selection goes into the panel record alone, so the board records must still be equal while
  // the panels differ.
  next.panel.selection = std::vector<SelectionItem>{SelectionItem{.id = 7, .entity_type = "shape", .capabilities = {}, .locked = false, .ui = nlohmann::json{{"text", 1}}}};
  EXPECT_EQ(shown.board, next.board);
  EXPECT_NE(shown.panel, next.panel);

  // The copy is taken after the selection was set, so both sides begin with text 1. Changing the
  // copy to 2 must make them unequal, which also shows that the two do not share one JSON value.
  AppState same_selection = next;
  EXPECT_EQ(same_selection.panel, next.panel);  // a copy holds an equal JSON value, not the same box
  (*same_selection.panel.selection)[0].ui = nlohmann::json{{"text", 2}};
  EXPECT_NE(same_selection.panel, next.panel);
}

TEST(AppStateRecords, ReplacedPictureIsAChange) {
  HomeState shown;
  HomeState next = shown;
  // The state holds the picture through a shared pointer to const. Going from no picture to a 72
  // by 72 one is the change under test, so the pixel data can stay empty.
  next.profile_avatar = std::make_shared<const RgbaPicture>(RgbaPicture{72, 72, {}});
  EXPECT_NE(shown, next);
  HomeState copy = next;
  EXPECT_EQ(copy, next);  // a copy shares the picture
}

TEST(JsonValue, EmptyReadsAsNullAndTakeEmpties) {
  JsonValue empty;
  EXPECT_TRUE(empty.get().is_null());
  // A box built without a value equals one built from an explicit null, so the two ways of saying
  // "nothing" do not look like a change.
  EXPECT_EQ(empty, JsonValue(nullptr));

  JsonValue value(nlohmann::json{{"status", "active"}});
  // The copy is made before the value is taken out, so its "active" at the end shows that emptying
  // one box leaves the other alone.
  JsonValue copy = value;
  // take is called on an rvalue, which marks at the call that the box gives its content away;
  // afterwards it reads as null.
  nlohmann::json taken = std::move(value).take();
  EXPECT_EQ(taken["status"], "active");
  EXPECT_TRUE(value.get().is_null());  // NOLINT: reading a moved-from box is defined
  EXPECT_EQ(copy.get()["status"], "active");
}

}  // namespace
}  // namespace kavelo::app
