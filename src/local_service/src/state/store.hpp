#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "state/model.hpp"

namespace kavelo::local_service {

// Everything a restart needs, as read back from a store.
struct StoredState {
  std::vector<User> users;
  std::vector<std::pair<std::string, std::string>> token_hashes;  // (hash of the token, user id)
  std::vector<Board> boards;
  std::vector<Project> projects;
  std::vector<Upload> uploads;
  std::vector<Document> documents;
  std::vector<std::pair<std::string, std::int64_t>> ordinals;  // (session id, ordinal)
  std::int64_t next_ordinal = 1;
  std::string signing_key;
};

// Where changes are kept across restarts. Each call commits before it returns, so a change that was
// answered or broadcast is on disk.
class Store {
 public:
  virtual ~Store() = default;
  virtual std::expected<StoredState, std::string> load() = 0;
  virtual std::expected<void, std::string> put_signing_key(std::string_view key) = 0;
  virtual std::expected<void, std::string> put_user(const User& user) = 0;
  virtual std::expected<void, std::string> put_token(std::string_view token_hash, std::string_view user_id) = 0;
  virtual std::expected<void, std::string> put_board(const BoardMeta& meta) = 0;
  virtual std::expected<void, std::string> put_project(const Project& project) = 0;
  virtual std::expected<void, std::string> put_snapshot(std::string_view board_id, const Snapshot& snapshot) = 0;
  // Appends the event and raises the board's seq in one transaction.
  virtual std::expected<void, std::string> append_event(const BoardMeta& meta, const Event& event) = 0;
  virtual std::expected<void, std::string> drop_events_below(const BoardMeta& meta, std::int64_t seq) = 0;
  virtual std::expected<void, std::string> put_upload(const Upload& upload, std::string_view bytes) = 0;
  virtual std::expected<std::string, std::string> upload_bytes(const Upload& upload) = 0;
  virtual std::expected<void, std::string> put_document(const Document& document) = 0;
  virtual std::expected<void, std::string> put_ordinal(std::string_view session_id, std::int64_t ordinal,
                                                      std::int64_t next_ordinal) = 0;
};

}  // namespace kavelo::local_service
