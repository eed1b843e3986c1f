/*
 * Holds the board operations of State: listing, creating, editing, deleting, exporting and
 * importing boards kept in `boards_`. The operations called from outside take `mutex_` and then
 * lean on helpers that take no lock themselves: find_board, replace_meta, board_record and
 * seed_board. An edit works on a copy of the metadata, which goes to the store, if there is one,
 * before it replaces the copy in memory. Import turns an archive into a seed and hands it to
 * seed_board, which replays the events through append_locked, so seeded and live events are
 * numbered by the same code.
 */
#include "state/boards.hpp"

#include <algorithm>
#include <limits>

#include <quillmere/core/json/json_fields.hpp>

#include "state/events.hpp"
#include "state/state.hpp"
#include "support/text.hpp"

namespace kavelo::local_service {

namespace fields = quillmere::core::json_fields;

// Leaves out the board's id, owner and members, which import_board supplies anew, and the
// snapshot's etag, which seed_board computes again from seq and state.
nlohmann::json board_archive(const Board& board) {
  nlohmann::json events = nlohmann::json::array();
  for (const Event& event : board.events) events.push_back(event_to_json(event));
  nlohmann::json archive = {{"kavelo_board_archive", 1},
                            {"title", board.meta.title},
                            {"grid_type", board.meta.grid_type},
                            {"background_color", board.meta.background_color},
                            {"events", std::move(events)}};
  if (board.snapshot) archive["snapshot"] = {{"seq", board.snapshot->seq}, {"state", board.snapshot->state}};
  return archive;
}

// A deleted board is found by no route.
Board* State::find_board(std::string_view board_id) {
  // The entry of a deleted board stays in `boards_`, so its id remains taken for create_board and
  // import_board. The pointer leads into the map itself: use it only while `mutex_` is held.
  const auto found = boards_.find(board_id);
  return found == boards_.end() || found->second.meta.deleted ? nullptr : &found->second;
}

const Board* State::find_board(std::string_view board_id) const {
  const auto found = boards_.find(board_id);
  return found == boards_.end() || found->second.meta.deleted ? nullptr : &found->second;
}

// Expects `mutex_` to be held. When the store refuses, the function returns before the assignment,
// so memory still shows the old metadata and the two agree. Events and snapshot are not touched.
Outcome<void> State::replace_meta(Board& board, BoardMeta changed) {
  if (store_) {
    if (auto kept = keep(store_->put_board(changed)); !kept) return kept;
  }
  board.meta = std::move(changed);
  return {};
}

// Takes no lock, because import_board calls it with `mutex_` already held. The order matters:
// metadata and snapshot are stored first, then the board enters `boards_`, then its events are
// appended one by one.
std::expected<void, std::string> State::seed_board(const nlohmann::json& value) {
  if (!value.is_object()) return std::unexpected("seed: a board is not an object");
  Board board;
  board.meta = board_meta_from_json(value);
  if (board.meta.id.empty()) return std::unexpected("seed: a board needs \"id\"");
  // A known id, even that of a deleted board, counts as success and changes nothing, so applying a
  // seed again does not overwrite a board that has moved on. import_board therefore checks for a
  // taken id itself.
  if (boards_.contains(board.meta.id)) return {};
  const bool owner_listed = std::ranges::any_of(board.meta.members, [&](const Member& member) {
    return member.user_id == board.meta.owner_id;
  });
  // An owner who is already listed keeps the role given there; otherwise the owner is added, since
  // board_list shows a board only to its members.
  if (!board.meta.owner_id.empty() && !owner_listed) board.meta.members.push_back({board.meta.owner_id, "owner"});
  if (const auto snapshot = value.find("snapshot"); snapshot != value.end() && snapshot->is_object()) {
    Snapshot kept;
    kept.seq = snapshot->value("seq", std::int64_t{0});
    const auto state = snapshot->find("state");
    kept.state = state != snapshot->end() ? *state : nlohmann::json{{"entities", nlohmann::json::array()}};
    kept.etag = snapshot_etag(kept.seq, kept.state);
    // The counter starts no lower than the snapshot, so events appended later are numbered after
    // the state it holds: with a snapshot at 10, the next event gets 11.
    board.meta.seq = std::max(board.meta.seq, kept.seq);
    board.snapshot = std::move(kept);
  }
  if (store_) {
    if (auto kept = store_->put_board(board.meta); !kept) return kept;
    if (board.snapshot) {
      if (auto kept = store_->put_snapshot(board.meta.id, *board.snapshot); !kept) return kept;
    }
  }
  // Copied out because the move on the next line empties `board`, and the id is still needed for
  // the events.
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
      // append_locked numbers an event one above the counter, so the counter is raised to just
      // below the wanted seq. With the counter at 0, an event with seq 5 lifts it to 4 and is
      // stored as 5. The counter never goes down: a following event that asks for 3 gets 6.
      if (seq && *seq != std::numeric_limits<std::int64_t>::min()) target.meta.seq = std::max(target.meta.seq, *seq - 1);
      // Passing false keeps `updated_at` as the seed gave it; replaying old events is not a change
      // made now.
      if (!append_locked(target, std::move(seeded), false)) return std::unexpected("seed: an event of board " + id + " could not be kept");
    }
  }
  return {};
}

std::optional<BoardMeta> State::board(std::string_view board_id) const {
  std::lock_guard lock(mutex_);
  const Board* board = find_board(board_id);
  if (board == nullptr) return std::nullopt;
  return board->meta;
}

// Reads `users_` without locking, so `mutex_` must be held. An unknown owner gives an empty
// username, and a board never changed reports its creation time as `updated_at`.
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
  // Sorting pointers avoids copying the metadata; they stay good because the lock is held until
  // the list is built.
  std::ranges::sort(visible, created_before<BoardMeta>);
  nlohmann::json list = nlohmann::json::array();
  for (const BoardMeta* meta : visible) list.push_back(board_record(*meta, user_id));
  return list;
}

Outcome<nlohmann::json> State::create_board(BoardMeta meta) {
  std::lock_guard lock(mutex_);
  if (!users_.contains(meta.owner_id)) return std::unexpected(Refusal::NotFound);
  if (meta.id.empty() || boards_.contains(meta.id)) return std::unexpected(Refusal::Invalid);
  if (!meta.project_id.empty()) {
    const auto project = projects_.find(meta.project_id);
    // A project that is missing, deleted or owned by someone else gets the same answer, so the
    // caller can't tell these cases apart.
    if (project == projects_.end() || project->second.owner_id != meta.owner_id || project->second.deleted) {
      return std::unexpected(Refusal::NotFound);
    }
  }
  // Whatever members and voting state the caller passed are replaced: a new board starts with its
  // owner alone and no vote.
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

// Also stamps `updated_at`, unlike set_view, delete_board and toggle_board_favorite, which leave
// the time of the last change alone.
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
  // One view is kept per user; a new one replaces that user's earlier view and leaves the others'
  // alone.
  changed.views[std::string(user_id)] = std::move(view);
  return replace_meta(*board, std::move(changed));
}

Outcome<void> State::delete_board(std::string_view board_id) {
  std::lock_guard lock(mutex_);
  Board* board = find_board(board_id);
  if (board == nullptr) return std::unexpected(Refusal::NotFound);
  BoardMeta changed = board->meta;
  // Only the mark is set; events and snapshot stay in memory. A second delete gets NotFound, since
  // find_board no longer returns the board.
  changed.deleted = true;
  return replace_meta(*board, std::move(changed));
}

// Each call flips the mark, so sending the same request twice brings back the first state.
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

Outcome<nlohmann::json> State::export_board(std::string_view board_id) const {
  std::lock_guard lock(mutex_);
  const Board* board = find_board(board_id);
  if (board == nullptr) return std::unexpected(Refusal::NotFound);
  return board_archive(*board);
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
  // Must come before seed_board, which would report success for a taken id without importing
  // anything.
  if (meta.id.empty() || boards_.contains(meta.id)) return std::unexpected(Refusal::Invalid);
  // The archive is read as a seeded board under the new id, owner and project.
  nlohmann::json seeded = archive;
  seeded["id"] = meta.id;
  seeded["owner_id"] = meta.owner_id;
  seeded["project_id"] = meta.project_id;
  seeded["visibility"] = meta.visibility;
  seeded["created_at"] = meta.created_at;
  // A title given by the caller wins; the archive's own title is used only when that one is empty.
  if (meta.title.empty()) meta.title = fields::string_or(archive, "title");
  seeded["title"] = meta.title;
  seeded["members"] = nlohmann::json::array({{{"user_id", meta.owner_id}, {"role", "owner"}}});
  // These would otherwise come in from the archive's text. Without "seq", the counter follows from
  // the snapshot and the events instead of a figure the archive claims.
  for (const char* dropped : {"favorite_of", "link_access", "embed_token", "deleted", "views", "voting", "seq"}) {
    seeded.erase(dropped);
  }
  if (auto kept = seed_board(seeded); !kept) return std::unexpected(Refusal::Invalid);
  // The lookup can't fail here: the id was free and not empty, so a successful seed_board has just
  // inserted it.
  return board_record(boards_.at(meta.id).meta, meta.owner_id);
}
}  // namespace kavelo::local_service
