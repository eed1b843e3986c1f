#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kavelo/app/state/records.hpp"

// What the home screen, its pages, the account page and the share dialog decide from the state: which page
// and which dialog show, where a context menu goes, which buttons are enabled and small texts.
namespace kavelo::app {

struct AppState;
struct AccountStatus;
struct HomeState;
struct ShareState;
struct SessionState;

enum class HomePage : std::uint8_t { Home, Boards, Projects, ProjectBoards, Account };
// An open project wins over every page key; an unknown key shows the home page.
HomePage home_page_of(const HomeState& home);

// The one dialog the home screen shows, first open one in this order: create board, import, create
// project; then the delete confirmation, else the rename dialog.
enum class HomeDialog : std::uint8_t { None, CreateBoard, Import, CreateProject, DeleteBoard, Rename };
HomeDialog home_dialog_of(const HomeState& home);

// The top-left corner of a 220-wide context menu opened at `pointer`, kept inside the window.
Point context_menu_origin(Point pointer, const std::optional<Size>& window_size);

// The enabled rules of the dialog and page buttons; Enter in an input still sends, the handlers check again.
bool create_board_enabled(const HomeState& home);
bool import_enabled(const HomeState& home);
bool create_project_enabled(const HomeState& home);
bool rename_enabled(const HomeState& home);
bool save_profile_enabled(const HomeState& home);
bool change_password_enabled(const HomeState& home);

// A status line is green only for a save or a password change that succeeded.
bool is_success_status(const AccountStatus& status);

// The text a status line shows for `status`.
std::string account_status_text(const AccountStatus& status);

// The file-name part of the chosen backup's path; "Выбрать файл (.kavelo)" without one.
std::string import_file_label(const std::optional<std::string>& path);

// The signed-in user's display name; "Гость" without a user or a name.
std::string display_name_or_guest(const std::optional<UserProfile>& user);

// The board's public link: the asset base, "/board/" and the board id.
std::string public_board_link(std::string_view asset_base, std::string_view board_id);
// The iframe code that embeds the shared board; none without an embed token. The id and the token are
// percent-encoded into the address and the address is escaped as an attribute value, so neither can end the
// attribute or add one.
std::optional<std::string> embed_snippet(const SessionState& session, const ShareState& share);

// A member row of the share dialog: records without a non-empty "user_id" are left out; a missing text reads
// as empty. The role index is 2 for "owner", 0 for "viewer" or a missing role, 1 for anything else.
struct ShareMemberRow {
  std::string user_id;
  std::string username;
  std::string email;
  std::uint8_t role = 0;
  friend bool operator==(const ShareMemberRow&, const ShareMemberRow&) = default;
};
std::vector<ShareMemberRow> share_member_rows(const ShareState& share);

// A user found for the invitation query; records without a non-empty "id" are left out.
struct InviteSuggestion {
  std::string id;
  std::string username;
  std::string email;
  friend bool operator==(const InviteSuggestion&, const InviteSuggestion&) = default;
};
std::vector<InviteSuggestion> invite_suggestions(const ShareState& share);

// The text an avatar's initial is taken from: the user name, or the e-mail when the name is empty.
std::string_view member_initial_source(const ShareMemberRow& member);

}  // namespace kavelo::app
