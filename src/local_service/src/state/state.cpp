/*
 * Builds the service's state from a store, fills it from a seed, and turns failed writes into
 * refusals. open creates the object and runs restore, which moves all the store loaded into the
 * in-memory maps and settles token expiries and the signing key on the way. restore takes no lock,
 * as nobody else holds the object yet; seed and signing_key run later and do.
 */
#include "state/state.hpp"

#include <quillmere/utils/clock.hpp>
#include <quillmere/utils/log.hpp>

#include "state/events.hpp"
#include "support/crypto.hpp"

// What every resource shares: opening and restoring the state, seeding it, the clock and the store's
// writes. Each resource's methods are in a file of its own beside this one (state/state.hpp names them).
namespace kavelo::local_service {

namespace {

constexpr std::string_view state_log_target = "kavelo::local_service";

}  // namespace

std::expected<std::unique_ptr<State>, std::string> State::open(std::unique_ptr<Store> store, StateSettings settings) {
  // The constructor is private, so make_unique cannot reach it. If restore fails, the half-filled
  // state is destroyed with this pointer.
  std::unique_ptr<State> state(new State(std::move(store), settings));
  if (auto restored = state->restore(); !restored) return std::unexpected(restored.error());
  return state;
}

std::expected<void, std::string> State::restore() {
  if (!store_) {
    // 32 random bytes become 64 hex digits. With no store to keep it, the key is new in each run.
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
      // Written back at once, so that the next start finds this expiry instead of granting another
      // full lifetime.
      if (auto kept = store_->put_token(token.hash, token.user_id, *token.expires_at_ms); !kept) {
        return std::unexpected(kept.error());
      }
    }
    // A token whose expiry equals `now` is left out, which matches the rows drop_expired_tokens
    // deletes just below.
    if (*token.expires_at_ms > now) tokens_[token.hash] = {std::move(token.user_id), *token.expires_at_ms};
  }
  if (auto dropped = store_->drop_expired_tokens(now); !dropped) return std::unexpected(dropped.error());
  for (auto& board : stored->boards) {
    // The index from client event id to seq is not stored but rebuilt from the loaded events. This
    // has to happen before the board is moved into the map.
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
  // The first start with a store has no key yet. If the new one cannot be kept, opening fails,
  // since URLs signed with it would stop working after a restart.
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

// A Refusal carries no text, so the store's message goes to the log here. Callers check the
// outcome before they change anything in memory.
Outcome<void> State::keep(const std::expected<void, std::string>& written) const {
  if (written) return {};
  quillmere::utils::logger(state_log_target).error("state write failed: {}", written.error());
  return std::unexpected(Refusal::StoreFailed);
}

// A section that is absent is skipped, and one that is not an array fails. Seeding stops at the
// first bad entry, and nothing here takes back the entries handled before it.
std::expected<void, std::string> State::seed(const nlohmann::json& seed) {
  if (!seed.is_object()) return std::unexpected("seed: not an object");
  // Held for the whole seed, and std::mutex is not recursive, so the seed_ helpers must not lock
  // it again.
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

// Returns a copy, so the caller keeps no reference to a member guarded by the lock.
std::string State::signing_key() const {
  std::lock_guard lock(mutex_);
  return signing_key_;
}
}  // namespace kavelo::local_service
