#include "kavelo/app/board/board_source.hpp"
#include "kavelo/app/service/account_jobs.hpp"
#include "kavelo/app/service/picture_jobs.hpp"
#include "kavelo/app/update/board_loading.hpp"
#include "kavelo/app/service/board_lists.hpp"
#include "kavelo/app/service/google_sign_in.hpp"
#include "kavelo/app/service/rest_transport.hpp"
#include "kavelo/app/service/session_jobs.hpp"
#include "kavelo/app/settings/local_files.hpp"
#include "quillmere/utils/env.hpp"
#include "kavelo/app/view/board_list_rules.hpp"
#include "update/handlers.hpp"

// The account life: the start-up token check, the result of every sign-in, the lists a session loads and
// sign-out. The token is kept in the state, in auth.token and in the board loader's slot; none of these
// steps logs it.
namespace kavelo::app {

namespace {

using quillmere::utils::env_text;
using quillmere::utils::process_env;

// The loads started whenever a session becomes valid, each with its own copy of the token, and the
// loading of the board whose tab is shown (a board tab restored from the last session).
Task load_signed_in_data(const SessionState& session) {
  const std::string& base = session.api_base;
  std::vector<Task> loads;
  loads.push_back(Task::job(load_profile(base, session.auth_token, rest_transport(base))));
  loads.push_back(Task::job(load_projects(base, session.auth_token, rest_transport(base))));
  loads.push_back(Task::job(load_boards(base, session.auth_token, rest_transport(base))));
  loads.push_back(Task::job(load_color_preferences(base, session.auth_token, rest_transport(base))));
  // Without the profile the board would join its collaborators nameless: the profile's arrival loads it.
  if (session.profile && session.active_tab < session.tabs.size()) {
    if (const auto& board_id = session.tabs[session.active_tab].board_id) {
      loads.push_back(ensure_board_loading(shared_board_state(), *board_id, session.auth_token));
    }
  }
  return Task::batch(std::move(loads));
}

// Without a usable token: the environment's sign-in when both of its variables are set (empty counts as
// set), else the sign-in screen.
Task fall_back_to_environment(SessionState& session) {
  const quillmere::utils::EnvLookup env = process_env();
  if (!env_text(env, "QUILLMERE_EMAIL") || !env_text(env, "QUILLMERE_PASSWORD")) {
    session.screen = Screen::SignIn;
    return Task::none();
  }
  session.screen = Screen::SigningIn;
  return Task::job(sign_in_from_env(env));
}

}  // namespace

// Only a refusal forgets the token. An unreachable service says nothing about it: the token and its file
// stay and the user works signed in, the loads failing softly until the service answers again.
Task handle(HandlerContext& context, msg::TokenChecked&& message) {
  SessionState& session = context.state.session;
  const bool refused = message.answer == TokenCheck::Refused;
  if (session.auth_token && !refused) {
    session.screen = Screen::SignedIn;
    return load_signed_in_data(session);
  }
  session.auth_token.reset();
  delete_auth_token();
  return fall_back_to_environment(session);
}

Task handle(HandlerContext& context, msg::SignInFinished&& message) {
  SessionState& session = context.state.session;
  session.sign_in_busy = false;
  if (!message.result) {
    // The form keeps what was typed so that the user can correct it.
    session.sign_in_error = std::move(message.result.error());
    session.screen = Screen::SignIn;
    return Task::none();
  }
  std::string& token = *message.result;
  write_auth_token(token);
  session.api_base = api_base_url();
  set_board_api_auth(session.api_base, token);
  session.auth_token = std::move(token);
  session.screen = Screen::SignedIn;
  session.sign_in_error.reset();
  session.password_input.clear();
  return load_signed_in_data(session);
}

// Nothing cancels a running sign-in; the busy flag drops when its `SignInFinished` arrives.
Task handle(HandlerContext& context, msg::SignInWithGoogle&&) {
  SessionState& session = context.state.session;
  GoogleClient client = google_client_from(process_env());
  session.sign_in_busy = true;
  session.sign_in_error.reset();
  GoogleSignIn sign_in{api_base_url(), std::move(client.client_id), std::move(client.client_secret), {}, {}};
  return Task::job(google_sign_in(std::move(sign_in), context.open_url));
}

Task handle(HandlerContext& context, msg::ShowEmailSignIn&&) {
  context.state.session.email_form_visible = true;
  context.state.session.sign_in_error.reset();
  return Task::none();
}

Task handle(HandlerContext& context, msg::HideEmailSignIn&&) {
  context.state.session.email_form_visible = false;
  context.state.session.sign_in_error.reset();
  return Task::none();
}

Task handle(HandlerContext& context, msg::EmailChanged&& message) {
  context.state.session.email_input = std::move(message.text);
  return Task::none();
}

Task handle(HandlerContext& context, msg::SignInPasswordChanged&& message) {
  context.state.session.password_input = std::move(message.text);
  return Task::none();
}

// The address is sent trimmed, the password exactly as typed; with either empty nothing happens.
Task handle(HandlerContext& context, msg::SubmitEmailSignIn&&) {
  SessionState& session = context.state.session;
  std::string email(trim_unicode_space(session.email_input));
  if (email.empty() || session.password_input.empty()) return Task::none();
  session.sign_in_busy = true;
  session.sign_in_error.reset();
  return Task::job(password_sign_in(api_base_url(), std::move(email), session.password_input));
}

// Forgets the session everywhere at once, so that a later sign-in reopens no board of this one.
Task handle(HandlerContext& context, msg::SignOut&&) {
  delete_auth_token();
  clear_board_api_auth();
  context.slots.board_registry.clear();
  shared_board_state().forget_all_ready_boards();
  set_active_board(context.slots, std::nullopt);
  if (context.slots.board_titles && !context.slots.board_titles->empty()) {
    context.slots.board_titles = std::make_shared<const BoardTitles>();
  }
  SessionState& session = context.state.session;
  session.auth_token.reset();
  session.screen = Screen::SignIn;
  session.email_form_visible = false;
  session.sign_in_error.reset();
  session.password_input.clear();
  session.profile.reset();
  HomeState& home = context.state.home;
  home.boards.reset();
  home.projects.reset();
  home.board_previews.clear();
  home.profile_avatar.reset();
  home.account_menu_open = false;
  context.state.panel.selection.reset();
  session.tabs.assign(1, OpenTab{});
  session.active_tab = 0;
  save_session(session.tabs, 0);
  return Task::none();
}

}  // namespace kavelo::app
