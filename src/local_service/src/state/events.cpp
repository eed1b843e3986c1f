/*
 * Keeps each board's log of numbered events, along with snapshot reading and the ordinals of
 * sessions. New events, live or seeded, pass through append_locked, which recognises repeats by
 * client event id, gives the next seq and writes to the store before memory. `events` must stay
 * sorted by seq, because both paging and the lookup of repeats search it by halves. Compaction
 * removes old events from the front but leaves the counter and the known client ids in place.
 */
#include "state/events.hpp"

#include <algorithm>

#include <quillmere/core/json/json_fields.hpp>

#include "state/state.hpp"
#include "support/crypto.hpp"
#include "support/text.hpp"

namespace kavelo::local_service {

namespace fields = quillmere::core::json_fields;

// Hashes the text "seq:state" and keeps 32 hex digits; the double quotes are part of the value, as
// in an HTTP entity tag. Object keys are dumped in sorted order, so equal states at the same seq
// give equal tags.
std::string snapshot_etag(std::int64_t seq, const nlohmann::json& state) {
  return "\"" + sha256_hex(std::to_string(seq) + ":" + state.dump()).substr(0, 32) + "\"";
}

// The event's own field wins over the one in the payload, and an empty id counts as none.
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

Outcome<EventsPage> State::events_since(std::string_view board_id, std::int64_t since, std::size_t limit) const {
  std::lock_guard lock(mutex_);
  const Board* board = find_board(board_id);
  if (board == nullptr) return std::unexpected(Refusal::NotFound);
  EventsPage page;
  page.min_retained_seq = board->meta.min_retained_seq;
  // `since` itself is excluded: with events 3, 4 and 5, a `since` of 4 gives only 5. To go on, a
  // caller passes the last seq it received.
  auto first = std::ranges::upper_bound(board->events, since, {}, &Event::seq);
  for (; first != board->events.end() && page.events.size() < limit; ++first) page.events.push_back(event_to_json(*first));
  return page;
}

Outcome<void> State::read_snapshot(std::string_view board_id, const std::function<void(const Snapshot*)>& read) const {
  std::lock_guard lock(mutex_);
  const Board* board = find_board(board_id);
  if (board == nullptr) return std::unexpected(Refusal::NotFound);
  // The callback reads the snapshot in place, without a copy, while `mutex_` is held. It should be
  // quick, and must not keep the pointer, which is null when the board has no snapshot.
  read(board->snapshot ? &*board->snapshot : nullptr);
  return {};
}

Outcome<AppendResult> State::append(std::string_view board_id, Event event) {
  std::lock_guard lock(mutex_);
  Board* board = find_board(board_id);
  if (board == nullptr) return std::unexpected(Refusal::NotFound);
  return append_locked(*board, std::move(event));
}

// The caller holds `mutex_`. With the counter at 7, a new event gets 8; sending it again under the
// same client event id returns 8 marked as a repeat, and nothing is stored.
Outcome<AppendResult> State::append_locked(Board& target, Event event, bool is_change) {
  Board* board = &target;
  const auto client_event_id = client_event_id_of(event);
  if (client_event_id) {
    if (const auto known = board->seq_by_client_event.find(*client_event_id); known != board->seq_by_client_event.end()) {
      const auto old = std::ranges::lower_bound(board->events, known->second, {}, &Event::seq);
      AppendResult result{known->second, true, {}};
      // lower_bound gives the first event at or above the seq, which is a later one if the wanted
      // event was compacted away, hence the check for equality.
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
  // If the store refuses, neither counter nor log has moved, so the next event gets this same seq
  // and no gap appears.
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
  // The event numbered `seq` itself stays: with 3, events 1 and 2 go. `seq_by_client_event` is not
  // pruned, so a late repeat of a dropped event is still recognised.
  std::erase_if(board->events, [seq](const Event& event) { return event.seq < seq; });
  return {};
}

Outcome<std::int64_t> State::ordinal_for(std::string_view session_id) {
  std::lock_guard lock(mutex_);
  if (const auto found = ordinals_.find(session_id); found != ordinals_.end()) return found->second;
  const std::int64_t ordinal = next_ordinal_;
  if (store_) {
    // The ordinal and the next free one are stored in one call, before memory changes. With 4
    // next, a new session gets 4 and the counter becomes 5; after a failure 4 is still free.
    if (auto kept = keep(store_->put_ordinal(session_id, ordinal, ordinal + 1)); !kept) return std::unexpected(kept.error());
  }
  next_ordinal_ = ordinal + 1;
  ordinals_[std::string(session_id)] = ordinal;
  return ordinal;
}
}  // namespace kavelo::local_service
