/*
 * Assembles the state the app starts with and hands it to a runner that opens the window and runs
 * the message loop. Fixed defaults come first, then the saved session and the environment
 * overwrite parts of them. The outcome travels as one BootStep: the state, the first task, and the
 * board id and sign-in data the runner needs before that task starts.
 */
#include "kavelo/app/boot/boot.hpp"

#include <algorithm>
#include <iterator>

#include "kavelo/app/service/session_jobs.hpp"
#include "kavelo/app/settings/local_files.hpp"
#include "kavelo/app/state/tool_palettes.hpp"
#include "kavelo/app/view/texts/board_texts.hpp"
#include "kavelo/app/view/texts/home_texts.hpp"

namespace kavelo::app {

namespace {

namespace home_texts = texts::home;
namespace board_texts = texts::board;

using quillmere::utils::env_text;
using quillmere::utils::EnvLookup;

// The home tab, the saved board tabs, or the environment's board when none was saved; the active index
// limited to the last tab.
void restore_tabs(const EnvLookup& env, SessionState& session) {
  SavedSession saved = read_session(env);
  std::size_t active = saved.active;
  // The home tab takes index 0, so boards start at index 1 and an active index of 0 means home.
  session.tabs.assign(1, OpenTab{});
  if (!saved.boards.empty()) {
    std::move(saved.boards.begin(), saved.boards.end(), std::back_inserter(session.tabs));
  } else if (auto board_id = env_text(env, "QUILLMERE_BOARD_ID")) {
    // Used as it is, even empty.
    session.tabs.push_back(OpenTab{std::move(*board_id), std::string(board_texts::kUntitled)});
    active = 1;
  }
  // The home tab keeps the size at 1 or more, so the subtraction cannot wrap. With two saved
  // boards there are three tabs, and a saved index of 7 becomes 2.
  session.active_tab = std::min(active, session.tabs.size() - 1);
}

// The stored token starts the token check; without one, both sign-in variables (present, even empty)
// start the sign-in from the environment; else the sign-in screen shows.
void restore_sign_in(const EnvLookup& env, BootStep& boot) {
  SessionState& session = boot.state.session;
  session.api_base = api_base_url(env);
  if (auto token = read_auth_token(env)) {
    session.auth_token = *token;
    session.screen = Screen::SigningIn;
    boot.board_api_auth = BoardApiAuth{session.api_base, *token};
    // The token is moved here, after the session and the board auth have taken their copies, so
    // this has to stay its last use.
    boot.first_task = Task::job(check_token(session.api_base, std::move(*token)));
    return;
  }
  if (env_text(env, "QUILLMERE_EMAIL") && env_text(env, "QUILLMERE_PASSWORD")) {
    session.screen = Screen::SigningIn;
    boot.first_task = Task::job(sign_in_from_env(env));
    return;
  }
  session.screen = Screen::SignIn;
}

}  // namespace

// Defaults that hold before anything saved is read; boot_step later replaces the tabs, the active
// index and the board view, and sets the screen again.
AppState initial_app_state() {
  AppState state;
  state.session.screen = Screen::SignIn;
  state.session.tabs.assign(1, OpenTab{});
  state.session.active_tab = 0;
  state.home.board_view = "grid";
  state.home.projects_view = "grid";
  state.home.home_page = "dashboard";
  state.home.board_filter = ProjectChoice{"", std::string(home_texts::kAllBoards)};
  state.panel.new_label_color = "#94A3B8";
  state.board.grid_type = "lines";
  state.board.current_tool = "select";
  state.tool_presets = ToolPresets{};
  // front() needs a palette with at least one colour, here and in the three lines below.
  state.tool_presets.pen_color = std::string(tool_palettes::pen.front());
  state.tool_presets.freedraw_color = std::string(tool_palettes::pen.front());
  state.tool_presets.highlighter_color = std::string(tool_palettes::highlighter.front());
  state.tool_presets.sticker_color = std::string(tool_palettes::sticky_note.front());
  state.colors.picker_hue = 0.0F;
  state.colors.picker_saturation = 1.0F;
  state.colors.picker_value = 1.0F;
  state.report.report_include_link = true;
  state.share.invite_role = 1;  // editor
  state.timer = BoardTimer{};
  state.timer.duration_sec = 300;
  state.timer.remaining_sec = 300;
  return state;
}

BootStep boot_step(const EnvLookup& env) {
  BootStep boot{initial_app_state(), Task::none(), std::nullopt, std::nullopt};
  SessionState& session = boot.state.session;
  restore_tabs(env, session);
  // Read after restore_tabs has limited the index, so the lookup stays inside the list.
  boot.active_board_id = session.tabs[session.active_tab].board_id;
  // Saves the tabs as restored, including a corrected index or a board that came from the
  // environment.
  save_session(env, session.tabs, session.active_tab);
  session.asset_base = asset_base_url(env);
  boot.state.home.board_view = read_board_view(env);
  boot.state.voting.closed_results = read_closed_vote_results(env);
  restore_sign_in(env, boot);
  return boot;
}

// A failed event loop or runtime returns its error before the session is read or saved.
Done boot(BootRunner& runner, const EnvLookup& env) {
  if (auto created = runner.create_event_loop(); !created) return created;
  if (auto created = runner.create_runtime(); !created) return created;
  BootStep step = boot_step(env);
  runner.set_active_board(std::move(step.active_board_id));
  if (step.board_api_auth) runner.set_board_api_auth(std::move(*step.board_api_auth));
  runner.spawn(std::move(step.first_task));
  // Only the other members of step were moved out above, so its state is still whole here and for
  // the message loop.
  runner.start_subscription(step.state);
  runner.open_window();
  return runner.run_message_loop(step.state);
}

}  // namespace kavelo::app
