#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "kavelo/local_service/records.hpp"
#include "state/model.hpp"
#include "state/store.hpp"

namespace quillmere::utils {
class Clock;
}

namespace kavelo::local_service {

// Forbidden: the user may see the thing but not change it.
enum class Refusal { NotFound, Invalid, StoreFailed, Forbidden };

template <typename T>
using Outcome = std::expected<T, Refusal>;

struct EventsPage {
  nlohmann::json events = nlohmann::json::array();
  std::int64_t min_retained_seq = 1;
};

// How the state guards its users' credentials.
struct StateSettings {
  std::uint32_t password_rounds = 600'000;  // PBKDF2-HMAC-SHA-256 rounds of the hashes it makes
  std::chrono::milliseconds token_lifetime{std::chrono::hours(24 * 30)};
  const quillmere::utils::Clock* clock = nullptr;  // the system clock when absent
};

struct AppendResult {
  std::int64_t seq = 0;
  bool duplicate = false;  // the board already held the client event id; nothing was appended
  Event event;
};

// The service's data. Every method takes the lock, so HTTP handlers, realtime sessions and control hooks
// may share it. With a store, each change is written there first and applied in memory only once kept.
class State {
 public:
  // ---- What every resource shares (state/state.cpp)

  // Without a store everything lives in memory.
  static std::expected<std::unique_ptr<State>, std::string> open(std::unique_ptr<Store> store,
                                                                 StateSettings settings = {});
  std::expected<void, std::string> seed(const nlohmann::json& seed);
  // The key that signs download URLs; kept with the state so that URLs stay valid over a restart.
  std::string signing_key() const;

  // ---- Users and sessions (state/users.cpp)

  void set_login_mode(LoginMode mode);
  LoginMode login_mode() const;
  // The user of that e-mail and password. Takes as long for an e-mail nobody has as for a wrong password;
  // a hash of the first form or of fewer rounds than the settings' is replaced by a current one. The hash
  // is computed without the lock.
  std::optional<User> login(std::string_view email, std::string_view password);
  // A new token of the user, valid for the settings' lifetime.
  Outcome<std::string> issue_token(std::string_view user_id);
  // The user of a token handed out and neither expired nor revoked.
  std::optional<User> user_for_token(std::string_view token) const;
  std::optional<User> user(std::string_view user_id) const;
  // The user's names, changed together; NotFound for an unknown user.
  Outcome<User> set_user_names(std::string_view user_id, std::string username, std::string first_name,
                               std::string last_name);
  Outcome<User> set_profile_picture(std::string_view user_id, std::string url);
  // Invalid when `current` is not the user's password; the new one is kept salted and hashed, and every token
  // of the user but `kept_token` (the one that asked) stops working.
  Outcome<void> change_password(std::string_view user_id, std::string_view current, std::string_view replacement,
                                std::string_view kept_token);
  // Called with the user and the hash of the one token kept after a password change revoked the others (on
  // the thread that made the change, with no lock held).
  void set_revocation_listener(std::function<void(std::string_view user_id, std::string_view kept_token_hash)> listener);
  // Public records of users whose user name, display name or e-mail holds `query` (ASCII case ignored).
  nlohmann::json search_users(std::string_view query, std::size_t limit) const;
  // The user's colour lists {"recent": [...], "custom": [...]}, kept in memory only; both empty at first.
  nlohmann::json color_preferences(std::string_view user_id) const;
  // Takes the lists of `changes` that are arrays of texts; the lists as kept afterwards.
  nlohmann::json update_color_preferences(std::string_view user_id, const nlohmann::json& changes);

  // ---- Boards (state/boards.cpp)

  std::optional<BoardMeta> board(std::string_view board_id) const;
  // The boards the user is a member of, as list records, oldest first.
  nlohmann::json board_list(std::string_view user_id) const;
  // A new board owned by `meta.owner_id`, who becomes its one member; its list record. NotFound when the
  // owner is unknown or the project (when one is named) is not the owner's.
  Outcome<nlohmann::json> create_board(BoardMeta meta);
  Outcome<void> set_title(std::string_view board_id, std::string title);
  Outcome<void> set_view(std::string_view board_id, std::string_view user_id, nlohmann::json view);
  // The board is gone for every route; its record stays behind as a mark.
  Outcome<void> delete_board(std::string_view board_id);
  // Flips the user's favourite mark on the board.
  Outcome<void> toggle_board_favorite(std::string_view board_id, std::string_view user_id);
  // The board as one archive in the seed format: title, settings, snapshot and events.
  Outcome<nlohmann::json> export_board(std::string_view board_id) const;
  // A new board from an archive of `export_board`, owned by `meta.owner_id`; its list record. Invalid for
  // an archive of another shape, NotFound as `create_board`.
  Outcome<nlohmann::json> import_board(BoardMeta meta, const nlohmann::json& archive);

  // ---- Projects and their labels (state/projects.cpp)

  // The projects the user owns, as list records, oldest first.
  nlohmann::json project_list(std::string_view user_id) const;
  // The owner's projects: NotFound for another user's or a deleted project.
  Outcome<nlohmann::json> create_project(Project project);
  Outcome<void> rename_project(std::string_view project_id, std::string_view owner_id, std::string name);
  Outcome<void> delete_project(std::string_view project_id, std::string_view owner_id);
  Outcome<void> toggle_project_favorite(std::string_view project_id, std::string_view owner_id);
  // The statuses (`statuses` true) or tags of a project. Its owner and every member of one of its boards
  // read them; its owner and the editors (and owners) of its boards change them. NotFound for anyone else,
  // a deleted project or an unknown label; Forbidden for a change by a member who may only read. A new
  // label takes the given id; a change sets the members it names.
  Outcome<nlohmann::json> project_labels(std::string_view project_id, std::string_view user_id, bool statuses);
  Outcome<nlohmann::json> create_project_label(std::string_view project_id, std::string_view user_id, bool statuses,
                                               nlohmann::json label);
  Outcome<nlohmann::json> update_project_label(std::string_view project_id, std::string_view user_id, bool statuses,
                                               std::string_view label_id, const nlohmann::json& change);
  Outcome<void> delete_project_label(std::string_view project_id, std::string_view user_id, bool statuses,
                                     std::string_view label_id);

  // ---- Members and shares (state/members.cpp)

  // The member's role, or nothing for a non-member.
  std::optional<std::string> role_of(std::string_view board_id, std::string_view user_id) const;
  Outcome<void> add_member(std::string_view board_id, std::string user_id, std::string role);
  Outcome<nlohmann::json> members(std::string_view board_id) const;
  // NotFound for a non-member; Invalid for the board's owner, who cannot leave it.
  Outcome<void> remove_member(std::string_view board_id, std::string_view user_id);
  // Called with the board and the user after a member is added, changes role or is removed (on the thread
  // that made the change, with no lock held).
  void set_membership_listener(std::function<void(std::string_view board_id, std::string_view user_id)> listener);
  // Invalid unless `access` is "none", "viewer" or "editor".
  Outcome<void> set_link_access(std::string_view board_id, std::string access);
  // The board's embed token, empty when it has none; `create_embed_token` keeps one it has.
  Outcome<std::string> embed_token(std::string_view board_id) const;
  Outcome<std::string> create_embed_token(std::string_view board_id);
  Outcome<void> delete_embed_token(std::string_view board_id);

  // ---- Votes (state/voting.cpp)

  // The board's vote as kept (state/voting.hpp).
  Outcome<nlohmann::json> voting(std::string_view board_id) const;
  struct VotingChange {
    nlohmann::json record;  // the vote as kept afterwards
    bool changed = false;
  };
  // Runs `change` on a copy of the board's vote: what it changed is kept, and a refusal is returned with
  // the vote left as it was.
  Outcome<VotingChange> change_voting(std::string_view board_id,
                                      const std::function<Outcome<bool>(nlohmann::json&)>& change);
  // The boards whose vote is running, for the timers that end them.
  std::vector<std::string> boards_with_running_votes() const;

  // ---- Events and realtime (state/events.cpp)

  Outcome<EventsPage> events_since(std::string_view board_id, std::int64_t since, std::size_t limit) const;
  // Runs `read` on the board's latest snapshot (null when it has none) under the state's lock: a large
  // snapshot is answered from where it lies instead of being copied for every request.
  Outcome<void> read_snapshot(std::string_view board_id, const std::function<void(const Snapshot*)>& read) const;
  Outcome<AppendResult> append(std::string_view board_id, Event event);
  Outcome<void> set_min_retained_seq(std::string_view board_id, std::int64_t seq);
  // The ordinal of a session: the same for every reconnection of one session id, distinct otherwise.
  Outcome<std::int64_t> ordinal_for(std::string_view session_id);

  // ---- Uploads and documents (state/uploads.cpp)

  Outcome<void> put_upload(Upload upload, std::string bytes);
  std::optional<Upload> upload(std::string_view object_key) const;
  Outcome<std::string> upload_bytes(const Upload& upload) const;
  Outcome<void> put_document(Document document);
  std::optional<Document> document(std::string_view document_id) const;
  // The SVG of a document's page once drawn: kept in the state folder when there is one, else in memory.
  Outcome<void> put_page_svg(const Document& document, std::int64_t page, std::string svg);
  std::optional<std::string> page_svg(const Document& document, std::int64_t page) const;

 private:
  State(std::unique_ptr<Store> store, StateSettings settings) : store_(std::move(store)), settings_(settings) {}
  std::int64_t now_ms() const;
  // Replaces an outdated hash of a password just checked, unless the password changed meanwhile.
  void rehash_password(const User& checked, std::string_view password);
  std::expected<void, std::string> restore();
  Board* find_board(std::string_view board_id);
  const Board* find_board(std::string_view board_id) const;
  std::expected<void, std::string> seed_user(const nlohmann::json& value);
  std::expected<void, std::string> seed_board(const nlohmann::json& value);
  std::expected<void, std::string> seed_project(const nlohmann::json& value);
  std::expected<void, std::string> seed_upload(const nlohmann::json& value);
  std::expected<void, std::string> seed_document(const nlohmann::json& value);
  // The list record of a board as `user_id` sees it (its own favourite mark).
  nlohmann::json board_record(const BoardMeta& meta, std::string_view user_id = {}) const;
  // A seeded event is part of how the board was made, not a change of it: it leaves "updated_at" alone.
  Outcome<AppendResult> append_locked(Board& board, Event event, bool is_change = true);
  // Writes the changed metadata to the store first, then takes it in memory.
  Outcome<void> replace_meta(Board& board, BoardMeta changed);
  Outcome<void> replace_user(const User& changed);
  Project* find_project(std::string_view project_id, std::string_view owner_id);
  // The project whose labels the user may read (`change` false) or change, as `project_labels` says.
  Outcome<Project*> labelled_project(std::string_view project_id, std::string_view user_id, bool change);
  Outcome<void> replace_project(Project& project, Project changed);
  Outcome<void> keep(const std::expected<void, std::string>& written) const;
  void notify_membership(std::string_view board_id, std::string_view user_id);

  struct TokenRecord {
    std::string user_id;
    std::int64_t expires_at_ms = 0;
  };

  mutable std::mutex mutex_;
  std::unique_ptr<Store> store_;
  StateSettings settings_;
  LoginMode login_mode_ = LoginMode::Body;
  std::map<std::string, User, std::less<>> users_;
  std::unordered_map<std::string, TokenRecord> tokens_;  // by the token's hash
  std::map<std::string, Board, std::less<>> boards_;
  std::map<std::string, Project, std::less<>> projects_;
  std::map<std::string, Upload, std::less<>> uploads_;
  // hash → bytes, without a store; shared so that a download copies them outside the lock
  std::unordered_map<std::string, std::shared_ptr<const std::string>> memory_files_;
  std::map<std::string, nlohmann::json, std::less<>> color_preferences_;
  std::map<std::string, Document, std::less<>> documents_;
  // (document id, page) → SVG, without a store
  std::map<std::pair<std::string, std::int64_t>, std::shared_ptr<const std::string>> memory_pages_;
  std::map<std::string, std::int64_t, std::less<>> ordinals_;
  std::int64_t next_ordinal_ = 1;
  std::string signing_key_;
  std::mutex listener_mutex_;
  std::function<void(std::string_view, std::string_view)> membership_listener_;
  std::function<void(std::string_view, std::string_view)> revocation_listener_;
};

}  // namespace kavelo::local_service
