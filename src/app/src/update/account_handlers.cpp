#include <algorithm>
#include <memory>

#include "kavelo/app/board/board_registry.hpp"
#include "kavelo/app/service/account_jobs.hpp"
#include "kavelo/app/service/picture_jobs.hpp"
#include "kavelo/app/service/rest_transport.hpp"
#include "kavelo/app/settings/local_files.hpp"
#include "kavelo/app/update/board_loading.hpp"
#include "kavelo/app/view/avatar_picture.hpp"
#include "kavelo/app/view/board_list_rules.hpp"
#include "kavelo/app/view/texts/file_dialog_texts.hpp"
#include "quillmere/client/rest/rest_client.hpp"
#include "quillmere/utils/utf8.hpp"
#include "update/handlers.hpp"

// The signed-in user's account: the profile and its picture, the settings page's forms and the results of
// their requests. Service errors are shown in the page's status lines, not logged.
namespace kavelo::app {

namespace {

namespace dialog_texts = texts::file_dialog;

std::string trimmed(std::string_view text) { return std::string(trim_unicode_space(text)); }

RgbaPictureHandle avatar_picture(std::span<const std::uint8_t> bytes) {
  auto pixels = avatar_thumbnail(bytes);
  if (!pixels) return nullptr;
  return std::make_shared<const RgbaPicture>(RgbaPicture{avatar_side, avatar_side, std::move(*pixels)});
}

// Characters, not bytes: four Cyrillic letters are four. Continuation bytes (10xxxxxx) start no character.
std::size_t character_count(std::string_view text) {
  return quillmere::utils::utf8_code_point_count(text);
}

}  // namespace

Task handle(HandlerContext& context, msg::ProfileLoaded&& message) {
  SessionState& session = context.state.session;
  std::optional<std::string> picture;
  if (message.profile) {
    picture = message.profile->profile_picture_url;
    // The board host names the local user by id and shows the user name to the others.
    context.slots.local_user_id = message.profile->id;
    shared_board_state().set_signed_in_user(message.profile->id, message.profile->username);
  }
  // The first answer of a session (a failed one too) starts the restored board, which waited for the
  // user's name so that the others see it on its cursor.
  const bool first_answer = !session.profile;
  session.profile = std::move(message.profile);
  std::vector<Task> tasks;
  if (first_answer && session.active_tab < session.tabs.size()) {
    if (const auto& board_id = session.tabs[session.active_tab].board_id) {
      tasks.push_back(ensure_board_loading(shared_board_state(), *board_id, session.auth_token));
    }
  }
  // A former picture stays until a new one arrives.
  if (picture) tasks.push_back(Task::job(fetch_profile_avatar(std::move(*picture), cached_picture_fetcher())));
  return Task::batch(std::move(tasks));
}

Task handle(HandlerContext& context, msg::ProfileAvatarFetched&& message) {
  if (RgbaPictureHandle picture = avatar_picture(message.bytes)) context.state.home.profile_avatar = std::move(picture);
  return Task::none();
}

Task handle(HandlerContext& context, msg::AvatarFetched&& message) {
  BoardScreenState& board = context.state.board;
  // A failed download may be tried again by the next screen that needs the picture.
  board.avatar_requests.erase(message.url);
  if (RgbaPictureHandle picture = avatar_picture(message.bytes)) {
    board.avatar_images.insert_or_assign(std::move(message.url), std::move(picture));
  }
  return Task::none();
}

Task handle(HandlerContext& context, msg::ToggleAccountMenu&&) {
  context.state.home.account_menu_open = !context.state.home.account_menu_open;
  return Task::none();
}

Task handle(HandlerContext& context, msg::OpenSettings&&) {
  HomeState& home = context.state.home;
  home.home_page = "settings";
  // An open project page outranks every home page, so it must close or the account page never shows.
  home.open_project.reset();
  home.account_menu_open = false;
  home.profile_status.reset();
  home.password_status.reset();
  if (const auto& profile = context.state.session.profile) {
    home.username_input = profile->username;
    home.first_name_input = profile->first_name;
    home.last_name_input = profile->last_name;
  }
  return Task::none();
}

Task handle(HandlerContext& context, msg::UsernameChanged&& message) {
  context.state.home.username_input = std::move(message.text);
  return Task::none();
}

Task handle(HandlerContext& context, msg::FirstNameChanged&& message) {
  context.state.home.first_name_input = std::move(message.text);
  return Task::none();
}

Task handle(HandlerContext& context, msg::LastNameChanged&& message) {
  context.state.home.last_name_input = std::move(message.text);
  return Task::none();
}

Task handle(HandlerContext& context, msg::CurrentPasswordChanged&& message) {
  context.state.home.current_password_input = std::move(message.text);
  return Task::none();
}

Task handle(HandlerContext& context, msg::NewPasswordChanged&& message) {
  context.state.home.new_password_input = std::move(message.text);
  return Task::none();
}

Task handle(HandlerContext& context, msg::RepeatPasswordChanged&& message) {
  context.state.home.repeat_password_input = std::move(message.text);
  return Task::none();
}

Task handle(HandlerContext& context, msg::SaveProfile&&) {
  HomeState& home = context.state.home;
  const SessionState& session = context.state.session;
  std::string username = trimmed(home.username_input);
  // A second save while one runs would race the first one's answer to the status line.
  if (!session.profile || username.empty() || home.saving_profile) return Task::none();
  home.saving_profile = true;
  home.profile_status.reset();
  return Task::job(save_profile(session.api_base, session.auth_token, session.profile->id, std::move(username),
                                trimmed(home.first_name_input), trimmed(home.last_name_input),
                                rest_transport(session.api_base)));
}

Task handle(HandlerContext& context, msg::ProfileSaved&& message) {
  HomeState& home = context.state.home;
  home.saving_profile = false;
  if (!message.result) {
    home.profile_status = AccountStatus{AccountOutcome::Failed, std::move(message.result.error())};
    return Task::none();
  }
  home.profile_status = AccountStatus{AccountOutcome::Saved, {}};
  const SessionState& session = context.state.session;
  return Task::job(load_profile(session.api_base, session.auth_token, rest_transport(session.api_base)));
}

Task handle(HandlerContext& context, msg::ChangeAvatar&&) {
  const SessionState& session = context.state.session;
  if (!session.profile) return Task::none();
  const auto path =
      context.dialogs.open_file(std::string(dialog_texts::kChooseImage),
                                FileFilter{std::string(dialog_texts::kImages), {"jpg", "jpeg", "png", "gif"}});
  if (!path) return Task::none();
  return Task::job(upload_avatar(session.api_base, session.auth_token, session.profile->id, *path,
                                 rest_transport(session.api_base, quillmere::client::upload_http_settings())));
}

Task handle(HandlerContext& context, msg::AvatarUploaded&& message) {
  if (!message.result) {
    context.state.home.profile_status = AccountStatus{AccountOutcome::Failed, std::move(message.result.error())};
    return Task::none();
  }
  // The new address comes back with the profile, and the picture with it.
  const SessionState& session = context.state.session;
  return Task::job(load_profile(session.api_base, session.auth_token, rest_transport(session.api_base)));
}

Task handle(HandlerContext& context, msg::ChangePassword&&) {
  HomeState& home = context.state.home;
  if (character_count(home.new_password_input) < 8) {
    home.password_status = AccountStatus{AccountOutcome::PasswordTooShort, {}};
    return Task::none();
  }
  if (home.new_password_input != home.repeat_password_input) {
    home.password_status = AccountStatus{AccountOutcome::PasswordsDiffer, {}};
    return Task::none();
  }
  home.changing_password = true;
  home.password_status.reset();
  const SessionState& session = context.state.session;
  return Task::job(change_password(session.api_base, session.auth_token, home.current_password_input,
                                   home.new_password_input, rest_transport(session.api_base)));
}

Task handle(HandlerContext& context, msg::PasswordChanged&& message) {
  HomeState& home = context.state.home;
  home.changing_password = false;
  if (!message.result) {
    home.password_status = AccountStatus{AccountOutcome::Failed, std::move(message.result.error())};
    return Task::none();
  }
  home.current_password_input.clear();
  home.new_password_input.clear();
  home.repeat_password_input.clear();
  home.password_status = AccountStatus{AccountOutcome::PasswordChanged, {}};
  return Task::none();
}

}  // namespace kavelo::app
