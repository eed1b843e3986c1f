#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "state/model.hpp"

namespace kavelo::local_service {

struct StoredToken {
  std::string hash;  // of the token: the token itself is never kept
  std::string user_id;
  std::optional<std::int64_t> expires_at_ms;  // none for a token kept before tokens expired
};

// Everything a restart needs, as read back from a store.
struct StoredState {
  std::vector<User> users;
  std::vector<StoredToken> tokens;
  std::vector<Board> boards;
  std::vector<Project> projects;
  std::vector<Upload> uploads;
  std::vector<Document> documents;
  std::vector<std::pair<std::string, std::int64_t>> ordinals;  // (session id, ordinal)
  std::int64_t next_ordinal = 1;
  std::string signing_key;
};

// Where changes are kept across restarts. Each call commits before it returns, so a change that was
// answered or broadcast is on disk. The state calls it under its lock, except for the upload files, which
// are named by their content and never change once written: those calls may run on any thread at once.
class Store {
 public:
  virtual ~Store() = default;
  virtual std::expected<StoredState, std::string> load() = 0;
  virtual std::expected<void, std::string> put_signing_key(std::string_view key) = 0;
  virtual std::expected<void, std::string> put_user(const User& user) = 0;
  virtual std::expected<void, std::string> put_token(std::string_view token_hash, std::string_view user_id,
                                                    std::int64_t expires_at_ms) = 0;
  // The user with a new password, and every token of theirs but `kept_token_hash` gone, in one transaction.
  virtual std::expected<void, std::string> put_password(const User& user, std::string_view kept_token_hash) = 0;
  virtual std::expected<void, std::string> drop_expired_tokens(std::int64_t now_ms) = 0;
  virtual std::expected<void, std::string> put_board(const BoardMeta& meta) = 0;
  virtual std::expected<void, std::string> put_project(const Project& project) = 0;
  virtual std::expected<void, std::string> put_snapshot(std::string_view board_id, const Snapshot& snapshot) = 0;
  // Appends the event and raises the board's seq in one transaction.
  virtual std::expected<void, std::string> append_event(const BoardMeta& meta, const Event& event) = 0;
  virtual std::expected<void, std::string> drop_events_below(const BoardMeta& meta, std::int64_t seq) = 0;
  // The file of an upload, before its record: refused, writing nothing, when the record could not be stored.
  virtual std::expected<void, std::string> put_upload_file(const Upload& upload, std::string_view bytes) = 0;
  virtual std::expected<void, std::string> put_upload(const Upload& upload) = 0;
  virtual std::expected<std::string, std::string> upload_bytes(const Upload& upload) = 0;
  virtual std::expected<void, std::string> put_document(const Document& document) = 0;
  // A page of a document drawn as SVG, kept beside the uploads; like them it never changes once written,
  // and these calls may run on any thread at once.
  virtual std::expected<void, std::string> put_page_svg(const Document& document, std::int64_t page,
                                                       std::string_view svg) = 0;
  // Nothing when the page was never kept.
  virtual std::optional<std::string> page_svg(const Document& document, std::int64_t page) = 0;
  virtual std::expected<void, std::string> put_ordinal(std::string_view session_id, std::int64_t ordinal,
                                                      std::int64_t next_ordinal) = 0;
};

}  // namespace kavelo::local_service
