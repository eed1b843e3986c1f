#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "kavelo/app/state/board_timer.hpp"
#include "kavelo/app/state/json_value.hpp"
#include "kavelo/app/state/records.hpp"
#include "kavelo/app/state/tool_presets.hpp"
#include "kavelo/app/state/voting_snapshot.hpp"

// The application state: what every screen reads and only the dispatcher writes.
//
// Names. The screens and the dispatcher share one set of names, the dispatcher's: a field is named by
// what its handler keeps in it (`tabs`, `active_tab`, `sign_in_error`, `open_tool_menu`, `open_menu`,
// `side_panel`, `link_input_text`, `color_hex_text`, `share_search_text`...), and the screens use the
// same names. Where the screens would name one thing apart it is the same field: the sign-in state is
// `screen`; the tool flyout is `open_tool_menu`; the property popover and the colour control whose popover
// is open are both `open_menu`; the board panels are `side_panel` with `settings_submenu`; the brush
// settings are the `freedraw_` presets; the status or tag editor is `open_label_menu` with the add form's
// fields; the vote dialog, the join prompt and the vote bar are `voting.setup_open`,
// `voting.new_vote_pending` and `voting.notice_dismissed`; the video slider being dragged is
// `video_seek_pending` holding its value.
//
// One notice reports long operations (exports) and failed undo steps: `save_notice`; the problem report has
// its own line, `report.report_status`. Both hold what happened, and the screens word it.
//
// The state is split into records that each screen reads as a whole; every record compares with ==, so a
// widget keeps the record it last showed and redraws only when it differs.
namespace kavelo::app {

// 0 while the shell signs in by itself (no form), 1 the sign-in screen, 2 signed in.
enum class Screen : std::uint8_t { SigningIn = 0, SignIn = 1, SignedIn = 2 };

// Sign-in, the signed-in user, the tab strip and the window.
struct SessionState {
  Screen screen = Screen::SignIn;
  bool email_form_visible = false;
  bool sign_in_busy = false;
  std::string email_input;
  std::string password_input;
  std::optional<std::string> sign_in_error;
  std::optional<std::string> auth_token;
  std::optional<UserProfile> profile;
  std::string api_base;    // the REST API base the state was built with
  std::string asset_base;  // the service's web origin; links into boards are built on it
  // Element 0 is the home tab and is never closed; `active_tab` always designates an existing tab.
  std::vector<OpenTab> tabs{OpenTab{}};
  std::size_t active_tab = 0;
  std::optional<std::size_t> hovered_tab;
  Point cursor_position;  // the pointer over the window; menus open there
  std::optional<Size> window_size;
  std::optional<double> window_save_due;  // wall-clock milliseconds of the last resize
  double last_title_press_ms = 0.0;
  friend bool operator==(const SessionState&, const SessionState&) = default;
};

// What the last account action came to: the state keeps the outcome and the page words it
// (`account_status_text`), so nothing decides by a displayed text.
enum class AccountOutcome : std::uint8_t { Saved, PasswordChanged, PasswordTooShort, PasswordsDiffer, Failed };

struct AccountStatus {
  AccountOutcome outcome = AccountOutcome::Failed;
  std::string error;  // Failed only: the service's or the file's error, shown as it came
  friend bool operator==(const AccountStatus&, const AccountStatus&) = default;
};

// The home tab: boards and projects pages, their menus and dialogs, and the account settings page.
struct HomeState {
  std::string home_page = "dashboard";  // "dashboard", "boards", "projects" or "settings"
  std::optional<ProjectChoice> open_project;
  std::string home_search;
  std::optional<std::vector<BoardSummary>> boards;      // absent until loaded
  std::optional<std::vector<ProjectSummary>> projects;  // absent until loaded
  std::map<std::string, EncodedPictureHandle> board_previews;
  RgbaPictureHandle profile_avatar;  // 72 × 72; null without one
  bool account_menu_open = false;
  std::optional<BoardRef> board_menu;
  Point board_menu_position;
  std::optional<ProjectChoice> project_menu;
  Point project_menu_position;
  std::string board_view = "grid";  // "grid" or "list"; the one preference kept in prefs.json
  std::string projects_view = "grid";
  BoardSort board_sort = BoardSort::NewestFirst;
  BoardSort projects_sort = BoardSort::NewestFirst;
  ProjectChoice board_filter{"", "Все доски"};
  // Create-board dialog.
  bool create_board_open = false;
  std::string new_board_name;
  std::optional<ProjectChoice> new_board_project;
  bool new_board_public = false;
  bool creating_board = false;
  // Import dialog.
  bool import_open = false;
  std::optional<ProjectChoice> import_project;
  std::optional<std::string> import_file;  // path of the chosen backup
  bool importing = false;
  // Rename dialog, shared by boards and projects.
  bool rename_open = false;
  bool renaming = false;
  bool rename_is_project = false;
  std::string rename_target_id;
  std::string rename_text;
  std::optional<BoardRef> delete_target;  // the board awaiting confirmation of deletion
  // Create-project dialog.
  bool create_project_open = false;
  bool creating_project = false;
  std::string new_project_name;
  // Account settings.
  std::string username_input;
  std::string first_name_input;
  std::string last_name_input;
  std::optional<AccountStatus> profile_status;
  bool saving_profile = false;
  std::string current_password_input;
  std::string new_password_input;
  std::string repeat_password_input;
  std::optional<AccountStatus> password_status;
  bool changing_password = false;
  friend bool operator==(const HomeState&, const HomeState&) = default;
};

// The share dialog of one board.
struct ShareState {
  bool share_open = false;
  std::string share_board_id;
  std::vector<JsonValue> share_members;  // member records as the service returns them
  std::string share_search_text;
  std::uint64_t share_search_generation = 0;  // identifies the latest edit of the search
  std::vector<JsonValue> share_search_results;
  bool share_is_owner = false;
  std::uint8_t link_access = 0;  // 0 "none", 1 "viewer", 2 "editor"
  std::uint8_t invite_role = 1;  // 0 "viewer", 1 "editor": invitations offer these two, editor first chosen
  bool share_busy = false;
  bool embed_section_open = false;
  std::optional<std::string> embed_token;
  bool link_copied = false;
  bool embed_copied = false;
  friend bool operator==(const ShareState&, const ShareState&) = default;
};

// What the board's notice reports: an export under way or written, an export that failed, or an undo or
// redo step that could not be replayed. The board screen words it (`save_notice_text`) and colours it
// (`is_error_notice`).
enum class SaveNoticeKind : std::uint8_t { Exporting, Exported, ExportFailed, UndoFailed, RedoFailed };

struct SaveNotice {
  SaveNoticeKind kind = SaveNoticeKind::ExportFailed;
  std::string subject;  // Exporting: the format's name as shown ("PNG"); Exported: the written file's name
  friend bool operator==(const SaveNotice&, const SaveNotice&) = default;
};

// The board screen: tool palette, floating controls, board settings, insert panel, media and notices.
struct BoardScreenState {
  std::string current_tool = "select";
  std::optional<std::string> open_tool_menu;  // the one open flyout of the palette
  bool zoom_menu_open = false;
  bool participants_panel_open = false;
  std::optional<ReactionTarget> reaction_target;
  std::optional<std::string> side_panel;        // "entities", "settings" or "summon"
  std::optional<std::string> settings_submenu;  // "grid" or "bg"
  bool title_editing = false;
  std::string title_input;
  bool summon_picker_open = false;
  std::string summon_query;
  std::string grid_type = "lines";  // "none", "lines" or "dots"
  std::array<std::uint8_t, 3> background_color{0xf5, 0xf5, 0xf5};
  bool show_sticker_authors = false;
  bool privacy_mode = false;
  std::optional<std::uint32_t> export_max_px;  // largest side of raster exports
  std::optional<SaveNotice> save_notice;
  IconCatalogue icon_catalogue;
  IconCatalogue emoji_catalogue;
  bool icon_set_emoji = false;
  std::string icon_search;
  std::optional<PendingPlayback> pending_playback;
  std::optional<float> video_seek_pending;  // slider fraction while dragged, applied on release
  std::map<std::string, RgbaPictureHandle> avatar_images;  // by picture address, 72 × 72
  std::set<std::string> avatar_requests;                    // addresses being fetched
  friend bool operator==(const BoardScreenState&, const BoardScreenState&) = default;
};

// The property panel of the selection, with its popovers, link editor and task-card menus.
struct PropertyPanelState {
  std::optional<std::vector<SelectionItem>> selection;  // absent when nothing is selected
  ScreenRect selection_bounds;
  TextPanelKey text_panel_key;
  std::optional<std::string> open_menu;  // the one open popover; also the target of a picked colour
  bool link_editor_open = false;
  std::string link_input_text;
  std::string font_size_input;
  std::string line_height_input;
  std::optional<std::string> task_meta_board_id;  // the board whose task lists were last requested
  std::optional<std::string> task_project_id;
  bool task_meta_answered = false;  // the lists of `task_meta_board_id` came back, or cannot (no project)
  std::vector<TaskLabel> task_statuses;
  std::vector<TaskLabel> task_tags;
  std::vector<AssigneeCandidate> assignee_candidates;
  std::string task_start_date_text;
  std::string task_end_date_text;
  std::optional<std::string> open_label_menu;  // "{kind}:{id}" of the status or tag being edited
  std::string label_name_text;
  std::optional<std::string> adding_label_kind;  // "status" or "tag"
  std::string new_label_name_text;
  std::string new_label_color = "#94A3B8";
  friend bool operator==(const PropertyPanelState&, const PropertyPanelState&) = default;
};

// The colour picker and the user's colour lists.
struct ColorState {
  bool color_picker_open = false;
  float picker_hue = 330.0F;  // degrees
  float picker_saturation = 0.8F;
  float picker_value = 0.9F;
  std::string color_hex_text;
  std::vector<std::string> recent_colors;
  std::vector<std::string> custom_colors;  // most recent first, at most 12
  friend bool operator==(const ColorState&, const ColorState&) = default;
};

// What sending the problem report came to; the dialog and the board's banner word it (`report_status_text`).
enum class ReportOutcome : std::uint8_t { Sent, SendFailed };

struct ReportStatus {
  ReportOutcome outcome = ReportOutcome::SendFailed;
  std::string error;  // SendFailed only: the service's error, shown as it came
  friend bool operator==(const ReportStatus&, const ReportStatus&) = default;
};

// The problem report dialog.
struct ReportState {
  bool report_dialog_open = false;
  bool report_sending = false;
  std::string report_actions;  // "Что вы делали перед проблемой?"
  std::string report_expected;
  std::string report_actual;
  bool report_include_link = false;
  std::vector<std::string> report_attachments;  // at most 5 paths, no two equal
  std::optional<ReportStatus> report_status;
  friend bool operator==(const ReportState&, const ReportState&) = default;
};

struct AppState {
  SessionState session;
  HomeState home;
  ShareState share;
  BoardScreenState board;
  PropertyPanelState panel;
  ToolPresets tool_presets;
  ColorState colors;
  BoardTimer timer;
  VotingSnapshot voting;
  ReportState report;
  friend bool operator==(const AppState&, const AppState&) = default;
};

}  // namespace kavelo::app
