#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "kavelo/app/board/board_engine.hpp"
#include "kavelo/app/board/board_source_record.hpp"
#include "kavelo/app/state/json_value.hpp"
#include "quillmere/core/commands/world_command.hpp"
#include "quillmere/utils/env.hpp"

namespace kavelo::app {

// ---- Stored service credentials: set when the user signs in, read once per board load.

struct BoardServiceAuth {
  std::string api_base;
  std::optional<std::string> token;
};
void set_board_api_auth(std::string api_base, std::optional<std::string> token);
void clear_board_api_auth();
std::optional<BoardServiceAuth> board_api_auth();

// ---- The snapshot cache: one file per board in "snapshots" beside the session file.

struct CachedSnapshot {
  std::optional<std::string> etag;
  std::int64_t seq = 0;
  // The state's JSON text as the file holds it (checked), `{"entities":[]}` for none.
  std::string state_text;
  // The object keys the state names, found while the file was checked.
  std::set<std::string> object_keys;
};

// The name a board id takes in the cache folder: the id itself when it is made of A-Z a-z 0-9 . _ - only
// and is not "." or "..", else the lower-case hex form of its bytes, so that no id reaches outside the
// folder.
std::string snapshot_file_stem(std::string_view board_id);
// "<session folder>/snapshots/<stem>.json"; none without a session file path.
std::optional<std::filesystem::path> snapshot_dir(const quillmere::utils::EnvLookup& env, std::string_view board_id);
// "<session folder>/journal/<stem>.journal": the board's unconfirmed commits; none without a session file path.
std::optional<std::filesystem::path> board_journal_path(const quillmere::utils::EnvLookup& env, std::string_view board_id);
// Writes {"etag", "seq", "state"} atomically; nothing without an etag or a path; failures are dropped.
void save_board_snapshot(const quillmere::utils::EnvLookup& env, std::string_view board_id,
                         const std::optional<std::string>& etag, std::int64_t seq, const nlohmann::json& state);
// The same with the state as JSON text, written as it is: the caller has checked it.
void save_board_snapshot(const quillmere::utils::EnvLookup& env, std::string_view board_id,
                         const std::optional<std::string>& etag, std::int64_t seq, std::string_view state_text);
// None for a missing path or file, unreadable bytes or text that is not JSON (or not an object).
std::optional<CachedSnapshot> read_cached_snapshot(const quillmere::utils::EnvLookup& env, std::string_view board_id);

// ---- Loading

// A snapshot file's text: {"state": …} or the state itself, carried as text. Fails with "parse json: " and
// the reason.
std::expected<BoardSource, std::string> read_snapshot_text(std::string_view text);

struct BoardSourceOptions {
  quillmere::utils::EnvLookup env = quillmere::utils::process_env();
};

// Reads the board from the service (stored credentials first, else QUILLMERE_API with QUILLMERE_EMAIL and
// QUILLMERE_PASSWORD), confirming a cached snapshot with a conditional request, or from the snapshot file
// named by QUILLMERE_SNAPSHOT. Fails with one line of text.
boost::asio::awaitable<std::expected<BoardSource, std::string>> load_board_source(std::string board_id,
                                                                                  BoardSourceOptions options = {});

// ---- Saving a left board's view

// Saves the view; nothing is reported, and no request is made when the client cannot be built.
boost::asio::awaitable<void> save_board_view_task(std::string api_base, std::optional<std::string> token,
                                                  std::string board_id, BoardView view);
// The same, but it stops waiting 2 s after it starts (the unfinished request is abandoned).
boost::asio::awaitable<void> save_board_view_bounded(std::string api_base, std::optional<std::string> token,
                                                     std::string board_id, BoardView view);

}  // namespace kavelo::app
