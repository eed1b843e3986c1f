/*
 * Keeps the accounts side of State: users, password checks, session tokens, the user search and
 * colour preferences. A login yields a User, issue_token turns its id into a token, and
 * user_for_token leads from that token back to the user through the hash that keys tokens_. The
 * maps are shared under mutex_, and changes to users and tokens reach the store before the maps,
 * so a failed write leaves memory as it was. Password hashing runs outside that lock, so code that
 * hashes first looks the user up again under the lock and gives up if the password hash has
 * changed meanwhile.
 */
#include "state/users.hpp"

#include <algorithm>

#include <quillmere/core/json/json_fields.hpp>
#include <quillmere/utils/utf8.hpp>

#include "state/state.hpp"
#include "support/crypto.hpp"
#include "support/text.hpp"

namespace kavelo::local_service {

namespace fields = quillmere::core::json_fields;

// Tries the needle at position 0 and after each separator. With separators " \t", "mar" is found
// in "anna maria" at 5, because the character at 4 is a space, while "ari" is not, since an "m"
// comes before it. An empty text never matches.
bool starts_a_part(std::string_view text, std::string_view needle, std::string_view separators) {
  for (std::size_t at = 0; at < text.size(); ++at) {
    if ((at == 0 || separators.find(text[at - 1]) != std::string_view::npos) && text.substr(at).starts_with(needle)) {
      return true;
    }
  }
  return false;
}

std::size_t telling_characters(std::string_view query) {
  std::size_t count = 0;
  for (const char c : query) {
    if (!quillmere::utils::is_utf8_continuation(c) && c != '@' && c != '.') ++count;
  }
  return count;
}

// The needle must already be lowercased, as only the user's fields are lowered here. The address
// is also split at "@" and ".", so the start of a domain label matches too.
bool user_matches_query(const User& user, std::string_view needle) {
  return starts_a_part(ascii_lower(user.username), needle, " \t") ||
         starts_a_part(ascii_lower(user.display_name), needle, " \t") ||
         starts_a_part(ascii_lower(user.email), needle, "@.");
}

nlohmann::json empty_color_preferences() {
  return {{"custom", nlohmann::json::array()}, {"recent", nlohmann::json::array()}};
}

// A user id already present keeps its record, password included, so seeding again at a restart
// does not undo later changes. That test comes before the hashing, which is then skipped.
std::expected<void, std::string> State::seed_user(const nlohmann::json& value) {
  if (!value.is_object()) return std::unexpected("seed: a user is not an object");
  User user;
  user.id = fields::string_or(value, "id");
  user.email = fields::string_or(value, "email");
  if (user.id.empty() || user.email.empty()) return std::unexpected("seed: a user needs \"id\" and \"email\"");
  if (users_.contains(user.id)) return {};
  user.username = fields::string_or(value, "username");
  user.display_name = fields::string_or(value, "display_name");
  user.profile_picture_url = fields::string_or(value, "profile_picture_url");
  user.password_hash = make_password_hash(fields::string_or(value, "password"), settings_.password_rounds);
  if (store_) {
    if (auto kept = store_->put_user(user); !kept) return kept;
  }
  users_[user.id] = std::move(user);
  return {};
}

void State::set_login_mode(LoginMode mode) {
  std::lock_guard lock(mutex_);
  login_mode_ = mode;
}

LoginMode State::login_mode() const {
  std::lock_guard lock(mutex_);
  return login_mode_;
}

// The e-mail is compared exactly, case included. The user is copied out under the lock so that the
// slow password check does not hold up other requests.
std::optional<User> State::login(std::string_view email, std::string_view password) {
  std::optional<User> found;
  {
    std::lock_guard lock(mutex_);
    const auto user = std::ranges::find(users_, email, [](const auto& entry) -> const std::string& {
      return entry.second.email;
    });
    if (user != users_.end()) found = user->second;
  }
  // An unknown e-mail is checked against no hash, which costs as much as a wrong password.
  const auto check = check_password(password, found ? found->password_hash : "", found ? found->password_salt : "",
                                    settings_.password_rounds);
  if (!found || !check.matches) return std::nullopt;
  // The rehash works on the stored record, so the copy returned below still carries the old hash
  // and salt.
  if (check.outdated) rehash_password(*found, password);
  return found;
}

// Runs after a successful check, the one moment when the plain password is at hand to be hashed
// again. Takes the lock itself, so the caller must not hold it.
void State::rehash_password(const User& checked, std::string_view password) {
  const std::string hash = make_password_hash(password, settings_.password_rounds);
  std::lock_guard lock(mutex_);
  const auto current = users_.find(checked.id);
  // A password changed while the new hash was being computed must win; without this comparison the
  // old password would be written back over it.
  if (current == users_.end() || current->second.password_hash != checked.password_hash) return;
  User changed = current->second;
  changed.password_hash = hash;
  // The separate salt belonged to the old hash. Both fields are handed to check_password, so they
  // must change together.
  changed.password_salt.clear();
  // A failed write keeps the old hash, which still verifies; the next login tries again.
  std::ignore = replace_user(changed);
}

// Replaces a user as one step, the store first, so that a failing store changes nothing. The lock is held.
Outcome<void> State::replace_user(const User& changed) {
  if (store_) {
    if (auto kept = keep(store_->put_user(changed)); !kept) return kept;
  }
  users_[changed.id] = changed;
  return {};
}

// Edits a copy and lets replace_user swap it in, so a store failure leaves the user untouched.
// display_name is not derived from the new names and stays as it was.
Outcome<User> State::set_user_names(std::string_view user_id, std::string username, std::string first_name,
                                    std::string last_name) {
  std::lock_guard lock(mutex_);
  const auto found = users_.find(user_id);
  if (found == users_.end()) return std::unexpected(Refusal::NotFound);
  User changed = found->second;
  changed.username = std::move(username);
  changed.first_name = std::move(first_name);
  changed.last_name = std::move(last_name);
  if (auto replaced = replace_user(changed); !replaced) return std::unexpected(replaced.error());
  return changed;
}

Outcome<User> State::set_profile_picture(std::string_view user_id, std::string url) {
  std::lock_guard lock(mutex_);
  const auto found = users_.find(user_id);
  if (found == users_.end()) return std::unexpected(Refusal::NotFound);
  User changed = found->second;
  changed.profile_picture_url = std::move(url);
  if (auto replaced = replace_user(changed); !replaced) return std::unexpected(replaced.error());
  return changed;
}

// Checks and hashes first, then swaps the password and drops the tokens under the lock, and tells
// the listener last, only on success. user() takes mutex_ itself, so it has to be called before
// the lock below.
Outcome<void> State::change_password(std::string_view user_id, std::string_view current, std::string_view replacement,
                                     std::string_view kept_token) {
  const auto checked = user(user_id);
  if (!checked) return std::unexpected(Refusal::NotFound);
  // Both hashes are computed without the lock.
  if (!check_password(current, checked->password_hash, checked->password_salt, settings_.password_rounds).matches) {
    return std::unexpected(Refusal::Invalid);
  }
  const std::string hash = make_password_hash(replacement, settings_.password_rounds);
  // With no token to keep this stays empty, which equals no token's hash, so all of the user's
  // sessions end.
  const std::string kept_hash = kept_token.empty() ? std::string{} : sha256_hex(kept_token);
  {
    std::lock_guard lock(mutex_);
    const auto found = users_.find(user_id);
    if (found == users_.end()) return std::unexpected(Refusal::NotFound);
    // Changed by another request since it was checked: `current` is no longer the password.
    if (found->second.password_hash != checked->password_hash) return std::unexpected(Refusal::Invalid);
    User changed = found->second;
    changed.password_hash = hash;
    changed.password_salt.clear();
    if (store_) {
      if (auto kept = keep(store_->put_password(changed, kept_hash)); !kept) return kept;
    }
    found->second = std::move(changed);
    // Mirrors in memory what put_password did in the store, under the same lock, so no request
    // sees the new password with the old sessions still open.
    std::erase_if(tokens_, [&](const auto& entry) { return entry.second.user_id == user_id && entry.first != kept_hash; });
  }
  // The listener is copied under its own mutex and called with neither lock held, so it may call
  // back into State or be replaced meanwhile without a deadlock.
  std::function<void(std::string_view, std::string_view)> listener;
  {
    std::lock_guard lock(listener_mutex_);
    listener = revocation_listener_;
  }
  if (listener) listener(user_id, kept_hash);
  return {};
}

void State::set_revocation_listener(std::function<void(std::string_view, std::string_view)> listener) {
  std::lock_guard lock(listener_mutex_);
  revocation_listener_ = std::move(listener);
}

// The plain token exists only in the returned value; the caller has to hand it on, as it cannot be
// read back from the hash.
Outcome<std::string> State::issue_token(std::string_view user_id) {
  std::lock_guard lock(mutex_);
  if (!users_.contains(user_id)) return std::unexpected(Refusal::NotFound);
  std::string token = new_token();
  // Only the token's hash is kept: a copied state folder does not hand out sessions.
  const std::string hash = sha256_hex(token);
  const std::int64_t now = now_ms();
  // The lifetime's count is added to milliseconds unconverted. Issued at 1000 with a lifetime of
  // 5000, a token expires at 6000 and is already refused at exactly 6000.
  const std::int64_t expires_at = now + settings_.token_lifetime.count();
  if (store_) {
    if (auto kept = keep(store_->put_token(hash, user_id, expires_at)); !kept) return std::unexpected(kept.error());
    // Expired tokens go as new ones come, so that neither the table nor the map grows with logins.
    std::ignore = keep(store_->drop_expired_tokens(now));
  }
  std::erase_if(tokens_, [now](const auto& entry) { return entry.second.expires_at_ms <= now; });
  tokens_[hash] = {std::string(user_id), expires_at};
  return token;
}

// Checks the expiry itself, as expired tokens are removed only when a new one is issued. A token
// whose user is not found counts as unknown.
std::optional<User> State::user_for_token(std::string_view token) const {
  if (token.empty()) return std::nullopt;
  const std::string hash = sha256_hex(token);
  const std::int64_t now = now_ms();
  std::lock_guard lock(mutex_);
  const auto found = tokens_.find(hash);
  if (found == tokens_.end() || found->second.expires_at_ms <= now) return std::nullopt;
  const auto user = users_.find(found->second.user_id);
  if (user == users_.end()) return std::nullopt;
  return user->second;
}

std::optional<User> State::user(std::string_view user_id) const {
  std::lock_guard lock(mutex_);
  const auto found = users_.find(user_id);
  if (found == users_.end()) return std::nullopt;
  return found->second;
}

// The directory is not for browsing: a query finds a user only from the start of one of their names (or of
// a word in them) or of a part of their address, it must say at least three characters, and an answer
// holds few users.
nlohmann::json State::search_users(std::string_view query, std::size_t limit) const {
  constexpr std::size_t shortest_query = 3;
  constexpr std::size_t most_users = 20;
  nlohmann::json found = nlohmann::json::array();
  if (telling_characters(query) < shortest_query) return found;
  // Caps what the caller asks for: 50 becomes 20, while 0 stays 0 and gives an empty array. Which
  // matches make the cut follows the order of users_.
  limit = std::min(limit, most_users);
  const std::string needle = ascii_lower(query);
  std::lock_guard lock(mutex_);
  for (const auto& [id, user] : users_) {
    if (found.size() >= limit) break;
    if (!user_matches_query(user, needle)) continue;
    found.push_back({{"id", user.id}, {"username", user.username}, {"display_name", user.display_name},
                     {"email", user.email}});
  }
  return found;
}

// Reading creates no entry: a user without one gets the two empty lists.
nlohmann::json State::color_preferences(std::string_view user_id) const {
  std::lock_guard lock(mutex_);
  const auto found = color_preferences_.find(user_id);
  if (found != color_preferences_.end()) return found->second;
  return empty_color_preferences();
}

// Replaces whole lists rather than merging, and returns both as they now stand. The change is made
// in memory only, with no store call.
nlohmann::json State::update_color_preferences(std::string_view user_id, const nlohmann::json& changes) {
  std::lock_guard lock(mutex_);
  auto [entry, added] = color_preferences_.try_emplace(std::string(user_id), empty_color_preferences());
  for (const char* key : {"recent", "custom"}) {
    const auto* list = fields::array_member(changes, key);
    if (list == nullptr) continue;
    // One entry that is not a string leaves that key's old list in place, while the other key is
    // still applied. An empty array passes the test and clears the list.
    if (std::ranges::all_of(*list, [](const nlohmann::json& color) { return color.is_string(); })) {
      entry->second[key] = *list;
    }
  }
  return entry->second;
}
}  // namespace kavelo::local_service
