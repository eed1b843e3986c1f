/*
 * Answers who sits on a board and in which role, and changes the seats, the plain link's access
 * and the embed token. A change copies the board's meta, edits the copy and hands it to
 * `replace_meta` while `mutex_` is held, so a refusal found on the way leaves the board's own meta
 * untouched. Adding or removing a member then tells the membership listener, once that lock is
 * released and if the change was kept.
 */
#include "state/members.hpp"

#include <algorithm>

#include "state/state.hpp"
#include "support/crypto.hpp"

namespace kavelo::local_service {

bool valid_role(std::string_view role) { return role == "viewer" || role == "editor" || role == "owner"; }

bool valid_link_access(std::string_view access) { return access == "none" || access == "viewer" || access == "editor"; }

nlohmann::json member_record(const Member& member, const User* user) {
  nlohmann::json entry = {{"user_id", member.user_id}, {"role", member.role}};
  if (user != nullptr) {
    entry["username"] = user->username;
    entry["display_name"] = user->display_name;
    if (!user->profile_picture_url.empty()) entry["profile_picture_url"] = user->profile_picture_url;
  }
  return entry;
}

// An unknown board and a user without a seat both give nothing, so a caller can't tell the two
// apart.
std::optional<std::string> State::role_of(std::string_view board_id, std::string_view user_id) const {
  std::lock_guard lock(mutex_);
  const Board* board = find_board(board_id);
  if (board == nullptr) return std::nullopt;
  for (const auto& member : board->meta.members) {
    if (member.user_id == user_id) return member.role;
  }
  return std::nullopt;
}

Outcome<void> State::add_member(std::string_view board_id, std::string user_id, std::string role) {
  // The lambda may move `user_id` into the new seat, so the listener is told from this copy.
  const std::string member_id = user_id;
  // The lambda bounds the lock: `mutex_` is free again before `notify_membership` runs, so a
  // listener may call back into State.
  Outcome<void> changed_meta = [&]() -> Outcome<void> {
    std::lock_guard lock(mutex_);
    Board* board = find_board(board_id);
    if (board == nullptr || !users_.contains(user_id)) return std::unexpected(Refusal::NotFound);
    if (!valid_role(role)) return std::unexpected(Refusal::Invalid);
    BoardMeta changed = board->meta;
    const auto existing = std::ranges::find(changed.members, user_id, &Member::user_id);
    // A user who already has a seat gets the new role in place, so a member is not listed twice:
    // adding a "viewer" again as "editor" leaves the list's length as it was.
    if (existing != changed.members.end()) {
      existing->role = std::move(role);
    } else {
      changed.members.push_back({std::move(user_id), std::move(role)});
    }
    return replace_meta(*board, std::move(changed));
  }();
  if (changed_meta) notify_membership(board_id, member_id);
  return changed_meta;
}

Outcome<nlohmann::json> State::members(std::string_view board_id) const {
  std::lock_guard lock(mutex_);
  const Board* board = find_board(board_id);
  if (board == nullptr) return std::unexpected(Refusal::NotFound);
  nlohmann::json list = nlohmann::json::array();
  for (const auto& member : board->meta.members) {
    const auto user = users_.find(member.user_id);
    // A seat whose user is not in `users_` is still listed, with its id and role alone.
    list.push_back(member_record(member, user != users_.end() ? &user->second : nullptr));
  }
  return list;
}

Outcome<void> State::remove_member(std::string_view board_id, std::string_view user_id) {
  Outcome<void> changed_meta = [&]() -> Outcome<void> {
    std::lock_guard lock(mutex_);
    Board* board = find_board(board_id);
    if (board == nullptr) return std::unexpected(Refusal::NotFound);
    // The owner is told by the meta's `owner_id`, not by the seat's role, and keeps the seat.
    if (board->meta.owner_id == user_id) return std::unexpected(Refusal::Invalid);
    BoardMeta changed = board->meta;
    const auto member = std::ranges::find(changed.members, user_id, &Member::user_id);
    if (member == changed.members.end()) return std::unexpected(Refusal::NotFound);
    changed.members.erase(member);
    return replace_meta(*board, std::move(changed));
  }();
  if (changed_meta) notify_membership(board_id, user_id);
  return changed_meta;
}

void State::set_membership_listener(std::function<void(std::string_view, std::string_view)> listener) {
  std::lock_guard lock(listener_mutex_);
  membership_listener_ = std::move(listener);
}

void State::notify_membership(std::string_view board_id, std::string_view user_id) {
  std::function<void(std::string_view, std::string_view)> listener;
  {
    std::lock_guard lock(listener_mutex_);
    // The listener is copied under its own lock and called outside it, so it may replace itself
    // through `set_membership_listener` without deadlock.
    listener = membership_listener_;
  }
  if (listener) listener(board_id, user_id);
}

Outcome<void> State::set_link_access(std::string_view board_id, std::string access) {
  std::lock_guard lock(mutex_);
  Board* board = find_board(board_id);
  if (board == nullptr) return std::unexpected(Refusal::NotFound);
  if (!valid_link_access(access)) return std::unexpected(Refusal::Invalid);
  BoardMeta changed = board->meta;
  changed.link_access = std::move(access);
  return replace_meta(*board, std::move(changed));
}

Outcome<std::string> State::embed_token(std::string_view board_id) const {
  std::lock_guard lock(mutex_);
  const Board* board = find_board(board_id);
  if (board == nullptr) return std::unexpected(Refusal::NotFound);
  return board->meta.embed_token;
}

Outcome<std::string> State::create_embed_token(std::string_view board_id) {
  std::lock_guard lock(mutex_);
  Board* board = find_board(board_id);
  if (board == nullptr) return std::unexpected(Refusal::NotFound);
  // A board that has a token keeps it: asking twice gives the same one, and embed codes already
  // handed out stay valid.
  if (!board->meta.embed_token.empty()) return board->meta.embed_token;
  BoardMeta changed = board->meta;
  changed.embed_token = new_hex_id();
  // Copied out before `changed` is moved into `replace_meta`; the caller gets it only when the
  // change was kept.
  std::string token = changed.embed_token;
  if (auto kept = replace_meta(*board, std::move(changed)); !kept) return std::unexpected(kept.error());
  return token;
}

Outcome<void> State::delete_embed_token(std::string_view board_id) {
  std::lock_guard lock(mutex_);
  Board* board = find_board(board_id);
  if (board == nullptr) return std::unexpected(Refusal::NotFound);
  BoardMeta changed = board->meta;
  // An empty token means no embed code, so deleting where there is none is no error. The next
  // `create_embed_token` draws a new one.
  changed.embed_token.clear();
  return replace_meta(*board, std::move(changed));
}
}  // namespace kavelo::local_service
