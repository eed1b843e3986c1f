#include "state/state.hpp"

#include <algorithm>
#include <limits>
#include <tuple>

#include <quillmere/core/json/json_fields.hpp>
#include <quillmere/utils/clock.hpp>
#include <quillmere/utils/log.hpp>

#include "support/crypto.hpp"
#include "support/text.hpp"

namespace kavelo::local_service {

namespace fields = quillmere::core::json_fields;

namespace {

constexpr std::string_view state_log_target = "kavelo::local_service";

std::string snapshot_etag(std::int64_t seq, const nlohmann::json& state) {
  return "\"" + sha256_hex(std::to_string(seq) + ":" + state.dump()).substr(0, 32) + "\"";
}

std::optional<std::string> client_event_id_of(const Event& event) {
  if (event.client_event_id && !event.client_event_id->empty()) return event.client_event_id;
  return fields::non_empty_string(event.payload, "client_event_id");
}

nlohmann::json event_to_json(const Event& event) {
  nlohmann::json value = {{"seq", event.seq},
                          {"session_id", event.session_id},
                          {"event_type", event.event_type},
                          {"payload", event.payload}};
  value["client_event_id"] = event.client_event_id ? nlohmann::json(*event.client_event_id) : nlohmann::json(nullptr);
  return value;
}

// Creation order, as far as the timestamps tell it; the id decides between equal ones.
template <typename Item>
bool created_before(const Item* left, const Item* right) {
  return std::tie(left->created_at, left->id) < std::tie(right->created_at, right->id);
}

bool valid_role(std::string_view role) { return role == "viewer" || role == "editor" || role == "owner"; }

}  // namespace

std::expected<std::unique_ptr<State>, std::string> State::open(std::unique_ptr<Store> store, StateSettings settings) {
  std::unique_ptr<State> state(new State(std::move(store), settings));
  if (auto restored = state->restore(); !restored) return std::unexpected(restored.error());
  return state;
}

std::expected<void, std::string> State::restore() {
  if (!store_) {
    signing_key_ = hex_encode(random_bytes(32));
    return {};
  }
  auto stored = store_->load();
  if (!stored) return std::unexpected(stored.error());
  for (auto& user : stored->users) users_[user.id] = std::move(user);
  const std::int64_t now = now_ms();
  for (auto& token : stored->tokens) {
    if (!token.expires_at_ms) {
      // Kept before tokens expired: it runs for a lifetime from now on.
      token.expires_at_ms = now + settings_.token_lifetime.count();
      if (auto kept = store_->put_token(token.hash, token.user_id, *token.expires_at_ms); !kept) {
        return std::unexpected(kept.error());
      }
    }
    if (*token.expires_at_ms > now) tokens_[token.hash] = {std::move(token.user_id), *token.expires_at_ms};
  }
  if (auto dropped = store_->drop_expired_tokens(now); !dropped) return std::unexpected(dropped.error());
  for (auto& board : stored->boards) {
    for (const auto& event : board.events) {
      if (auto id = client_event_id_of(event)) board.seq_by_client_event[*id] = event.seq;
    }
    boards_[board.meta.id] = std::move(board);
  }
  for (auto& project : stored->projects) projects_[project.id] = std::move(project);
  for (auto& upload : stored->uploads) uploads_[upload.object_key] = std::move(upload);
  for (auto& document : stored->documents) documents_[document.id] = std::move(document);
  for (auto& [session_id, ordinal] : stored->ordinals) ordinals_[session_id] = ordinal;
  next_ordinal_ = stored->next_ordinal;
  signing_key_ = stored->signing_key;
  if (signing_key_.empty()) {
    signing_key_ = hex_encode(random_bytes(32));
    if (auto kept = store_->put_signing_key(signing_key_); !kept) return std::unexpected(kept.error());
  }
  return {};
}

std::int64_t State::now_ms() const {
  const auto& clock = settings_.clock != nullptr ? *settings_.clock : quillmere::utils::system_clock();
  return static_cast<std::int64_t>(clock.now_unix_ms());
}

Outcome<void> State::keep(const std::expected<void, std::string>& written) const {
  if (written) return {};
  quillmere::utils::logger(state_log_target).error("state write failed: {}", written.error());
  return std::unexpected(Refusal::StoreFailed);
}

Outcome<void> State::replace_meta(Board& board, BoardMeta changed) {
  if (store_) {
    if (auto kept = keep(store_->put_board(changed)); !kept) return kept;
  }
  board.meta = std::move(changed);
  return {};
}

// A deleted board is found by no route.
Board* State::find_board(std::string_view board_id) {
  const auto found = boards_.find(board_id);
  return found == boards_.end() || found->second.meta.deleted ? nullptr : &found->second;
}

const Board* State::find_board(std::string_view board_id) const {
  const auto found = boards_.find(board_id);
  return found == boards_.end() || found->second.meta.deleted ? nullptr : &found->second;
}

std::expected<void, std::string> State::seed(const nlohmann::json& seed) {
  if (!seed.is_object()) return std::unexpected("seed: not an object");
  std::lock_guard lock(mutex_);
  if (const auto users = seed.find("users"); users != seed.end()) {
    if (!users->is_array()) return std::unexpected("seed: \"users\" is not an array");
    for (const auto& user : *users) {
      if (auto seeded = seed_user(user); !seeded) return seeded;
    }
  }
  if (const auto projects = seed.find("projects"); projects != seed.end()) {
    if (!projects->is_array()) return std::unexpected("seed: \"projects\" is not an array");
    for (const auto& project : *projects) {
      if (auto seeded = seed_project(project); !seeded) return seeded;
    }
  }
  if (const auto boards = seed.find("boards"); boards != seed.end()) {
    if (!boards->is_array()) return std::unexpected("seed: \"boards\" is not an array");
    for (const auto& board : *boards) {
      if (auto seeded = seed_board(board); !seeded) return seeded;
    }
  }
  if (const auto uploads = seed.find("uploads"); uploads != seed.end()) {
    if (!uploads->is_array()) return std::unexpected("seed: \"uploads\" is not an array");
    for (const auto& upload : *uploads) {
      if (auto seeded = seed_upload(upload); !seeded) return seeded;
    }
  }
  // After the files: a document's pages are drawn from its stored PDF.
  if (const auto documents = seed.find("documents"); documents != seed.end()) {
    if (!documents->is_array()) return std::unexpected("seed: \"documents\" is not an array");
    for (const auto& document : *documents) {
      if (auto seeded = seed_document(document); !seeded) return seeded;
    }
  }
  return {};
}

// A converted PDF of the demo boards, as an upload of it records it (its outline read beforehand, see
// seed_with_documents). A document stored before keeps its record.
std::expected<void, std::string> State::seed_document(const nlohmann::json& value) {
  if (!value.is_object()) return std::unexpected("seed: a document is not an object");
  Document document;
  document.id = fields::string_or(value, "id");
  document.board_id = fields::string_or(value, "board_id");
  document.source_object_key = fields::string_or(value, "source_object_key");
  document.source_name = fields::string_or(value, "source_name");
  document.page_count = fields::int64_or(value, "page_count", 0);
  document.page_width = fields::number_or(value, "page_width", document.page_width);
  document.page_height = fields::number_or(value, "page_height", document.page_height);
  if (document.id.empty() || document.page_count < 1 || !uploads_.contains(document.source_object_key)) {
    return std::unexpected("seed: a document needs \"id\", a \"page_count\" of at least 1 and its stored file");
  }
  if (documents_.contains(document.id)) return {};
  if (store_) {
    if (auto kept = store_->put_document(document); !kept) return kept;
  }
  documents_[document.id] = std::move(document);
  return {};
}

// A stored file of the demo boards: its bytes are the text under "text", kept under their hash as an
// upload's are. A key stored before (from the state folder) keeps its file.
std::expected<void, std::string> State::seed_upload(const nlohmann::json& value) {
  if (!value.is_object()) return std::unexpected("seed: an upload is not an object");
  Upload upload;
  upload.object_key = fields::string_or(value, "object_key");
  upload.board_id = fields::string_or(value, "board_id");
  const nlohmann::json* text = fields::member(value, "text");
  if (upload.object_key.empty() || text == nullptr || !text->is_string()) {
    return std::unexpected("seed: an upload needs \"object_key\" and \"text\"");
  }
  if (uploads_.contains(upload.object_key)) return {};
  std::string bytes = text->get<std::string>();
  upload.hash = sha256_hex(bytes);
  upload.content_type = fields::string_or(value, "content_type");
  if (upload.content_type.empty()) upload.content_type = "application/octet-stream";
  upload.file_name = fields::string_or(value, "file_name");
  upload.size = bytes.size();
  if (store_) {
    if (auto kept = store_->put_upload_file(upload, bytes); !kept) return kept;
    if (auto kept = store_->put_upload(upload); !kept) return kept;
  } else {
    memory_files_[upload.hash] = std::make_shared<const std::string>(std::move(bytes));
  }
  uploads_[upload.object_key] = std::move(upload);
  return {};
}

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

std::expected<void, std::string> State::seed_project(const nlohmann::json& value) {
  if (!value.is_object()) return std::unexpected("seed: a project is not an object");
  Project project = project_from_json(value);
  if (project.id.empty()) return std::unexpected("seed: a project needs \"id\"");
  if (projects_.contains(project.id)) return {};
  if (store_) {
    if (auto kept = store_->put_project(project); !kept) return kept;
  }
  projects_[project.id] = std::move(project);
  return {};
}

std::expected<void, std::string> State::seed_board(const nlohmann::json& value) {
  if (!value.is_object()) return std::unexpected("seed: a board is not an object");
  Board board;
  board.meta = board_meta_from_json(value);
  if (board.meta.id.empty()) return std::unexpected("seed: a board needs \"id\"");
  if (boards_.contains(board.meta.id)) return {};
  const bool owner_listed = std::ranges::any_of(board.meta.members, [&](const Member& member) {
    return member.user_id == board.meta.owner_id;
  });
  if (!board.meta.owner_id.empty() && !owner_listed) board.meta.members.push_back({board.meta.owner_id, "owner"});
  if (const auto snapshot = value.find("snapshot"); snapshot != value.end() && snapshot->is_object()) {
    Snapshot kept;
    kept.seq = snapshot->value("seq", std::int64_t{0});
    const auto state = snapshot->find("state");
    kept.state = state != snapshot->end() ? *state : nlohmann::json{{"entities", nlohmann::json::array()}};
    kept.etag = snapshot_etag(kept.seq, kept.state);
    board.meta.seq = std::max(board.meta.seq, kept.seq);
    board.snapshot = std::move(kept);
  }
  if (store_) {
    if (auto kept = store_->put_board(board.meta); !kept) return kept;
    if (board.snapshot) {
      if (auto kept = store_->put_snapshot(board.meta.id, *board.snapshot); !kept) return kept;
    }
  }
  const std::string id = board.meta.id;
  boards_[id] = std::move(board);
  if (const auto events = value.find("events"); events != value.end() && events->is_array()) {
    for (const auto& event : *events) {
      if (!event.is_object()) continue;
      Event seeded;
      seeded.session_id = fields::string_or(event, "session_id");
      seeded.event_type = fields::string_or(event, "event_type");
      seeded.client_event_id = fields::non_empty_string(event, "client_event_id");
      const nlohmann::json* payload = fields::member(event, "payload");
      seeded.payload = payload != nullptr ? *payload : nlohmann::json::object();
      Board& target = boards_[id];
      // The lowest seq has no predecessor to subtract to.
      const auto seq = fields::optional_int64(event, "seq");
      if (seq && *seq != std::numeric_limits<std::int64_t>::min()) target.meta.seq = std::max(target.meta.seq, *seq - 1);
      if (!append_locked(target, std::move(seeded), false)) return std::unexpected("seed: an event of board " + id + " could not be kept");
    }
  }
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
  if (check.outdated) rehash_password(*found, password);
  return found;
}

void State::rehash_password(const User& checked, std::string_view password) {
  const std::string hash = make_password_hash(password, settings_.password_rounds);
  std::lock_guard lock(mutex_);
  const auto current = users_.find(checked.id);
  if (current == users_.end() || current->second.password_hash != checked.password_hash) return;
  User changed = current->second;
  changed.password_hash = hash;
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

Outcome<void> State::change_password(std::string_view user_id, std::string_view current, std::string_view replacement,
                                     std::string_view kept_token) {
  const auto checked = user(user_id);
  if (!checked) return std::unexpected(Refusal::NotFound);
  // Both hashes are computed without the lock.
  if (!check_password(current, checked->password_hash, checked->password_salt, settings_.password_rounds).matches) {
    return std::unexpected(Refusal::Invalid);
  }
  const std::string hash = make_password_hash(replacement, settings_.password_rounds);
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
    std::erase_if(tokens_, [&](const auto& entry) { return entry.second.user_id == user_id && entry.first != kept_hash; });
  }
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

Outcome<std::string> State::issue_token(std::string_view user_id) {
  std::lock_guard lock(mutex_);
  if (!users_.contains(user_id)) return std::unexpected(Refusal::NotFound);
  std::string token = new_token();
  // Only the token's hash is kept: a copied state folder does not hand out sessions.
  const std::string hash = sha256_hex(token);
  const std::int64_t now = now_ms();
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

std::optional<BoardMeta> State::board(std::string_view board_id) const {
  std::lock_guard lock(mutex_);
  const Board* board = find_board(board_id);
  if (board == nullptr) return std::nullopt;
  return board->meta;
}

nlohmann::json State::board_record(const BoardMeta& meta, std::string_view user_id) const {
  const auto owner = users_.find(meta.owner_id);
  const bool favorite = std::ranges::find(meta.favorite_of, user_id) != meta.favorite_of.end();
  return {{"id", meta.id},
          {"is_favorite", favorite},
          {"title", meta.title},
          {"created_at", meta.created_at},
          {"updated_at", meta.updated_at.empty() ? meta.created_at : meta.updated_at},
          {"project_id", meta.project_id},
          {"owner_id", meta.owner_id},
          {"owner_username", owner != users_.end() ? owner->second.username : std::string{}},
          {"visibility", meta.visibility}};
}

nlohmann::json State::board_list(std::string_view user_id) const {
  std::lock_guard lock(mutex_);
  std::vector<const BoardMeta*> visible;
  for (const auto& [id, board] : boards_) {
    if (board.meta.deleted) continue;
    if (std::ranges::find(board.meta.members, user_id, &Member::user_id) != board.meta.members.end()) {
      visible.push_back(&board.meta);
    }
  }
  std::ranges::sort(visible, created_before<BoardMeta>);
  nlohmann::json list = nlohmann::json::array();
  for (const BoardMeta* meta : visible) list.push_back(board_record(*meta, user_id));
  return list;
}

nlohmann::json State::project_list(std::string_view user_id) const {
  std::lock_guard lock(mutex_);
  std::vector<const Project*> owned;
  for (const auto& [id, project] : projects_) {
    if (project.owner_id == user_id && !project.deleted) owned.push_back(&project);
  }
  std::ranges::sort(owned, created_before<Project>);
  nlohmann::json list = nlohmann::json::array();
  for (const Project* project : owned) {
    list.push_back({{"id", project->id},
                    {"name", project->name},
                    {"created_at", project->created_at},
                    {"is_favorite", project->favorite}});
  }
  return list;
}

Outcome<nlohmann::json> State::create_board(BoardMeta meta) {
  std::lock_guard lock(mutex_);
  if (!users_.contains(meta.owner_id)) return std::unexpected(Refusal::NotFound);
  if (meta.id.empty() || boards_.contains(meta.id)) return std::unexpected(Refusal::Invalid);
  if (!meta.project_id.empty()) {
    const auto project = projects_.find(meta.project_id);
    if (project == projects_.end() || project->second.owner_id != meta.owner_id || project->second.deleted) {
      return std::unexpected(Refusal::NotFound);
    }
  }
  meta.members = {{meta.owner_id, "owner"}};
  meta.voting = empty_voting_state();
  if (store_) {
    if (auto kept = keep(store_->put_board(meta)); !kept) return std::unexpected(kept.error());
  }
  const std::string id = meta.id;
  Board& board = boards_[id];
  board.meta = std::move(meta);
  return board_record(board.meta);
}

std::optional<std::string> State::role_of(std::string_view board_id, std::string_view user_id) const {
  std::lock_guard lock(mutex_);
  const Board* board = find_board(board_id);
  if (board == nullptr) return std::nullopt;
  for (const auto& member : board->meta.members) {
    if (member.user_id == user_id) return member.role;
  }
  return std::nullopt;
}

Outcome<void> State::set_title(std::string_view board_id, std::string title) {
  std::lock_guard lock(mutex_);
  Board* board = find_board(board_id);
  if (board == nullptr) return std::unexpected(Refusal::NotFound);
  BoardMeta changed = board->meta;
  changed.title = std::move(title);
  changed.updated_at = utc_timestamp(static_cast<std::uint64_t>(now_ms()));
  return replace_meta(*board, std::move(changed));
}

Outcome<void> State::set_view(std::string_view board_id, std::string_view user_id, nlohmann::json view) {
  std::lock_guard lock(mutex_);
  Board* board = find_board(board_id);
  if (board == nullptr) return std::unexpected(Refusal::NotFound);
  BoardMeta changed = board->meta;
  changed.views[std::string(user_id)] = std::move(view);
  return replace_meta(*board, std::move(changed));
}

Outcome<void> State::add_member(std::string_view board_id, std::string user_id, std::string role) {
  const std::string member_id = user_id;
  Outcome<void> changed_meta = [&]() -> Outcome<void> {
    std::lock_guard lock(mutex_);
    Board* board = find_board(board_id);
    if (board == nullptr || !users_.contains(user_id)) return std::unexpected(Refusal::NotFound);
    if (!valid_role(role)) return std::unexpected(Refusal::Invalid);
    BoardMeta changed = board->meta;
    const auto existing = std::ranges::find(changed.members, user_id, &Member::user_id);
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
    nlohmann::json entry = {{"user_id", member.user_id}, {"role", member.role}};
    if (const auto user = users_.find(member.user_id); user != users_.end()) {
      entry["username"] = user->second.username;
      entry["display_name"] = user->second.display_name;
      if (!user->second.profile_picture_url.empty()) entry["profile_picture_url"] = user->second.profile_picture_url;
    }
    list.push_back(std::move(entry));
  }
  return list;
}

nlohmann::json State::color_preferences(std::string_view user_id) const {
  std::lock_guard lock(mutex_);
  const auto found = color_preferences_.find(user_id);
  if (found != color_preferences_.end()) return found->second;
  return {{"custom", nlohmann::json::array()}, {"recent", nlohmann::json::array()}};
}

nlohmann::json State::update_color_preferences(std::string_view user_id, const nlohmann::json& changes) {
  std::lock_guard lock(mutex_);
  auto [entry, added] = color_preferences_.try_emplace(
      std::string(user_id), nlohmann::json{{"custom", nlohmann::json::array()}, {"recent", nlohmann::json::array()}});
  for (const char* key : {"recent", "custom"}) {
    const auto* list = fields::array_member(changes, key);
    if (list == nullptr) continue;
    if (std::ranges::all_of(*list, [](const nlohmann::json& color) { return color.is_string(); })) {
      entry->second[key] = *list;
    }
  }
  return entry->second;
}

Outcome<nlohmann::json> State::voting(std::string_view board_id) const {
  std::lock_guard lock(mutex_);
  const Board* board = find_board(board_id);
  if (board == nullptr) return std::unexpected(Refusal::NotFound);
  return board->meta.voting;
}

Outcome<State::VotingChange> State::change_voting(std::string_view board_id,
                                                  const std::function<Outcome<bool>(nlohmann::json&)>& change) {
  std::lock_guard lock(mutex_);
  Board* board = find_board(board_id);
  if (board == nullptr) return std::unexpected(Refusal::NotFound);
  BoardMeta changed = board->meta;
  const Outcome<bool> outcome = change(changed.voting);
  if (!outcome) return std::unexpected(outcome.error());
  if (*outcome) {
    if (auto kept = replace_meta(*board, std::move(changed)); !kept) return std::unexpected(kept.error());
  }
  return VotingChange{board->meta.voting, *outcome};
}

std::vector<std::string> State::boards_with_running_votes() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> running;
  for (const auto& [id, board] : boards_) {
    if (!board.meta.deleted && fields::string_or(board.meta.voting, "status") == "active") running.push_back(id);
  }
  return running;
}

Outcome<EventsPage> State::events_since(std::string_view board_id, std::int64_t since, std::size_t limit) const {
  std::lock_guard lock(mutex_);
  const Board* board = find_board(board_id);
  if (board == nullptr) return std::unexpected(Refusal::NotFound);
  EventsPage page;
  page.min_retained_seq = board->meta.min_retained_seq;
  auto first = std::ranges::upper_bound(board->events, since, {}, &Event::seq);
  for (; first != board->events.end() && page.events.size() < limit; ++first) page.events.push_back(event_to_json(*first));
  return page;
}

Outcome<void> State::read_snapshot(std::string_view board_id, const std::function<void(const Snapshot*)>& read) const {
  std::lock_guard lock(mutex_);
  const Board* board = find_board(board_id);
  if (board == nullptr) return std::unexpected(Refusal::NotFound);
  read(board->snapshot ? &*board->snapshot : nullptr);
  return {};
}

Outcome<AppendResult> State::append(std::string_view board_id, Event event) {
  std::lock_guard lock(mutex_);
  Board* board = find_board(board_id);
  if (board == nullptr) return std::unexpected(Refusal::NotFound);
  return append_locked(*board, std::move(event));
}

Outcome<AppendResult> State::append_locked(Board& target, Event event, bool is_change) {
  Board* board = &target;
  const auto client_event_id = client_event_id_of(event);
  if (client_event_id) {
    if (const auto known = board->seq_by_client_event.find(*client_event_id); known != board->seq_by_client_event.end()) {
      const auto old = std::ranges::lower_bound(board->events, known->second, {}, &Event::seq);
      AppendResult result{known->second, true, {}};
      if (old != board->events.end() && old->seq == known->second) {
        result.event = *old;
      } else {
        result.event = std::move(event);  // compacted away: the seq still stands
        result.event.seq = known->second;
      }
      return result;
    }
  }
  BoardMeta changed = board->meta;
  changed.seq += 1;
  if (is_change) changed.updated_at = utc_timestamp(static_cast<std::uint64_t>(now_ms()));
  event.seq = changed.seq;
  if (store_) {
    if (auto kept = keep(store_->append_event(changed, event)); !kept) return std::unexpected(kept.error());
  }
  board->meta = std::move(changed);
  if (client_event_id) board->seq_by_client_event[*client_event_id] = event.seq;
  board->events.push_back(event);
  return AppendResult{event.seq, false, std::move(event)};
}

Outcome<void> State::set_min_retained_seq(std::string_view board_id, std::int64_t seq) {
  std::lock_guard lock(mutex_);
  Board* board = find_board(board_id);
  if (board == nullptr) return std::unexpected(Refusal::NotFound);
  BoardMeta changed = board->meta;
  changed.min_retained_seq = seq;
  if (store_) {
    if (auto kept = keep(store_->drop_events_below(changed, seq)); !kept) return kept;
  }
  board->meta = std::move(changed);
  std::erase_if(board->events, [seq](const Event& event) { return event.seq < seq; });
  return {};
}

Outcome<void> State::put_upload(Upload upload, std::string bytes) {
  // The file is written without the lock (it may be many megabytes): it is named by its content, so a
  // concurrent upload of the same bytes writes the same file. Only the record waits for the lock.
  if (store_) {
    if (auto written = keep(store_->put_upload_file(upload, bytes)); !written) return written;
  }
  std::lock_guard lock(mutex_);
  if (store_) {
    if (auto kept = keep(store_->put_upload(upload)); !kept) return kept;
  } else {
    memory_files_[upload.hash] = std::make_shared<const std::string>(std::move(bytes));
  }
  uploads_[upload.object_key] = std::move(upload);
  return {};
}

std::optional<Upload> State::upload(std::string_view object_key) const {
  std::lock_guard lock(mutex_);
  const auto found = uploads_.find(object_key);
  if (found == uploads_.end()) return std::nullopt;
  return found->second;
}

Outcome<std::string> State::upload_bytes(const Upload& upload) const {
  if (!store_) {
    std::shared_ptr<const std::string> bytes;
    {
      std::lock_guard lock(mutex_);
      const auto found = memory_files_.find(upload.hash);
      if (found == memory_files_.end()) return std::unexpected(Refusal::NotFound);
      bytes = found->second;
    }
    return *bytes;
  }
  // Read without the lock: a file never changes once written.
  auto bytes = store_->upload_bytes(upload);
  if (!bytes) return std::unexpected(Refusal::StoreFailed);
  return std::move(*bytes);
}

Outcome<void> State::put_document(Document document) {
  std::lock_guard lock(mutex_);
  if (store_) {
    if (auto kept = keep(store_->put_document(document)); !kept) return kept;
  }
  documents_[document.id] = std::move(document);
  return {};
}

std::optional<Document> State::document(std::string_view document_id) const {
  std::lock_guard lock(mutex_);
  const auto found = documents_.find(document_id);
  if (found == documents_.end()) return std::nullopt;
  return found->second;
}

Outcome<void> State::put_page_svg(const Document& document, std::int64_t page, std::string svg) {
  if (store_) return keep(store_->put_page_svg(document, page, svg));
  std::lock_guard lock(mutex_);
  memory_pages_[{document.id, page}] = std::make_shared<const std::string>(std::move(svg));
  return {};
}

std::optional<std::string> State::page_svg(const Document& document, std::int64_t page) const {
  // Read without the lock: a kept page never changes.
  if (store_) return store_->page_svg(document, page);
  std::shared_ptr<const std::string> kept;
  {
    std::lock_guard lock(mutex_);
    const auto found = memory_pages_.find({document.id, page});
    if (found == memory_pages_.end()) return std::nullopt;
    kept = found->second;
  }
  return *kept;
}

Outcome<std::int64_t> State::ordinal_for(std::string_view session_id) {
  std::lock_guard lock(mutex_);
  if (const auto found = ordinals_.find(session_id); found != ordinals_.end()) return found->second;
  const std::int64_t ordinal = next_ordinal_;
  if (store_) {
    if (auto kept = keep(store_->put_ordinal(session_id, ordinal, ordinal + 1)); !kept) return std::unexpected(kept.error());
  }
  next_ordinal_ = ordinal + 1;
  ordinals_[std::string(session_id)] = ordinal;
  return ordinal;
}

std::string State::signing_key() const {
  std::lock_guard lock(mutex_);
  return signing_key_;
}

Outcome<void> State::remove_member(std::string_view board_id, std::string_view user_id) {
  Outcome<void> changed_meta = [&]() -> Outcome<void> {
    std::lock_guard lock(mutex_);
    Board* board = find_board(board_id);
    if (board == nullptr) return std::unexpected(Refusal::NotFound);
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
    listener = membership_listener_;
  }
  if (listener) listener(board_id, user_id);
}

Outcome<void> State::delete_board(std::string_view board_id) {
  std::lock_guard lock(mutex_);
  Board* board = find_board(board_id);
  if (board == nullptr) return std::unexpected(Refusal::NotFound);
  BoardMeta changed = board->meta;
  changed.deleted = true;
  return replace_meta(*board, std::move(changed));
}

Outcome<void> State::toggle_board_favorite(std::string_view board_id, std::string_view user_id) {
  std::lock_guard lock(mutex_);
  Board* board = find_board(board_id);
  if (board == nullptr) return std::unexpected(Refusal::NotFound);
  BoardMeta changed = board->meta;
  if (const auto marked = std::ranges::find(changed.favorite_of, user_id); marked != changed.favorite_of.end()) {
    changed.favorite_of.erase(marked);
  } else {
    changed.favorite_of.emplace_back(user_id);
  }
  return replace_meta(*board, std::move(changed));
}

Outcome<void> State::set_link_access(std::string_view board_id, std::string access) {
  std::lock_guard lock(mutex_);
  Board* board = find_board(board_id);
  if (board == nullptr) return std::unexpected(Refusal::NotFound);
  if (access != "none" && access != "viewer" && access != "editor") return std::unexpected(Refusal::Invalid);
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
  if (!board->meta.embed_token.empty()) return board->meta.embed_token;
  BoardMeta changed = board->meta;
  changed.embed_token = new_hex_id();
  std::string token = changed.embed_token;
  if (auto kept = replace_meta(*board, std::move(changed)); !kept) return std::unexpected(kept.error());
  return token;
}

Outcome<void> State::delete_embed_token(std::string_view board_id) {
  std::lock_guard lock(mutex_);
  Board* board = find_board(board_id);
  if (board == nullptr) return std::unexpected(Refusal::NotFound);
  BoardMeta changed = board->meta;
  changed.embed_token.clear();
  return replace_meta(*board, std::move(changed));
}

Outcome<nlohmann::json> State::export_board(std::string_view board_id) const {
  std::lock_guard lock(mutex_);
  const Board* board = find_board(board_id);
  if (board == nullptr) return std::unexpected(Refusal::NotFound);
  nlohmann::json events = nlohmann::json::array();
  for (const Event& event : board->events) events.push_back(event_to_json(event));
  nlohmann::json archive = {{"kavelo_board_archive", 1},
                            {"title", board->meta.title},
                            {"grid_type", board->meta.grid_type},
                            {"background_color", board->meta.background_color},
                            {"events", std::move(events)}};
  if (board->snapshot) archive["snapshot"] = {{"seq", board->snapshot->seq}, {"state", board->snapshot->state}};
  return archive;
}

Outcome<nlohmann::json> State::import_board(BoardMeta meta, const nlohmann::json& archive) {
  // Any number form of the version is taken, as before; text or a missing version refuses the archive.
  if (fields::number_or(archive, "kavelo_board_archive", 0) != 1) return std::unexpected(Refusal::Invalid);
  std::lock_guard lock(mutex_);
  if (!users_.contains(meta.owner_id)) return std::unexpected(Refusal::NotFound);
  if (!meta.project_id.empty()) {
    const auto project = projects_.find(meta.project_id);
    if (project == projects_.end() || project->second.owner_id != meta.owner_id || project->second.deleted) {
      return std::unexpected(Refusal::NotFound);
    }
  }
  if (meta.id.empty() || boards_.contains(meta.id)) return std::unexpected(Refusal::Invalid);
  // The archive is read as a seeded board under the new id, owner and project.
  nlohmann::json seeded = archive;
  seeded["id"] = meta.id;
  seeded["owner_id"] = meta.owner_id;
  seeded["project_id"] = meta.project_id;
  seeded["visibility"] = meta.visibility;
  seeded["created_at"] = meta.created_at;
  if (meta.title.empty()) meta.title = fields::string_or(archive, "title");
  seeded["title"] = meta.title;
  seeded["members"] = nlohmann::json::array({{{"user_id", meta.owner_id}, {"role", "owner"}}});
  for (const char* dropped : {"favorite_of", "link_access", "embed_token", "deleted", "views", "voting", "seq"}) {
    seeded.erase(dropped);
  }
  if (auto kept = seed_board(seeded); !kept) return std::unexpected(Refusal::Invalid);
  return board_record(boards_.at(meta.id).meta, meta.owner_id);
}

namespace {

std::string ascii_lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Whether `needle` starts `text` at its start or right after one of `separators`.
bool starts_a_part(std::string_view text, std::string_view needle, std::string_view separators) {
  for (std::size_t at = 0; at < text.size(); ++at) {
    if ((at == 0 || separators.find(text[at - 1]) != std::string_view::npos) && text.substr(at).starts_with(needle)) {
      return true;
    }
  }
  return false;
}

// Characters (code points) of the query that say something: the separators of an address say nothing,
// and every address holds them.
std::size_t telling_characters(std::string_view query) {
  std::size_t count = 0;
  for (const char c : query) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) != 0x80 && c != '@' && c != '.') ++count;
  }
  return count;
}

}  // namespace

// The directory is not for browsing: a query finds a user only from the start of one of their names (or of
// a word in them) or of a part of their address, it must say at least three characters, and an answer
// holds few users.
nlohmann::json State::search_users(std::string_view query, std::size_t limit) const {
  constexpr std::size_t shortest_query = 3;
  constexpr std::size_t most_users = 20;
  nlohmann::json found = nlohmann::json::array();
  if (telling_characters(query) < shortest_query) return found;
  limit = std::min(limit, most_users);
  const std::string needle = ascii_lowered(query);
  std::lock_guard lock(mutex_);
  for (const auto& [id, user] : users_) {
    if (found.size() >= limit) break;
    const bool matches = starts_a_part(ascii_lowered(user.username), needle, " \t") ||
                         starts_a_part(ascii_lowered(user.display_name), needle, " \t") ||
                         starts_a_part(ascii_lowered(user.email), needle, "@.");
    if (!matches) continue;
    found.push_back({{"id", user.id}, {"username", user.username}, {"display_name", user.display_name},
                     {"email", user.email}});
  }
  return found;
}

Project* State::find_project(std::string_view project_id, std::string_view owner_id) {
  const auto found = projects_.find(project_id);
  if (found == projects_.end() || found->second.deleted || found->second.owner_id != owner_id) return nullptr;
  return &found->second;
}

Outcome<void> State::replace_project(Project& project, Project changed) {
  if (store_) {
    if (auto kept = keep(store_->put_project(changed)); !kept) return kept;
  }
  project = std::move(changed);
  return {};
}

Outcome<nlohmann::json> State::create_project(Project project) {
  std::lock_guard lock(mutex_);
  if (!users_.contains(project.owner_id)) return std::unexpected(Refusal::NotFound);
  if (project.id.empty() || projects_.contains(project.id)) return std::unexpected(Refusal::Invalid);
  if (store_) {
    if (auto kept = keep(store_->put_project(project)); !kept) return std::unexpected(kept.error());
  }
  nlohmann::json record = {{"id", project.id}, {"name", project.name}, {"created_at", project.created_at},
                           {"is_favorite", false}};
  const std::string id = project.id;
  projects_[id] = std::move(project);
  return record;
}

Outcome<void> State::rename_project(std::string_view project_id, std::string_view owner_id, std::string name) {
  std::lock_guard lock(mutex_);
  Project* project = find_project(project_id, owner_id);
  if (project == nullptr) return std::unexpected(Refusal::NotFound);
  Project changed = *project;
  changed.name = std::move(name);
  return replace_project(*project, std::move(changed));
}

Outcome<void> State::delete_project(std::string_view project_id, std::string_view owner_id) {
  std::lock_guard lock(mutex_);
  Project* project = find_project(project_id, owner_id);
  if (project == nullptr) return std::unexpected(Refusal::NotFound);
  Project changed = *project;
  changed.deleted = true;
  return replace_project(*project, std::move(changed));
}

Outcome<void> State::toggle_project_favorite(std::string_view project_id, std::string_view owner_id) {
  std::lock_guard lock(mutex_);
  Project* project = find_project(project_id, owner_id);
  if (project == nullptr) return std::unexpected(Refusal::NotFound);
  Project changed = *project;
  changed.favorite = !changed.favorite;
  return replace_project(*project, std::move(changed));
}

Outcome<Project*> State::labelled_project(std::string_view project_id, std::string_view user_id, bool change) {
  const auto found = projects_.find(project_id);
  if (found == projects_.end() || found->second.deleted) return std::unexpected(Refusal::NotFound);
  Project& project = found->second;
  if (project.owner_id == user_id) return &project;
  // Every member of a board of the project works with its statuses and tags: the popups of its task cards
  // list them. Only those who may edit such a board may change them.
  bool member = false;
  for (const auto& [id, board] : boards_) {
    if (board.meta.deleted || board.meta.project_id != project.id) continue;
    const auto seat = std::ranges::find(board.meta.members, user_id, &Member::user_id);
    if (seat == board.meta.members.end()) continue;
    if (seat->role == "editor" || seat->role == "owner") return &project;
    member = true;
  }
  if (!member) return std::unexpected(Refusal::NotFound);
  if (change) return std::unexpected(Refusal::Forbidden);
  return &project;
}

Outcome<nlohmann::json> State::project_labels(std::string_view project_id, std::string_view user_id, bool statuses) {
  std::lock_guard lock(mutex_);
  const auto project = labelled_project(project_id, user_id, false);
  if (!project) return std::unexpected(project.error());
  return statuses ? (*project)->statuses : (*project)->tags;
}

Outcome<nlohmann::json> State::create_project_label(std::string_view project_id, std::string_view user_id,
                                                    bool statuses, nlohmann::json label) {
  std::lock_guard lock(mutex_);
  const auto project = labelled_project(project_id, user_id, true);
  if (!project) return std::unexpected(project.error());
  Project changed = **project;
  (statuses ? changed.statuses : changed.tags).push_back(label);
  if (auto kept = replace_project(**project, std::move(changed)); !kept) return std::unexpected(kept.error());
  return label;
}

Outcome<nlohmann::json> State::update_project_label(std::string_view project_id, std::string_view user_id,
                                                    bool statuses, std::string_view label_id,
                                                    const nlohmann::json& change) {
  std::lock_guard lock(mutex_);
  const auto project = labelled_project(project_id, user_id, true);
  if (!project) return std::unexpected(project.error());
  Project changed = **project;
  nlohmann::json& list = statuses ? changed.statuses : changed.tags;
  for (auto& label : list) {
    if (fields::string_or(label, "id") != label_id) continue;
    for (const char* key : {"label", "color"}) {
      if (change.contains(key)) label[key] = change[key];
    }
    nlohmann::json updated = label;
    if (auto kept = replace_project(**project, std::move(changed)); !kept) return std::unexpected(kept.error());
    return updated;
  }
  return std::unexpected(Refusal::NotFound);
}

Outcome<void> State::delete_project_label(std::string_view project_id, std::string_view user_id, bool statuses,
                                          std::string_view label_id) {
  std::lock_guard lock(mutex_);
  const auto project = labelled_project(project_id, user_id, true);
  if (!project) return std::unexpected(project.error());
  Project changed = **project;
  nlohmann::json& list = statuses ? changed.statuses : changed.tags;
  const auto before = list.size();
  nlohmann::json kept_labels = nlohmann::json::array();
  for (auto& label : list) {
    if (fields::string_or(label, "id") != label_id) kept_labels.push_back(std::move(label));
  }
  if (kept_labels.size() == before) return std::unexpected(Refusal::NotFound);
  list = std::move(kept_labels);
  return replace_project(**project, std::move(changed));
}

}  // namespace kavelo::local_service
