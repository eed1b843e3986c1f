/*
 * Keeps the app's small local files: open tabs, preferences, window size and the sign-in token,
 * and works out the service addresses. Paths come from the environment lookup passed in, with the
 * other files placed beside the session file; overloads without a lookup use the process
 * environment. Reading is forgiving, so a missing or damaged file yields defaults, while writing
 * goes through one atomic write helper. Preferences are changed by reading the file, replacing one
 * key and writing the result back.
 */
#include "kavelo/app/settings/local_files.hpp"

#include <fstream>
#include <iterator>
#include <system_error>

#include <nlohmann/json.hpp>

#include "kavelo/app/view/texts/board_texts.hpp"
#include "quillmere/core/components/json_decode.hpp"
#include "quillmere/utils/net/atomic_write.hpp"

#ifndef KAVELO_SERVICE_ORIGIN
#error "KAVELO_SERVICE_ORIGIN names the service this build talks to (a CMake cache variable)"
#endif

namespace kavelo::app {

namespace {

namespace board_texts = texts::board;
namespace fs = std::filesystem;
using nlohmann::json;

// Folds "unset" and "set to nothing" into one case, so callers need a single test.
std::optional<std::string> non_empty_env(const EnvLookup& env, std::string_view name) {
  auto value = quillmere::utils::env_text(env, name);
  if (!value || value->empty()) return std::nullopt;
  return value;
}

// The other files follow the session file wherever it goes. If QUILLMERE_SESSION_FILE is
// /tmp/a/s.json, the preferences are /tmp/a/prefs.json. Without a session path there is no sibling
// either.
std::optional<fs::path> sibling_of_session(const EnvLookup& env, std::string_view name) {
  auto session = session_file_path(env);
  if (!session) return std::nullopt;
  return session->parent_path() / name;
}

// Accepts a missing path so that the path functions can be passed straight in. Binary mode keeps
// the bytes as stored, and bad() tells a read error from the normal end of the file.
std::optional<std::string> read_text(const std::optional<fs::path>& path) {
  if (!path) return std::nullopt;
  std::ifstream file(*path, std::ios::binary);
  if (!file) return std::nullopt;
  std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  if (file.bad()) return std::nullopt;
  return text;
}

// The file's JSON value; discarded (null) when it is missing, unreadable, not JSON or nested too deeply.
json read_json_file(const std::optional<fs::path>& path) {
  const auto text = read_text(path);
  if (!text) return nullptr;
  auto value = quillmere::core::json_decode::parse_outside_json(*text);
  if (!value) return nullptr;
  return std::move(*value);
}

// Restricts folders to their owner and leaves the file's own mode unset. The token uses
// private_file instead, which also limits the file to reading and writing by its owner.
constexpr quillmere::utils::WritePermissions private_folders{std::nullopt, fs::perms::owner_all};
constexpr quillmere::utils::WritePermissions private_file{fs::perms::owner_read | fs::perms::owner_write,
                                                          fs::perms::owner_all};

void write_text(const std::optional<fs::path>& path, std::string_view text,
                const quillmere::utils::WritePermissions& permissions) {
  // With no known location a save quietly does nothing; callers get no sign of it.
  if (!path) return;
  quillmere::utils::write_atomic(*path, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()},
                                 permissions);
}

void write_json_file(const std::optional<fs::path>& path, const json& value) {
  write_text(path, value.dump(), private_folders);
}

// For "  ab \n" the first kept index is 2 and the last is 3, so the length is 3 - 2 + 1 = 2 and
// "ab" remains. The result is a view into the argument, which must outlive it.
std::string_view trim_white_space(std::string_view text) {
  constexpr std::string_view blanks = " \t\n\r\f\v";
  const auto first = text.find_first_not_of(blanks);
  // Blank text has to leave here, because substr throws when its start lies past the end.
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace

// An empty folder variable counts as unset: taken as it is, it would put the files in the working folder.
std::optional<fs::path> session_file_path(const EnvLookup& env) {
  // An explicit file wins before HOME is even looked at, and is used as given, with no folder or
  // name added.
  if (auto explicit_file = non_empty_env(env, "QUILLMERE_SESSION_FILE")) return fs::path(*explicit_file);
  const auto home = non_empty_env(env, "HOME");
  // HOME is required from here on, even when XDG_CONFIG_HOME is set. With HOME=/home/u and no
  // XDG_CONFIG_HOME the result is /home/u/.config/kavelo/session.json.
  if (!home) return std::nullopt;
  const auto xdg = non_empty_env(env, "XDG_CONFIG_HOME");
  const fs::path config = xdg ? fs::path(*xdg) : fs::path(*home) / ".config";
  return config / "kavelo" / "session.json";
}

std::optional<fs::path> prefs_file_path(const EnvLookup& env) { return sibling_of_session(env, "prefs.json"); }
std::optional<fs::path> window_state_path(const EnvLookup& env) { return sibling_of_session(env, "window.json"); }
std::optional<fs::path> auth_token_path(const EnvLookup& env) { return sibling_of_session(env, "auth.token"); }

std::string_view builtin_service_origin() { return KAVELO_SERVICE_ORIGIN; }

std::string api_base_url(const EnvLookup& env) {
  // An override is taken whole, so it must already contain any path such as "/api/v1"; that suffix
  // is added to the built-in origin alone.
  if (auto value = non_empty_env(env, "QUILLMERE_API")) return std::move(*value);
  return std::string(builtin_service_origin()) + "/api/v1";
}
std::string api_base_url() { return api_base_url(quillmere::utils::process_env()); }

std::string asset_base_url(const EnvLookup& env) {
  if (auto value = non_empty_env(env, "QUILLMERE_ASSET_BASE")) return std::move(*value);
  return std::string(builtin_service_origin());
}
std::string asset_base_url() { return asset_base_url(quillmere::utils::process_env()); }

// Drops every trailing slash so that a path can be appended without doubling it. Text that is
// empty or made of slashes alone falls back to the built-in origin.
std::string board_link_origin(std::string_view asset_base) {
  while (asset_base.ends_with('/')) asset_base.remove_suffix(1);
  if (asset_base.empty()) return std::string(builtin_service_origin());
  return std::string(asset_base);
}

// A tab with no board id has nothing to reopen by, so it yields no element and save_session leaves
// it out.
std::optional<json> session_tab_to_json(const OpenTab& tab) {
  if (!tab.board_id) return std::nullopt;
  return json{{"id", *tab.board_id}, {"title", tab.title}};
}

// The id is essential and its absence rejects the element; the title is not, so a missing or
// non-string one becomes the untitled text.
std::optional<OpenTab> read_session_tab(const json& element) {
  if (!element.is_object()) return std::nullopt;
  const auto id = element.find("id");
  if (id == element.end() || !id->is_string()) return std::nullopt;
  const auto title = element.find("title");
  return OpenTab{id->get<std::string>(), title != element.end() && title->is_string()
                                             ? title->get<std::string>()
                                             : std::string(board_texts::kUntitled)};
}

SavedSession read_session(const EnvLookup& env) {
  const json file = read_json_file(session_file_path(env));
  SavedSession saved;
  if (!file.is_object()) return saved;
  if (const auto boards = file.find("boards"); boards != file.end() && boards->is_array()) {
    for (const json& element : *boards) {
      // A bad element is skipped by itself, and the tabs around it are still restored in order.
      if (auto tab = read_session_tab(element)) saved.boards.push_back(std::move(*tab));
    }
  }
  // Integers only: 1.5, -1 and "1" all fall back to the home tab.
  if (const auto active = file.find("active"); active != file.end() && active->is_number_unsigned()) {
    // The number is taken as stored and is not compared with boards.size() here.
    saved.active = static_cast<std::size_t>(active->get<std::uint64_t>());
  }
  return saved;
}

void save_session(const EnvLookup& env, const std::vector<OpenTab>& tabs, std::size_t active) {
  const auto path = session_file_path(env);
  if (!path) return;
  // Starting from an explicit array makes an empty tab list save as [] and not as null, which
  // read_session would not take for a list.
  json boards = json::array();
  for (const OpenTab& tab : tabs) {
    if (auto element = session_tab_to_json(tab)) boards.push_back(std::move(*element));
  }
  write_json_file(path, json{{"active", active}, {"boards", std::move(boards)}});
}
void save_session(const std::vector<OpenTab>& tabs, std::size_t active) {
  save_session(quillmere::utils::process_env(), tabs, active);
}

// Exactly "list" selects the list; a missing file, another type or another word gives "grid".
std::string read_board_view(const EnvLookup& env) {
  const json file = read_json_file(prefs_file_path(env));
  if (file.is_object()) {
    const auto view = file.find("boardView");
    if (view != file.end() && view->is_string() && view->get_ref<const std::string&>() == "list") return "list";
  }
  return "grid";
}

void save_board_view(const EnvLookup& env, std::string_view view) {
  const auto path = prefs_file_path(env);
  // Other keys of the file are someone's settings too: only "boardView" changes.
  json prefs = read_json_file(path);
  // A missing or damaged file, or one holding an array, starts over as an object, since setting a
  // string key on an array would throw.
  if (!prefs.is_object()) prefs = json::object();
  prefs["boardView"] = view;
  write_json_file(path, prefs);
}
void save_board_view(std::string_view view) { save_board_view(quillmere::utils::process_env(), view); }

std::vector<std::string> read_closed_vote_results(const EnvLookup& env) {
  std::vector<std::string> sessions;
  const json file = read_json_file(prefs_file_path(env));
  if (!file.is_object()) return sessions;
  const auto found = file.find("closedVoteResults");
  if (found == file.end() || !found->is_array()) return sessions;
  for (const json& id : *found) {
    // Entries that are not strings are passed over and do not count towards the limit below.
    if (id.is_string()) sessions.push_back(id.get<std::string>());
  }
  if (sessions.size() > kept_closed_vote_results) {
    // Removes from the front, so the entries at the end survive. With two more than the limit, the
    // first two go.
    sessions.erase(sessions.begin(), sessions.end() - static_cast<std::ptrdiff_t>(kept_closed_vote_results));
  }
  return sessions;
}

void save_closed_vote_results(const EnvLookup& env, const std::vector<std::string>& sessions) {
  const auto path = prefs_file_path(env);
  json prefs = read_json_file(path);
  if (!prefs.is_object()) prefs = json::object();
  // The sizes are unsigned, so the subtraction is made only when it cannot wrap. The same tail is
  // kept as when reading.
  const std::size_t from = sessions.size() > kept_closed_vote_results ? sessions.size() - kept_closed_vote_results : 0;
  prefs["closedVoteResults"] = std::vector<std::string>(sessions.begin() + static_cast<std::ptrdiff_t>(from), sessions.end());
  write_json_file(path, prefs);
}
void save_closed_vote_results(const std::vector<std::string>& sessions) {
  save_closed_vote_results(quillmere::utils::process_env(), sessions);
}

// Replaces the whole window file; load_window_size in the startup code reads back these two keys.
void save_window_size(const EnvLookup& env, Size size) {
  // Held as doubles, so 1280 is written as 1280.0.
  write_json_file(window_state_path(env), json{{"height", static_cast<double>(size.height)},
                                               {"width", static_cast<double>(size.width)}});
}
void save_window_size(Size size) { save_window_size(quillmere::utils::process_env(), size); }

std::optional<std::string> read_auth_token(const EnvLookup& env) {
  const auto text = read_text(auth_token_path(env));
  if (!text) return std::nullopt;
  // Surrounding white space is removed, so a token file edited by hand and ending in a newline
  // still works. A file with nothing else in it counts as having no token.
  const std::string_view token = trim_white_space(*text);
  if (token.empty()) return std::nullopt;
  return std::string(token);
}

void write_auth_token(const EnvLookup& env, std::string_view token) {
  // Stores the bytes exactly as given, with no newline added and no check for an empty token.
  write_text(auth_token_path(env), token, private_file);
}
void write_auth_token(std::string_view token) { write_auth_token(quillmere::utils::process_env(), token); }

void delete_auth_token(const EnvLookup& env) {
  const auto path = auth_token_path(env);
  if (!path) return;
  std::error_code ignored;
  // The error_code form does not throw for file system errors, so deleting a token that is not
  // there is harmless.
  fs::remove(*path, ignored);
}
void delete_auth_token() { delete_auth_token(quillmere::utils::process_env()); }

}  // namespace kavelo::app
