#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "kavelo/app/state/records.hpp"
#include "quillmere/utils/env.hpp"

// The application's local settings: four small files in one folder of the user's configuration area and
// the environment variables that pick the service. Nothing here keeps state: every call reads the
// environment afresh (the process's by default, or the one handed in). No file operation reports
// anything: a missing or malformed file reads as its defaults, a failed write is dropped.
//
// Every write replaces its file through a temporary sibling and a rename, so a write cut off half-way
// leaves the previous file whole. Folders the writes create are private to the user (0700).
namespace kavelo::app {

using quillmere::utils::EnvLookup;

// ---- Paths

// QUILLMERE_SESSION_FILE unchanged when set; else, with HOME set, XDG_CONFIG_HOME (or HOME/.config)
// joined with "kavelo/session.json"; else none (XDG_CONFIG_HOME alone gives none). Empty values count as
// unset.
std::optional<std::filesystem::path> session_file_path(const EnvLookup& env);
// The siblings of the session file: "prefs.json", "window.json" and "auth.token". None exactly when
// there is no session file path.
std::optional<std::filesystem::path> prefs_file_path(const EnvLookup& env);
std::optional<std::filesystem::path> window_state_path(const EnvLookup& env);
std::optional<std::filesystem::path> auth_token_path(const EnvLookup& env);

// ---- Service endpoints

// QUILLMERE_API when set and not empty (white space is content), unchanged; else the built-in service
// origin followed by "/api/v1". Trailing "/" stay: the REST client removes them.
std::string api_base_url(const EnvLookup& env);
std::string api_base_url();
// QUILLMERE_ASSET_BASE when set and not empty; else the built-in service origin.
std::string asset_base_url(const EnvLookup& env);
std::string asset_base_url();
// The origin this build talks to without QUILLMERE_API (a build setting).
std::string_view builtin_service_origin();
// The origin links into boards are built on: the asset base without trailing "/", the built-in service
// origin when the base is empty.
std::string board_link_origin(std::string_view asset_base);

// ---- session.json: {"active": <index into the whole tab list>, "boards": [{"id", "title"}...]}

// A board tab as {"id", "title"}; the home tab gives none.
std::optional<nlohmann::json> session_tab_to_json(const OpenTab& tab);
// An element of "boards" as a board tab: only an object whose "id" is a text; a title that is not a text
// reads as "Без названия".
std::optional<OpenTab> read_session_tab(const nlohmann::json& element);

// The saved board tabs (home tab not included) and the "active" index when it is a non-negative integer,
// else 0. A missing path, an unreadable file, text that is not JSON or a "boards" that is not an array
// give no tabs.
struct SavedSession {
  std::vector<OpenTab> boards;
  std::size_t active = 0;
  friend bool operator==(const SavedSession&, const SavedSession&) = default;
};
SavedSession read_session(const EnvLookup& env);

// Writes the board tabs (the home tab is left out wherever it stands) and the index, unchanged. Without a
// session path nothing happens.
void save_session(const EnvLookup& env, const std::vector<OpenTab>& tabs, std::size_t active);
void save_session(const std::vector<OpenTab>& tabs, std::size_t active);

// ---- prefs.json: {"boardView": "grid" | "list", ...}

// "list" when "boardView" is exactly "list"; "grid" in every other case.
std::string read_board_view(const EnvLookup& env);
// Sets "boardView" and keeps the file's other keys; a missing file, or one that is not a JSON object,
// starts from an empty object.
void save_board_view(const EnvLookup& env, std::string_view view);
void save_board_view(std::string_view view);

// "closedVoteResults": the "sessionId"s of the ended votes whose results the user closed, oldest first, at
// most `kept_closed_vote_results` of them; strings only, anything else reads as none.
inline constexpr std::size_t kept_closed_vote_results = 32;
std::vector<std::string> read_closed_vote_results(const EnvLookup& env);
// Sets "closedVoteResults" to the list's last `kept_closed_vote_results` ids and keeps the file's other keys.
void save_closed_vote_results(const EnvLookup& env, const std::vector<std::string>& sessions);
void save_closed_vote_results(const std::vector<std::string>& sessions);

// ---- window.json: {"height": 720.0, "width": 1280.0}, numbers written as reals

void save_window_size(const EnvLookup& env, Size size);
void save_window_size(Size size);

// ---- auth.token: the service token as plain text, mode 0600, temporary file included

// The file's content without leading and trailing white space; none when there is no path, the file
// cannot be read or nothing is left.
std::optional<std::string> read_auth_token(const EnvLookup& env);
// Writes the token; never logged. Failures are dropped.
void write_auth_token(const EnvLookup& env, std::string_view token);
void write_auth_token(std::string_view token);
// Removes the file; a missing file or a failure is not reported.
void delete_auth_token(const EnvLookup& env);
void delete_auth_token();

}  // namespace kavelo::app
