#include "kavelo/app/board/board_registry.hpp"
#include "kavelo/app/service/board_change_jobs.hpp"
#include "kavelo/app/service/board_lists.hpp"
#include "kavelo/app/service/picture_jobs.hpp"
#include "kavelo/app/service/rest_transport.hpp"
#include "kavelo/app/settings/local_files.hpp"
#include "kavelo/app/update/board_loading.hpp"
#include "kavelo/app/view/board_list_rules.hpp"
#include "kavelo/app/view/texts/file_dialog_texts.hpp"
#include "quillmere/client/rest/rest_client.hpp"
#include "quillmere/utils/log.hpp"
#include "update/home_tasks.hpp"
#include "update/handlers.hpp"

// The home tab: its lists and pages, the project menu, the create-board and import dialogs, the board
// previews and the opening of a board in a tab. Service errors end the busy state and are logged; nothing
// else shows them.
namespace kavelo::app {

namespace {

namespace dialog_texts = texts::file_dialog;

// The project a dialog preselects: the first of the list, none without projects.
std::optional<ProjectChoice> first_project_choice(const HomeState& home) {
  if (!home.projects || home.projects->empty()) return std::nullopt;
  const ProjectSummary& first = home.projects->front();
  return ProjectChoice{first.id, first.name};
}

// A task that yields `OpenBoard` for the board at once, so that a new board opens as any other.
Task open_board_task(BoardRef board) {
  std::vector<JobInput> inputs{{"board_id", board.id}, {"title", board.title}};
  return Task::job(Job{"open_board", std::move(inputs), {},
                       [board = std::move(board)] { return make_message<msg::OpenBoard>(board); }});
}

// After a new board arrived: the list again, and the board in a new tab.
Task refresh_and_open(const SessionState& session, BoardRef board) {
  std::vector<Task> tasks;
  tasks.push_back(refresh_boards(session));
  tasks.push_back(open_board_task(std::move(board)));
  return Task::batch(std::move(tasks));
}

// A board renamed anywhere else (another window, another device) reaches its open tab with the next
// list. The board's own title follows too, or the next tick would put the old one back into the tab. A
// rename still on its way is left alone: the list may be older than it.
void follow_listed_titles(HandlerContext& context, const std::vector<BoardSummary>& boards) {
  SessionState& session = context.state.session;
  const HomeState& home = context.state.home;
  bool changed = false;
  for (OpenTab& tab : session.tabs) {
    if (!tab.board_id) continue;
    if (home.renaming && !home.rename_is_project && home.rename_target_id == *tab.board_id) continue;
    const auto listed = std::ranges::find(boards, *tab.board_id, &BoardSummary::id);
    if (listed == boards.end() || listed->title == tab.title) continue;
    tab.title = listed->title;
    set_board_title(context.slots, *tab.board_id, listed->title);
    changed = true;
  }
  if (changed) save_session(session.tabs, session.active_tab);
}

}  // namespace

Task refresh_boards(const SessionState& session) {
  const std::string api_base = api_base_url();
  return Task::job(load_boards(api_base, session.auth_token, rest_transport(api_base)));
}

Task refresh_projects(const SessionState& session) {
  const std::string api_base = api_base_url();
  return Task::job(load_projects(api_base, session.auth_token, rest_transport(api_base)));
}

// There is no record of downloads under way: a second list before the pictures starts them again.
Task handle(HandlerContext& context, msg::BoardsLoaded&& message) {
  HomeState& home = context.state.home;
  std::vector<Task> fetches;
  for (const BoardSummary& board : message.boards) {
    if (!board.preview_url || home.board_previews.contains(board.id)) continue;
    fetches.push_back(Task::job(fetch_board_preview(board.id, *board.preview_url, cached_picture_fetcher())));
  }
  follow_listed_titles(context, message.boards);
  home.boards = std::move(message.boards);
  return Task::batch(std::move(fetches));
}

Task handle(HandlerContext& context, msg::ProjectsLoaded&& message) {
  context.state.home.projects = std::move(message.projects);
  return Task::none();
}

Task handle(HandlerContext& context, msg::HomePageSelected&& message) {
  context.state.home.home_page = std::move(message.page);
  context.state.home.open_project.reset();
  return Task::none();
}

Task handle(HandlerContext& context, msg::ProjectOpened&& message) {
  context.state.home.open_project = std::move(message.project);
  return Task::none();
}

Task handle(HandlerContext& context, msg::ProjectClosed&&) {
  context.state.home.open_project.reset();
  return Task::none();
}

// Neither choice is saved: the page sorts and lays out when it is drawn.
Task handle(HandlerContext& context, msg::ProjectsViewSelected&& message) {
  context.state.home.projects_view = std::move(message.view);
  return Task::none();
}

Task handle(HandlerContext& context, msg::ProjectsSortSelected&& message) {
  context.state.home.projects_sort = message.sort;
  return Task::none();
}

Task handle(HandlerContext& context, msg::ProjectMenuOpened&& message) {
  context.state.home.project_menu_position = context.state.session.cursor_position;
  context.state.home.project_menu = std::move(message.project);
  return Task::none();
}

Task handle(HandlerContext& context, msg::ProjectMenuClosed&&) {
  context.state.home.project_menu.reset();
  return Task::none();
}

Task handle(HandlerContext& context, msg::ProjectRenameRequested&&) {
  HomeState& home = context.state.home;
  std::optional<ProjectChoice> project = std::exchange(home.project_menu, std::nullopt);
  if (!project) return Task::none();
  home.rename_target_id = std::move(project->id);
  home.rename_text = std::move(project->name);
  home.rename_open = true;
  home.renaming = false;
  home.rename_is_project = true;
  return Task::none();
}

// The encoded bytes are kept; the screen decodes them when it first draws the picture.
Task handle(HandlerContext& context, msg::BoardPreviewFetched&& message) {
  if (message.bytes.empty()) return Task::none();
  auto picture = std::make_shared<const EncodedPicture>(EncodedPicture{std::move(message.bytes)});
  context.state.home.board_previews.insert_or_assign(std::move(message.board_id), std::move(picture));
  return Task::none();
}

// ---- Create-board dialog

Task handle(HandlerContext& context, msg::OpenCreateBoard&&) {
  HomeState& home = context.state.home;
  home.create_board_open = true;
  home.creating_board = false;
  if (!home.new_board_project) home.new_board_project = first_project_choice(home);
  return Task::none();
}

// The chosen project and the public switch are kept for the next board.
Task handle(HandlerContext& context, msg::CloseCreateBoard&&) {
  context.state.home.create_board_open = false;
  context.state.home.new_board_name.clear();
  return Task::none();
}

Task handle(HandlerContext& context, msg::NewBoardNameChanged&& message) {
  context.state.home.new_board_name = std::move(message.text);
  return Task::none();
}

Task handle(HandlerContext& context, msg::NewBoardProjectSelected&& message) {
  context.state.home.new_board_project = std::move(message.project);
  return Task::none();
}

Task handle(HandlerContext& context, msg::NewBoardPublicToggled&& message) {
  context.state.home.new_board_public = message.is_public;
  return Task::none();
}

// A press while a request runs starts nothing: a second press would make a second board.
Task handle(HandlerContext& context, msg::CreateBoard&&) {
  HomeState& home = context.state.home;
  std::string title(trim_unicode_space(home.new_board_name));
  if (title.empty() || !home.new_board_project || home.creating_board) return Task::none();
  home.creating_board = true;
  const std::string api_base = api_base_url();
  const char* visibility = home.new_board_public ? "public" : "private";
  return Task::job(create_board(api_base, context.state.session.auth_token, home.new_board_project->id,
                                std::move(title), visibility, rest_transport(api_base)));
}

Task handle(HandlerContext& context, msg::BoardCreated&& message) {
  HomeState& home = context.state.home;
  home.creating_board = false;
  if (!message.result) {
    quillmere::utils::logger(update_log_target).warn("create board failed: {}", message.result.error());
    return Task::none();
  }
  home.create_board_open = false;
  home.new_board_name.clear();
  return refresh_and_open(context.state.session, std::move(*message.result));
}

// ---- Import dialog

Task handle(HandlerContext& context, msg::OpenImportBoard&&) {
  HomeState& home = context.state.home;
  home.import_open = true;
  home.importing = false;
  home.import_file.reset();
  if (!home.import_project) home.import_project = first_project_choice(home);
  return Task::none();
}

Task handle(HandlerContext& context, msg::CloseImportBoard&&) {
  context.state.home.import_open = false;
  return Task::none();
}

Task handle(HandlerContext& context, msg::ImportProjectSelected&& message) {
  context.state.home.import_project = std::move(message.project);
  return Task::none();
}

// Cancelling the picker forgets an earlier choice too.
Task handle(HandlerContext& context, msg::PickBackupFile&&) {
  const auto path = context.dialogs.open_file(std::string(dialog_texts::kChooseBoardFile),
                                              FileFilter{std::string(dialog_texts::kBoardBackup), {"kavelo", "zip"}});
  context.state.home.import_file = path ? std::optional<std::string>(path->string()) : std::nullopt;
  return Task::none();
}

Task handle(HandlerContext& context, msg::ImportBoard&&) {
  HomeState& home = context.state.home;
  if (!home.import_project || !home.import_file || home.importing) return Task::none();
  home.importing = true;
  const std::string api_base = api_base_url();
  return Task::job(import_board_backup(api_base, context.state.session.auth_token, home.import_project->id,
                                       *home.import_file,
                                       rest_transport(api_base, quillmere::client::upload_http_settings())));
}

Task handle(HandlerContext& context, msg::BoardImported&& message) {
  HomeState& home = context.state.home;
  home.importing = false;
  if (!message.result) {
    quillmere::utils::logger(update_log_target).warn("import board failed: {}", message.result.error());
    return Task::none();
  }
  home.import_open = false;
  home.import_file.reset();
  return refresh_and_open(context.state.session, std::move(*message.result));
}

// ---- Opening a board

// A board already open keeps its tab and its title; the message's title names only a new tab.
Task handle(HandlerContext& context, msg::OpenBoard&& message) {
  SessionState& session = context.state.session;
  const auto open = std::ranges::find(session.tabs, std::optional<std::string>(message.board.id), &OpenTab::board_id);
  if (open != session.tabs.end()) {
    session.active_tab = static_cast<std::size_t>(open - session.tabs.begin());
  } else {
    session.tabs.push_back(OpenTab{message.board.id, std::move(message.board.title)});
    session.active_tab = session.tabs.size() - 1;
  }
  context.state.board.open_tool_menu.reset();
  context.state.board.zoom_menu_open = false;
  set_active_board(context.slots, message.board.id);
  save_session(session.tabs, session.active_tab);
  return ensure_board_loading(shared_board_state(), message.board.id, session.auth_token);
}

}  // namespace kavelo::app
