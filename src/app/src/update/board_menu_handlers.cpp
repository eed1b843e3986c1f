/*
 * Handles the home screen's menus and dialogs in two halves. The first changes HomeState at once
 * and, where the service is needed, returns a job with the request; the second takes the outcome
 * in a later message and closes the dialog on success. In between, the flags renaming and
 * creating_project hold back a second submit. Deleting a board also reaches beyond HomeState, to
 * the open tabs, the host's active board and the saved session.
 */
#include <fstream>

#include "kavelo/app/board/board_registry.hpp"
#include "kavelo/app/service/board_change_jobs.hpp"
#include "kavelo/app/service/project_jobs.hpp"
#include "kavelo/app/service/rest_transport.hpp"
#include "kavelo/app/settings/local_files.hpp"
#include "kavelo/app/view/board_list_rules.hpp"
#include "kavelo/app/view/texts/file_dialog_texts.hpp"
#include "quillmere/client/rest/rest_client.hpp"
#include "update/handlers.hpp"
#include "update/home_tasks.hpp"

// The board and project menus of the home screen: the shared rename dialog, the delete confirmation, the
// create-project dialog, favourites and the `.kavelo` backup. Failures end the busy state and are logged
// under "kavelo::update"; the lists are reloaded only after a success.
namespace kavelo::app {

namespace {

namespace dialog_texts = texts::file_dialog;

// Both reloads are returned as one task, because a handler can return just one.
Task both_lists(const SessionState& session) {
  std::vector<Task> tasks;
  tasks.push_back(refresh_boards(session));
  tasks.push_back(refresh_projects(session));
  return Task::batch(std::move(tasks));
}

// The bytes in one write, replacing a file that is there.
std::expected<void, std::string> write_backup(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return std::unexpected(std::error_code(errno, std::generic_category()).message());
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so a full disk may show up only here; that is why the stream is
  // tested after the close.
  out.close();
  if (!out) return std::unexpected(std::string("write error"));
  return {};
}

}  // namespace

// ---- Project actions

Task handle(HandlerContext& context, msg::ToggleProjectFavorite&& message) {
  context.state.home.project_menu.reset();
  const std::string api_base = api_base_url();
  return Task::job(toggle_project_favorite(api_base, context.state.session.auth_token, std::move(message.project_id),
                                           rest_transport(api_base)));
}

// No confirmation for projects; the page of the deleted project is left at once.
Task handle(HandlerContext& context, msg::DeleteProject&& message) {
  HomeState& home = context.state.home;
  home.project_menu.reset();
  if (home.open_project && home.open_project->id == message.project_id) home.open_project.reset();
  const std::string api_base = api_base_url();
  return Task::job(
      delete_project(api_base, context.state.session.auth_token, std::move(message.project_id), rest_transport(api_base)));
}

Task handle(HandlerContext& context, msg::ProjectChangeDone&& message) {
  HomeState& home = context.state.home;
  // The rename dialog shares this answer: on a failure it stays open with its text and, with the
  // flag cleared, can be submitted again.
  home.renaming = false;
  if (!message.result) {
    warn_update_failed("project action failed", message.result.error());
    return Task::none();
  }
  home.rename_open = false;
  return both_lists(context.state.session);
}

// ---- Create-project dialog

Task handle(HandlerContext& context, msg::OpenCreateProject&&) {
  HomeState& home = context.state.home;
  home.create_project_open = true;
  // Dropping the flag and the old name lets a dialog that was closed while a request ran open
  // ready for use.
  home.creating_project = false;
  home.new_project_name.clear();
  return Task::none();
}

Task handle(HandlerContext& context, msg::CloseCreateProject&&) {
  context.state.home.create_project_open = false;
  return Task::none();
}

Task handle(HandlerContext& context, msg::NewProjectNameChanged&& message) {
  context.state.home.new_project_name = std::move(message.text);
  return Task::none();
}

Task handle(HandlerContext& context, msg::CreateProject&&) {
  HomeState& home = context.state.home;
  // Trimming comes before the test, so a name of spaces counts as empty. The trimmed name is a
  // copy: the field keeps what was typed if the service refuses.
  std::string name(trim_unicode_space(home.new_project_name));
  if (name.empty() || home.creating_project) return Task::none();
  home.creating_project = true;
  const std::string api_base = api_base_url();
  return Task::job(create_project(api_base, context.state.session.auth_token, std::move(name), rest_transport(api_base)));
}

// The new project's id is not used: the reloaded list shows it.
Task handle(HandlerContext& context, msg::ProjectCreated&& message) {
  HomeState& home = context.state.home;
  home.creating_project = false;
  if (!message.result) {
    warn_update_failed("create project failed", message.result.error());
    return Task::none();
  }
  home.create_project_open = false;
  return refresh_projects(context.state.session);
}

Task handle(HandlerContext& context, msg::HomeSearchChanged&& message) {
  context.state.home.home_search = std::move(message.text);
  return Task::none();
}

// ---- Board menu

Task handle(HandlerContext& context, msg::OpenBoardMenu&& message) {
  // The cursor's place is stored at this moment, so the menu's position does not depend on later
  // moves.
  context.state.home.board_menu_position = context.state.session.cursor_position;
  context.state.home.board_menu = std::move(message.board);
  return Task::none();
}

// Serves the menu and the rename dialog alike. A rename already sent is not recalled; renaming is
// left as it is and cleared when BoardRenamed arrives.
Task handle(HandlerContext& context, msg::CancelBoardAction&&) {
  context.state.home.board_menu.reset();
  context.state.home.rename_open = false;
  return Task::none();
}

Task handle(HandlerContext& context, msg::StartRenameBoard&&) {
  HomeState& home = context.state.home;
  // The exchange takes the board out and closes the menu in one step; with no menu open there is
  // nothing to rename and the dialog stays as it was.
  std::optional<BoardRef> board = std::exchange(home.board_menu, std::nullopt);
  if (!board) return Task::none();
  home.rename_open = true;
  home.renaming = false;
  // The dialog is shared with projects, so this flag must match the target's kind: SubmitRename
  // picks the request by it.
  home.rename_is_project = false;
  home.rename_target_id = std::move(board->id);
  home.rename_text = std::move(board->title);
  return Task::none();
}

Task handle(HandlerContext& context, msg::RenameTextChanged&& message) {
  context.state.home.rename_text = std::move(message.text);
  return Task::none();
}

// A board's new title shows in its tab before the service answers, and stays there if it refuses.
Task handle(HandlerContext& context, msg::SubmitRename&&) {
  HomeState& home = context.state.home;
  std::string name(trim_unicode_space(home.rename_text));
  // Nothing is sent for a blank name, without a target, or while an earlier rename awaits its
  // answer.
  if (name.empty() || home.rename_target_id.empty() || home.renaming) return Task::none();
  home.renaming = true;
  SessionState& session = context.state.session;
  const std::string api_base = api_base_url();
  // Projects take this early way out: the title and tab updates below are for boards alone.
  if (home.rename_is_project) {
    return Task::job(rename_project(api_base, session.auth_token, home.rename_target_id, std::move(name),
                                    rest_transport(api_base)));
  }
  set_board_title(context.slots, home.rename_target_id, name);
  // A tab's board_id is optional, so the id is wrapped to compare like with like; a tab without a
  // board never matches.
  const auto tab = std::ranges::find(session.tabs, std::optional<std::string>(home.rename_target_id), &OpenTab::board_id);
  if (tab != session.tabs.end()) tab->title = name;
  return Task::job(
      rename_board(api_base, session.auth_token, home.rename_target_id, std::move(name), rest_transport(api_base)));
}

Task handle(HandlerContext& context, msg::BoardRenamed&& message) {
  HomeState& home = context.state.home;
  home.renaming = false;
  if (!message.result) {
    warn_update_failed("rename failed", message.result.error());
    return Task::none();
  }
  home.rename_open = false;
  return refresh_boards(context.state.session);
}

Task handle(HandlerContext& context, msg::ToggleBoardFavorite&& message) {
  context.state.home.board_menu.reset();
  const std::string api_base = api_base_url();
  return Task::job(toggle_board_favorite(api_base, context.state.session.auth_token, std::move(message.board_id),
                                         rest_transport(api_base)));
}

Task handle(HandlerContext& context, msg::AskDeleteBoard&& message) {
  context.state.home.board_menu.reset();
  // The board is kept for the confirmation only; ConfirmDeleteBoard deletes the id its own message
  // carries.
  context.state.home.delete_target = std::move(message.board);
  return Task::none();
}

Task handle(HandlerContext& context, msg::CancelDeleteBoard&&) {
  context.state.home.delete_target.reset();
  return Task::none();
}

// The board's tab closes before the request: a refused delete leaves it closed.
Task handle(HandlerContext& context, msg::ConfirmDeleteBoard&& message) {
  HomeState& home = context.state.home;
  home.board_menu.reset();
  home.delete_target.reset();
  SessionState& session = context.state.session;
  const auto tab = std::ranges::find(session.tabs, std::optional<std::string>(message.board_id), &OpenTab::board_id);
  if (tab != session.tabs.end()) {
    // The index is taken before the erase, which invalidates the iterator.
    const auto index = static_cast<std::size_t>(tab - session.tabs.begin());
    close_board(context.slots, shared_board_state(), context.clock, message.board_id);
    session.tabs.erase(tab);
    // The active index follows the tabs that shift left. With tab 3 active, closing tab 1 gives 2,
    // the same tab as before; closing tab 3 itself gives 2, its left neighbour. Closing tab 3 with
    // tab 1 active changes nothing, and index 0 is never lowered.
    if (session.active_tab != 0 && session.active_tab >= index) --session.active_tab;
    // Closing cleared the host's active board; the tab now shown must be the one drawn and driven.
    set_active_board(context.slots, session.tabs[session.active_tab].board_id);
    save_session(session.tabs, session.active_tab);
  }
  const std::string api_base = api_base_url();
  return Task::job(delete_board(api_base, session.auth_token, std::move(message.board_id), rest_transport(api_base)));
}

// The handler does not tell the board actions apart, so a success reloads both lists.
Task handle(HandlerContext& context, msg::BoardChangeDone&& message) {
  if (!message.result) {
    warn_update_failed("board action failed", message.result.error());
    return Task::none();
  }
  return both_lists(context.state.session);
}

Task handle(HandlerContext& context, msg::ExportBoard&& message) {
  context.state.home.board_menu.reset();
  const std::string api_base = api_base_url();
  // The title travels with the request, since BoardExported needs it to propose a file name and
  // the menu's copy is gone by then.
  return Task::job(export_board(api_base, context.state.session.auth_token, std::move(message.board.id),
                                std::move(message.board.title),
                                rest_transport(api_base, quillmere::client::upload_http_settings())));
}

// The archive is the service's own: written unchanged, never opened.
Task handle(HandlerContext& context, msg::BoardExported&& message) {
  if (!message.result) {
    warn_update_failed("export failed", message.result.error());
    return Task::none();
  }
  // The file dialog opens only once the bytes are here. Cancelling it drops them, and another try
  // needs a new export.
  const auto path = context.dialogs.save_file_titled(std::string(dialog_texts::kSaveBoard),
                                                     backup_file_name(message.title), FileFilter{});
  if (!path) return Task::none();
  if (auto written = write_backup(*path, *message.result); !written) warn_update_failed("export write failed", written.error());
  return Task::none();
}

}  // namespace kavelo::app
