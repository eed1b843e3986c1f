/*
 * Derives what the home screens and the share dialog show from the home, share and session state:
 * the page and dialog to draw, where a context menu opens, which buttons are enabled, and the
 * labels, links and member rows. Each public function works from its arguments alone and changes
 * nothing, so they can be called in any order. The helpers above them hold the shared rules for
 * blank input, menu placement and attribute escaping.
 */
#include "kavelo/app/view/home_rules.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "kavelo/app/state/app_state.hpp"
#include "kavelo/app/view/board_list_rules.hpp"
#include "kavelo/app/view/labels.hpp"
#include "kavelo/app/view/texts/account_texts.hpp"
#include "kavelo/app/view/texts/home_dialog_texts.hpp"
#include "kavelo/app/view/texts/home_texts.hpp"
#include "quillmere/core/json/json_fields.hpp"

namespace kavelo::app {

namespace json_fields = quillmere::core::json_fields;
namespace {

namespace account_texts = texts::account;
namespace home_dialog_texts = texts::home_dialog;
namespace home_texts = texts::home;

constexpr float kMenuWidth = 220.0F;
constexpr float kMenuHeight = 271.0F;  // the board menu's card; the placement keeps 8 px below it
constexpr float kEdge = 8.0F;
constexpr float kMenuTopOffset = 39.0F;  // the first entry opens under the pointer

// Keeps one side of the menu inside the window, where room is the menu's size on that axis plus
// the edge gap. In a window 1000 wide the room is 228, so the left side may go up to 772.
float clamp_menu_side(float wanted, std::optional<float> window_side, float room, float fallback_highest) {
  // Raising the limit to kEdge matters in a tiny window: at 200 wide it would be -28, and
  // std::clamp is undefined when its upper bound lies below its lower one.
  const float highest = window_side ? std::max(kEdge, *window_side - room) : fallback_highest;
  return std::clamp(wanted, kEdge, highest);
}

bool blank(std::string_view text) { return trim_unicode_space(text).empty(); }

// Works in a single pass over the input, so the ampersand that begins a replacement is not escaped
// a second time.
std::string attribute_escaped(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (const char c : value) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

}  // namespace

// An open project wins over the named page, and a name not listed here falls back to the home
// page.
HomePage home_page_of(const HomeState& home) {
  if (home.open_project) return HomePage::ProjectBoards;
  if (home.home_page == "settings") return HomePage::Account;
  if (home.home_page == "boards") return HomePage::Boards;
  if (home.home_page == "projects") return HomePage::Projects;
  return HomePage::Home;
}

// The tests run in priority order: should several flags be set, the first one decides the single
// dialog shown.
HomeDialog home_dialog_of(const HomeState& home) {
  if (home.create_board_open) return HomeDialog::CreateBoard;
  if (home.import_open) return HomeDialog::Import;
  if (home.create_project_open) return HomeDialog::CreateProject;
  if (home.delete_target) return HomeDialog::DeleteBoard;
  if (home.rename_open) return HomeDialog::Rename;
  return HomeDialog::None;
}

Point context_menu_origin(Point pointer, const std::optional<Size>& window_size) {
  const std::optional<float> width = window_size ? std::optional(window_size->width) : std::nullopt;
  const std::optional<float> height = window_size ? std::optional(window_size->height) : std::nullopt;
  // The menu opens to the left of the pointer: a pointer at x 900 wants its left side at 680, one
  // at x 100 wants -120 and gets 8. With no known window size the upper limits are those a 1280 by
  // 800 window would give.
  return Point{clamp_menu_side(pointer.x - kMenuWidth, width, kMenuWidth + kEdge, 1052.0F),
               clamp_menu_side(pointer.y - kMenuTopOffset, height, kMenuHeight + kEdge, 521.0F)};
}

// A name of spaces alone counts as blank, and the button stays off while creating_board is set,
// which holds back a second request.
bool create_board_enabled(const HomeState& home) {
  return !blank(home.new_board_name) && home.new_board_project.has_value() && !home.creating_board;
}

bool import_enabled(const HomeState& home) {
  return home.import_project.has_value() && home.import_file.has_value() && !home.importing;
}

bool create_project_enabled(const HomeState& home) { return !blank(home.new_project_name) && !home.creating_project; }

bool rename_enabled(const HomeState& home) { return !blank(home.rename_text) && !home.renaming; }

bool save_profile_enabled(const HomeState& home) { return !home.saving_profile && !blank(home.username_input); }

bool change_password_enabled(const HomeState& home) {
  // The minimum counts code points, not bytes, so seven two-byte letters fail although they take
  // up 14 bytes.
  return !home.changing_password && code_point_count(home.new_password_input) >= 8;
}

bool is_success_status(const AccountStatus& status) {
  return status.outcome == AccountOutcome::Saved || status.outcome == AccountOutcome::PasswordChanged;
}

std::string account_status_text(const AccountStatus& status) {
  switch (status.outcome) {
    case AccountOutcome::Saved: return std::string(account_texts::kSaved);
    case AccountOutcome::PasswordChanged: return std::string(account_texts::kPasswordChanged);
    case AccountOutcome::PasswordTooShort: return std::string(account_texts::kPasswordTooShort);
    case AccountOutcome::PasswordsDiffer: return std::string(account_texts::kPasswordsDiffer);
    // Leaves the switch for the error text carried by the status itself, as a failure has no fixed
    // wording.
    case AccountOutcome::Failed: break;
  }
  return status.error;
}

// Shows the last path segment, so "/home/plans/q3.json" gives "q3.json". A path that ends in a
// slash, or in "." or "..", names no file and gets the same prompt as no path.
std::string import_file_label(const std::optional<std::string>& path) {
  if (path) {
    const std::string_view whole = *path;
    const std::size_t slash = whole.find_last_of('/');
    const std::string_view name = slash == std::string_view::npos ? whole : whole.substr(slash + 1);
    if (!name.empty() && name != "." && name != "..") return std::string(name);
  }
  return std::string(home_dialog_texts::kChooseFile);
}

std::string display_name_or_guest(const std::optional<UserProfile>& user) {
  if (user && !user->username.empty()) return user->username;
  return std::string(home_texts::kGuest);
}

std::string public_board_link(std::string_view asset_base, std::string_view board_id) {
  std::string link(asset_base);
  link += "/board/";
  link += board_id;
  return link;
}

std::optional<std::string> embed_snippet(const SessionState& session, const ShareState& share) {
  if (!share.embed_token) return std::nullopt;
  // Trailing slashes are dropped because the path added below begins with its own.
  std::string_view base = session.asset_base;
  while (base.ends_with('/')) base.remove_suffix(1);
  // The id and token are percent-encoded one by one, so a slash or ampersand within them cannot
  // change the address's structure.
  const std::string source = std::string(base) + "/embed/" + percent_encode(share.share_board_id) +
                             "?embed_token=" + percent_encode(*share.embed_token);
  // The finished address is then escaped once more for the quoted attribute, a separate step from
  // the percent-encoding above.
  return "<iframe src=\"" + attribute_escaped(source) +
         "\" width=\"800\" height=\"600\" style=\"border:0;border-radius:8px\" allowfullscreen></iframe>";
}

// Builds rows in the order the members are stored, leaving out records that have no user id.
std::vector<ShareMemberRow> share_member_rows(const ShareState& share) {
  std::vector<ShareMemberRow> rows;
  for (const JsonValue& value : share.share_members) {
    const nlohmann::json& record = value.get();
    ShareMemberRow row{json_fields::string_or(record, "user_id"), json_fields::string_or(record, "username"),
                       json_fields::string_or(record, "email"), 0};
    if (row.user_id.empty()) continue;
    const std::string role = json_fields::string_or(record, "role");
    const bool missing = !record.contains("role");
    // The numbers are those member_role_label reads: owner is 2, viewer or an absent role is 0,
    // and a role with other text is 1.
    row.role = role == "owner" ? 2 : (missing || role == "viewer") ? 0 : 1;
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<InviteSuggestion> invite_suggestions(const ShareState& share) {
  std::vector<InviteSuggestion> found;
  for (const JsonValue& value : share.share_search_results) {
    const nlohmann::json& record = value.get();
    InviteSuggestion suggestion{json_fields::string_or(record, "id"), json_fields::string_or(record, "username"),
                                json_fields::string_or(record, "email")};
    if (!suggestion.id.empty()) found.push_back(std::move(suggestion));
  }
  return found;
}

// The view points into the member's own strings, so the row must outlive it.
std::string_view member_initial_source(const ShareMemberRow& member) {
  return member.username.empty() ? std::string_view(member.email) : std::string_view(member.username);
}

}  // namespace kavelo::app
