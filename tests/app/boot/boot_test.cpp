/*
 * Checks how start-up turns environment variables, a saved session file, a preferences file and a
 * token file into a first AppState with at most one first job, and how the run then drives its
 * steps through a BootRunner. The start-up tests set `vars`, write files, call boot_step(env())
 * and compare what it returns. The BootJobs tests go further and run the returned job against a
 * local service, and the last two tests hand boot() a runner that records its steps. Files and
 * `vars` live on between the cases of a table, so the loops clear what an earlier case left before
 * they set up the next.
 */
#include "kavelo/app/boot/boot.hpp"

#include <functional>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/settings/settings_fixture.hpp"
#include "kavelo/app/state/tool_palettes.hpp"
#include "local_service/service_fixture.hpp"

namespace kavelo::app {
namespace {

using Boot = kavelo::testing::SettingsTest;

// Puts a default OpenTab, the home tab, in front of the boards. Board n of a case (from 0)
// therefore sits at tab index n + 1: with boards a and b, active 2 means b and active 0 means
// home.
std::vector<OpenTab> home_and(std::vector<OpenTab> boards) {
  boards.insert(boards.begin(), OpenTab{});
  return boards;
}

// Each row is a named predicate over the same start state. The rows use EXPECT, so one wrong
// default does not hide the others, and the failure prints the row's name.
TEST(BootDefaults, EveryStartValueAndThePalettes) {
  struct Value {
    const char* name;
    // The lambdas all have different types; std::function gives them one type, so that they fit in
    // an array.
    std::function<bool(const AppState&)> holds;
  };
  const Value table[] = {
      {"home tab only, shown", [](const AppState& s) { return s.session.tabs == home_and({}) && s.session.active_tab == 0; }},
      {"signed out, no token", [](const AppState& s) { return s.session.screen == Screen::SignIn && !s.session.auth_token; }},
      {"boards view grid", [](const AppState& s) { return s.home.board_view == "grid"; }},
      {"projects view grid", [](const AppState& s) { return s.home.projects_view == "grid"; }},
      {"home section dashboard", [](const AppState& s) { return s.home.home_page == "dashboard"; }},
      {"all boards filter", [](const AppState& s) { return s.home.board_filter == ProjectChoice{"", "Все доски"}; }},
      {"new label colour", [](const AppState& s) { return s.panel.new_label_color == "#94A3B8"; }},
      {"grid lines", [](const AppState& s) { return s.board.grid_type == "lines"; }},
      {"select tool", [](const AppState& s) { return s.board.current_tool == "select"; }},
      {"selection box", [](const AppState& s) { return s.tool_presets.selection_model == "box"; }},
      {"pen", [](const AppState& s) { return s.tool_presets.pen_color == "#1f1f1f" && s.tool_presets.pen_thickness == 3; }},
      {"highlighter", [](const AppState& s) {
         const ToolPresets& p = s.tool_presets;
         return p.highlighter_color == "#ffe14d" && p.highlighter_thickness == 20 && p.highlighter_opacity == 40;
       }},
      {"brush", [](const AppState& s) {
         const ToolPresets& p = s.tool_presets;
         return p.freedraw_color == "#1f1f1f" && p.freedraw_size == 8 && p.freedraw_thinning == 50 &&
                p.freedraw_smoothing == 50;
       }},
      {"shape rect", [](const AppState& s) { return s.tool_presets.shape_type == "rect"; }},
      {"line straight, no arrow", [](const AppState& s) {
         return s.tool_presets.line_type == "straight" && !s.tool_presets.line_arrow;
       }},
      {"sticky note colour", [](const AppState& s) { return s.tool_presets.sticker_color == "#fff7ae"; }},
      {"frame custom", [](const AppState& s) { return s.tool_presets.frame_preset == "custom"; }},
      {"table 3 x 3", [](const AppState& s) { return s.tool_presets.table_rows == 3 && s.tool_presets.table_cols == 3; }},
      {"colour picker red", [](const AppState& s) {
         return s.colors.picker_hue == 0.0F && s.colors.picker_saturation == 1.0F && s.colors.picker_value == 1.0F;
       }},
      {"report includes the board link", [](const AppState& s) { return s.report.report_include_link; }},
      {"invite as editor", [](const AppState& s) { return s.share.invite_role == 1; }},
      {"timer five minutes, idle", [](const AppState& s) {
         return s.timer.duration_sec == 300 && s.timer.remaining_sec == 300 && s.timer.status == TimerStatus::Idle &&
                !s.timer.ends_at;
       }},
  };
  const AppState state = initial_app_state();
  for (const Value& value : table) EXPECT_TRUE(value.holds(state)) << value.name;

  // The size catches a colour added or dropped, and the last entry catches a changed or reordered
  // end.
  EXPECT_EQ(tool_palettes::pen.size(), 12U);
  EXPECT_EQ(tool_palettes::pen.back(), "#0c8599");
  EXPECT_EQ(tool_palettes::highlighter.size(), 6U);
  EXPECT_EQ(tool_palettes::highlighter.back(), "#da77f2");
  EXPECT_EQ(tool_palettes::sticky_note.size(), 14U);
  EXPECT_EQ(tool_palettes::sticky_note.back(), "#ffffff");
}

TEST_F(Boot, WithoutSettingsTheStartStateIsTheDefaultOne) {
  // Assigning the whole map leaves just these two variables, so nothing points at a session,
  // preferences or token file.
  vars = {{"QUILLMERE_API", "http://h/api/v1"}, {"QUILLMERE_ASSET_BASE", "http://h/"}};
  BootStep boot = boot_step(env());
  // The expectation starts from the defaults and changes only the two addresses. Comparing whole
  // states then catches any other field that boot_step alters.
  AppState expected = initial_app_state();
  expected.session.api_base = "http://h/api/v1";
  expected.session.asset_base = "http://h/";  // unchanged: the shell trims it where it stores it
  EXPECT_EQ(boot.state, expected);
  EXPECT_TRUE(boot.first_task.is_none());
  EXPECT_EQ(boot.active_board_id, std::nullopt);
  EXPECT_EQ(boot.board_api_auth, std::nullopt);
  // With no session file in use, the write-back that the tab test below relies on must not take
  // place.
  EXPECT_TRUE(files_written().empty());
}

// Restoring and writing back are checked together: the tabs in the state, the shown board and the
// bytes left in the file must agree. A board whose id is not a string is dropped, a missing or
// non-text title becomes "Без названия", and a repeated id is kept as a second tab.
TEST_F(Boot, TabsAreRestoredNormalisedAndWrittenBack) {
  struct Case {
    const char* name;
    // No value means that the file does not exist, which differs from a file that cannot be
    // parsed.
    std::optional<const char*> file;
    // No value means that the variable is unset. An empty string is a set variable and opens a
    // board with an empty id.
    std::optional<std::string> board_variable;
    std::vector<OpenTab> tabs;  // after the home tab
    // Index into the full tab list, so 0 is home and 1 is the first board.
    std::size_t active;
    const char* written;
  };
  // In the second case four boards are saved, but the one with id 1 (a number) is dropped. Home
  // and three boards remain at indexes 0 to 3, so the saved active 5 becomes 3. An active value
  // that is text is not converted: "2" shows home, even though tab 2 exists.
  const Case cases[] = {
      {"titled and untitled, third shown", R"({"active": 2, "boards": [{"id": "a", "title": "Plan"}, {"id": "b"}]})",
       std::nullopt, {{"a", "Plan"}, {"b", "Без названия"}}, 2,
       R"({"active":2,"boards":[{"id":"a","title":"Plan"},{"id":"b","title":"Без названия"}]})"},
      {"active past the end shows the last tab",
       R"({"active": 5, "boards": [{"id": "a"}, {"id": 1}, {"id": "a", "title": 9}, {"id": "c", "title": "C"}]})",
       std::nullopt, {{"a", "Без названия"}, {"a", "Без названия"}, {"c", "C"}}, 3,
       R"({"active":3,"boards":[{"id":"a","title":"Без названия"},{"id":"a","title":"Без названия"},{"id":"c","title":"C"}]})"},
      {"active as text shows home", R"({"active": "2", "boards": [{"id": "a"}, {"id": "b"}]})", std::nullopt,
       {{"a", "Без названия"}, {"b", "Без названия"}}, 0,
       R"({"active":0,"boards":[{"id":"a","title":"Без названия"},{"id":"b","title":"Без названия"}]})"},
      {"empty boards take the variable", R"({"active": 0, "boards": []})", "env-board", {{"env-board", "Без названия"}},
       1, R"({"active":1,"boards":[{"id":"env-board","title":"Без названия"}]})"},
      {"no file takes the variable, even empty", std::nullopt, "", {{"", "Без названия"}}, 1,
       R"({"active":1,"boards":[{"id":"","title":"Без названия"}]})"},
      {"saved tabs win over the variable", R"({"active": 1, "boards": [{"id": "a"}]})", "env-board",
       {{"a", "Без названия"}}, 1, R"({"active":1,"boards":[{"id":"a","title":"Без названия"}]})"},
      {"not JSON", "{\"active\": 1, \"boar", std::nullopt, {}, 0, R"({"active":0,"boards":[]})"},
  };
  const auto session_file = use_session_file();
  for (const Case& c : cases) {
    // The previous case's boot wrote this file, so it has to go or the cases without a file would
    // read the old tabs.
    std::filesystem::remove(session_file);
    if (c.file) write_file(session_file, *c.file);
    // Erased first because an unset variable and an empty one give different results.
    vars.erase("QUILLMERE_BOARD_ID");
    if (c.board_variable) vars["QUILLMERE_BOARD_ID"] = *c.board_variable;
    const BootStep boot = boot_step(env());
    EXPECT_EQ(boot.state.session.tabs, home_and(c.tabs)) << c.name;
    EXPECT_EQ(boot.state.session.active_tab, c.active) << c.name;
    // The board id handed on separately must be that of the shown tab, which for home is the id of
    // a default OpenTab.
    EXPECT_EQ(boot.active_board_id, boot.state.session.tabs[c.active].board_id) << c.name;
    // The file is rewritten during boot_step even if it was missing or broken. The text is
    // compared exactly, so key order and spacing count too.
    EXPECT_EQ(read_file(session_file), c.written) << c.name;
  }
}

TEST_F(Boot, BoardsViewComesFromThePreferences) {
  // The preferences are looked up beside the session file, under this fixed name.
  const auto prefs = use_session_file().parent_path() / "prefs.json";
  write_file(prefs, R"({"boardView": "list"})");
  EXPECT_EQ(boot_step(env()).state.home.board_view, "list");
  write_file(prefs, R"({"boardView": "List"})");
  // The match is case-sensitive: "List" is not a known view, so the default grid stays.
  EXPECT_EQ(boot_step(env()).state.home.board_view, "grid");
  // The vote results the user closed, strings only.
  write_file(prefs, R"({"closedVoteResults": ["s1", 7, "s2"]})");
  // The number 7 is skipped without losing the strings around it, and their order is kept.
  EXPECT_EQ(boot_step(env()).state.voting.closed_results, (std::vector<std::string>{"s1", "s2"}));
}

// A token in the file comes first and leads to check_token. Without one, e-mail and password
// variables that are both present lead to sign_in_from_env. Otherwise there is no job and the
// sign-in screen is shown.
TEST_F(Boot, TheTokenFileAndTheVariablesChooseTheFirstJob) {
  const auto token_file = use_session_file().parent_path() / "auth.token";
  vars["QUILLMERE_API"] = "http://h/api/v1/";
  struct Case {
    const char* name;
    std::optional<const char*> token_file_text;
    std::map<std::string, std::string> sign_in_vars;
    std::optional<std::string> token;
    const char* job;  // empty: none
    Screen screen;
  };
  // Both values are empty on purpose: what counts is that the variables are set, not what they
  // hold.
  const std::map<std::string, std::string> both{{"QUILLMERE_EMAIL", ""}, {"QUILLMERE_PASSWORD", ""}};
  // Blanks around the token are cut off, so "tok\n" reads as "tok" and a file of blanks alone
  // reads as no token. The byte \xff is never valid UTF-8; such an e-mail counts as missing, which
  // leaves only the password and so no job.
  const Case cases[] = {
      {"token with a line break", "tok\n", {}, "tok", "check_token", Screen::SigningIn},
      {"token and both variables", "tok", both, "tok", "check_token", Screen::SigningIn},
      {"blanks only, both variables (empty counts)", " \n\t", both, std::nullopt, "sign_in_from_env", Screen::SigningIn},
      {"no file, both variables", std::nullopt, both, std::nullopt, "sign_in_from_env", Screen::SigningIn},
      {"blanks only, no variables", "  \n", {}, std::nullopt, "", Screen::SignIn},
      {"e-mail alone", std::nullopt, {{"QUILLMERE_EMAIL", "a@b"}}, std::nullopt, "", Screen::SignIn},
      {"password alone", std::nullopt, {{"QUILLMERE_PASSWORD", "p"}}, std::nullopt, "", Screen::SignIn},
      {"e-mail not UTF-8", std::nullopt, {{"QUILLMERE_EMAIL", "\xff"}, {"QUILLMERE_PASSWORD", "p"}}, std::nullopt, "",
       Screen::SignIn},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(token_file);
    if (c.token_file_text) write_file(token_file, *c.token_file_text);
    // map::insert keeps a value that is already there, so without these erases an e-mail from an
    // earlier case would survive into later ones.
    vars.erase("QUILLMERE_EMAIL");
    vars.erase("QUILLMERE_PASSWORD");
    vars.insert(c.sign_in_vars.begin(), c.sign_in_vars.end());
    const BootStep boot = boot_step(env());
    EXPECT_EQ(boot.state.session.auth_token, c.token) << c.name;
    EXPECT_EQ(boot.state.session.screen, c.screen) << c.name;
    // The closing slash stays: boot_step hands the address on as it was given.
    EXPECT_EQ(boot.state.session.api_base, "http://h/api/v1/") << c.name;
    const auto jobs = boot.first_task.jobs();
    // Fatal on a mismatch, because jobs[0] is read below and must exist.
    ASSERT_EQ(jobs.size(), std::string_view(c.job).empty() ? 0U : 1U) << c.name;
    if (jobs.empty()) continue;
    EXPECT_EQ(jobs[0]->name, c.job) << c.name;
    // Credentials for the board API exist only when a token was read. A planned sign-in from the
    // variables has none yet.
    if (c.token) {
      EXPECT_EQ(boot.board_api_auth, (BoardApiAuth{"http://h/api/v1/", *c.token})) << c.name;
      EXPECT_EQ(jobs[0]->input("api_base"), "http://h/api/v1/") << c.name;
      EXPECT_EQ(jobs[0]->input("token"), "present") << c.name << ": the token is never shown";
    } else {
      EXPECT_EQ(boot.board_api_auth, std::nullopt) << c.name;
    }
  }
}

// The first job run against the local service.
class BootJobs : public kavelo::testing::SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    auto started = local_service::Service::start(kavelo::testing::quick_service_options());
    // A fatal failure in SetUp keeps the test body from running, so the tests can use `service`
    // without checking it.
    ASSERT_TRUE(started) << started.error();
    service = std::move(*started);
    ASSERT_TRUE(service->seed(kavelo::testing::demo_seed()));
    token_file = use_session_file().parent_path() / "auth.token";
    vars["QUILLMERE_API"] = service->api_base();
  }

  // Boots afresh on each call, so it picks up whatever the test last put into the token file and
  // `vars`. The job belongs to `boot`, which must stay alive until work() returns; work() runs
  // here on the calling thread. Without a job the failure is recorded and the result is null.
  MessagePtr run_first_job() {
    BootStep boot = boot_step(env());
    Job* job = boot.first_task.as_job();
    EXPECT_NE(job, nullptr);
    return job != nullptr ? job->work() : nullptr;
  }

  // Binding to port 0 lets the system pick a free port. The acceptor closes on return, so the port
  // is real but has no listener and a connection to it is refused.
  static std::uint16_t closed_port() {
    boost::asio::io_context context;
    boost::asio::ip::tcp::acceptor acceptor(context, {boost::asio::ip::address_v4::loopback(), 0});
    return acceptor.local_endpoint().port();
  }

  std::unique_ptr<local_service::Service> service;
  std::filesystem::path token_file;
};

TEST_F(BootJobs, TheTokenCheckAnswersThreeWays) {
  // The line break shows that the trimmed token is what reaches the service; it is accepted below.
  write_file(token_file, *service->issue_token("demo-user") + "\n");
  const auto answer = [this] {
    const MessagePtr message = run_first_job();
    // A null message also reads as Unreachable, but run_first_job has then already failed the
    // test.
    return message ? get<msg::TokenChecked>(*message).answer : TokenCheck::Unreachable;
  };
  EXPECT_EQ(answer(), TokenCheck::Accepted);
  write_file(token_file, "stale-token");
  EXPECT_EQ(answer(), TokenCheck::Refused);
  // The stale token is still in the file, so the address alone turns Refused into Unreachable.
  vars["QUILLMERE_API"] = "http://127.0.0.1:" + std::to_string(closed_port()) + "/api/v1";
  EXPECT_EQ(answer(), TokenCheck::Unreachable);
}

// No token file is written here, so the two variables decide the job. The second run changes only
// the password and gets the service's refusal as the error text.
TEST_F(BootJobs, TheEnvironmentSignInGivesAToken) {
  vars["QUILLMERE_EMAIL"] = "demo@kavelo.local";
  vars["QUILLMERE_PASSWORD"] = "demo";
  MessagePtr message = run_first_job();
  ASSERT_NE(message, nullptr);
  const auto& result = get<msg::SignInFinished>(*message).result;
  ASSERT_TRUE(result) << result.error();
  EXPECT_FALSE(result->empty());

  vars["QUILLMERE_PASSWORD"] = "wrong";
  message = run_first_job();
  EXPECT_EQ(get<msg::SignInFinished>(*message).result.error(), "login failed: HTTP 401 Unauthorized");
}

// Records every step the run takes; a step named in `failing` fails.
class RecordingRunner : public BootRunner {
 public:
  // The empty default matches no step, so such a runner never fails.
  explicit RecordingRunner(std::string failing = {}) : failing_(std::move(failing)) {}

  Done create_event_loop() override { return step("event loop"); }
  Done create_runtime() override { return step("runtime"); }
  // This step returns nothing, so its outcome is dropped and it cannot end the run, whatever
  // `failing` names. The other void steps behave the same way.
  void set_active_board(std::optional<std::string> board_id) override {
    (void)step("active board " + board_id.value_or("none"));
  }
  void set_board_api_auth(BoardApiAuth auth) override { (void)step("api auth " + auth.api_base + " " + auth.token); }
  // Records the name of the first job and does not run it, so no network is needed.
  void spawn(Task&& first_task) override {
    const auto jobs = first_task.jobs();
    (void)step("spawn " + (jobs.empty() ? std::string("none") : jobs[0]->name));
  }
  // Keeps the address, not a copy, so that the loop can check that it gets the very same object.
  void start_subscription(const AppState& state) override {
    subscribed_state = &state;
    (void)step("subscription");
  }
  void open_window() override { (void)step("window"); }
  Done run_message_loop(AppState& state) override {
    EXPECT_EQ(&state, subscribed_state) << "the loop runs on the state the subscription was built from";
    return step("loop");
  }

  std::vector<std::string> steps;
  const AppState* subscribed_state = nullptr;

 private:
  // The step is recorded before it can fail, so a failing step is the last entry in `steps` and is
  // included in the count.
  Done step(std::string name) {
    steps.push_back(name);
    if (name == failing_) return std::unexpected(name + " failed");
    return {};
  }
  std::string failing_;
};

// Compares the whole sequence, so a step that is missing, added or moved fails the test. Active 1
// is the first board after home, hence "active board a".
TEST_F(Boot, TheRunTakesItsStepsInOrder) {
  const auto session_file = use_session_file();
  write_file(session_file, R"({"active": 1, "boards": [{"id": "a"}]})");
  write_file(session_file.parent_path() / "auth.token", "tok");
  vars["QUILLMERE_API"] = "http://h/api/v1";
  RecordingRunner runner;
  EXPECT_TRUE(boot(runner, env()));
  EXPECT_EQ(runner.steps, (std::vector<std::string>{"event loop", "runtime", "active board a", "api auth http://h/api/v1 tok",
                                                    "spawn check_token", "subscription", "window", "loop"}));

  std::filesystem::remove(session_file.parent_path() / "auth.token");
  // Removing the token drops the "api auth" step and the job. Home as the shown tab gives "active
  // board none", yet spawn is still called, with an empty task.
  write_file(session_file, R"({"active": 0, "boards": []})");
  RecordingRunner signed_out;
  EXPECT_TRUE(boot(signed_out, env()));
  EXPECT_EQ(signed_out.steps, (std::vector<std::string>{"event loop", "runtime", "active board none", "spawn none",
                                                        "subscription", "window", "loop"}))
      << "no credentials without a token";
}

// Only the three steps that return Done can stop the run. No token is set up here, so there is no
// "api auth" step and the loop is the seventh: event loop, runtime, active board, spawn,
// subscription, window, loop.
TEST_F(Boot, AFailureEndsTheRunWhereItHappens) {
  struct Case {
    const char* failing;
    std::size_t steps_taken;
  };
  const Case cases[] = {{"event loop", 1}, {"runtime", 2}, {"loop", 7}};
  for (const Case& c : cases) {
    RecordingRunner runner(c.failing);
    const Done run = boot(runner, env());
    // Fatal, because error() may only be read from a result that failed.
    ASSERT_FALSE(run) << c.failing;
    EXPECT_EQ(run.error(), std::string(c.failing) + " failed");
    EXPECT_EQ(runner.steps.size(), c.steps_taken) << c.failing;
    EXPECT_EQ(runner.steps.back(), c.failing);
  }
}

}  // namespace
}  // namespace kavelo::app
