/*
 * Turns outgoing commits and previews into JSON text frames, handles incoming frames, and
 * remembers commits until the service shows it has them. An incoming frame is parsed, dispatched
 * on its "type" and passed on through the channels of the IncomingContext; a commit also moves
 * last_seq forward. UnconfirmedCommits holds its entries in hand-over order in slots_, while
 * index_ is an open-addressing hash table of positions in it. A commit frame or a caught-up event
 * with a known id removes the entry, and an attached journal is told of each entry kept or
 * dropped.
 */
#include "quillmere/client/realtime/messages.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include <nlohmann/json.hpp>
#include <quillmere/core/components/json_decode.hpp>
#include <quillmere/core/interaction/commit_record.hpp>
#include <quillmere/core/json/json_fields.hpp>
#include <quillmere/utils/log.hpp>

#include "quillmere/client/events/commands_from_events.hpp"

namespace quillmere::client {

namespace {

using nlohmann::json;

constexpr std::string_view log_target = "quillmere_client";

void append_json(std::string& out, const json& value) {
  // With the replace handler, invalid UTF-8 in the text becomes the replacement character; the
  // default handler would throw here.
  out += value.dump(-1, ' ', false, json::error_handler_t::replace);
}

void append_json_string(std::string& out, std::string_view text) { append_json(out, json(std::string(text))); }

std::string commit_text(RealtimeOutgoing::Commit commit, std::string_view session_id) {
  std::string text = R"({"client_event_id":)";
  if (commit.client_event_id) {
    append_json_string(text, *commit.client_event_id);
  } else {
    text += "null";
  }
  text += R"(,"event_type":)";
  append_json_string(text, commit.event_type);
  text += R"(,"payload":)";
  // The record wins when both are set: its payload is appended directly as text, and
  // commit.payload is then ignored.
  if (commit.record) {
    core::append_commit_payload_text(text, *commit.record);
  } else {
    append_json(text, commit.payload);
  }
  text += R"(,"session_id":)";
  append_json_string(text, session_id);
  text += R"(,"type":"commit"})";
  return text;
}

std::string preview_text(RealtimeOutgoing::Preview preview, std::string_view session_id, std::string_view display_name) {
  // A display_name already in the payload is left alone. The object check comes first because a
  // string key on an array would throw, and on null would turn it into an object.
  if (preview.payload.is_object() && !display_name.empty() && !preview.payload.contains("display_name")) {
    preview.payload["display_name"] = std::string(display_name);
  }
  std::string text = R"({"payload":)";
  append_json(text, preview.payload);
  text += R"(,"session_id":)";
  append_json_string(text, session_id);
  text += R"(,"type":"preview"})";
  return text;
}

using core::json_fields::member;
using core::json_fields::string_member;

// The preview held by `holder` (a "preview" message or one entry of "cursors"): nothing when its payload is
// null or carries this connection's own client id. The user id is "user_id", or "userId" when "user_id" is
// absent; one that is not text is empty.
std::optional<RemotePreview> preview_of(json& holder, std::string_view own_session_id) {
  json* payload = member(holder, "payload");
  if (payload == nullptr || payload->is_null()) return std::nullopt;
  if (payload->is_object()) {
    const std::string* client_id = string_member(*payload, "client_id");
    // Own previews are recognised by the payload's client_id matching the session id. A payload
    // that is not an object can't be recognised and is passed on.
    if (client_id != nullptr && *client_id == own_session_id) return std::nullopt;
  }
  const json* user_id = member(holder, "user_id");
  if (user_id == nullptr) user_id = member(holder, "userId");
  RemotePreview preview;
  if (user_id != nullptr && user_id->is_string()) preview.user_id = user_id->get<std::string>();
  // Moved only after the checks above, since client_id points into the payload. The holder's
  // payload must not be read afterwards.
  preview.payload = std::move(*payload);
  return preview;
}

FrameVerdict handle_commit(json& message, IncomingContext& context) {
  // An integer within the signed 64-bit range; anything else (absent, a fraction or exponent, text, too
  // large) is 0.
  const std::int64_t seq = core::json_fields::int64_or(message, "seq", 0);
  const std::string* session_id = string_member(message, "session_id");
  // A commit without a session_id counts as someone else's and is applied.
  const bool own = session_id != nullptr && *session_id == context.session_id;
  if (session_id != nullptr && context.unconfirmed != nullptr) {
    // Even an already seen seq proves the service holds the commit.
    if (const std::string* id = string_member(message, "client_event_id")) context.unconfirmed->confirm(*id, *session_id);
  }
  // With last_seq at 41, a commit with seq 41 is skipped and one with 42 goes on. A message
  // without a usable seq reads as 0, so it is skipped whenever last_seq is 0 or more.
  if (seq <= context.last_seq) return FrameVerdict::Continue;
  if (!own) {
    json* payload = member(message, "payload");
    json* ops = payload != nullptr && payload->is_object() ? member(*payload, "ops") : nullptr;
    if (ops != nullptr && ops->is_array() && !ops->empty()) {
      RealtimeEvent event{RealtimeEvent::Ops{std::move(ops->get_ref<json::array_t&>())}};
      if (!context.events_tx.send(std::move(event))) return FrameVerdict::Stop;
    } else {
      // Without a non-empty "ops" array, the whole message is read as a single event.
      auto commands = commands_from_events(std::span<const json>(&message, 1));
      if (!commands.empty() && !context.events_tx.send(RealtimeEvent{RealtimeEvent::Commands{std::move(commands)}})) {
        return FrameVerdict::Stop;
      }
    }
  }
  // Also reached for own commits and for those that yield no commands. A failed send has returned
  // before this, so last_seq does not pass a commit that could not be delivered.
  context.last_seq = seq;
  return FrameVerdict::Continue;
}

void handle_id_ordinal(const json& message, IncomingContext& context) {
  // A negative ordinal, a fraction or text is refused.
  const auto ordinal = core::json_fields::optional_unsigned(message, "ordinal");
  if (!ordinal) return;
  context.events_tx.send(RealtimeEvent{RealtimeEvent::IdOrdinal{*ordinal}});
}

void handle_sessions_update(const json& message, IncomingContext& context) {
  const json* users = member(message, "users");
  ParticipantList participants;
  if (users != nullptr && users->is_array()) {
    const auto& list = users->get_ref<const json::array_t&>();
    participants = participants_from_json(std::span<const json>(list.data(), list.size()));
  }
  // Sent even when "users" is absent or not an array, as an empty list; handle_cursors ignores
  // such a message instead.
  context.participants_tx.send(std::move(participants));
}

void handle_cursors(json& message, IncomingContext& context) {
  json* users = member(message, "users");
  if (users == nullptr || !users->is_array()) return;
  for (json& entry : *users) {
    if (!entry.is_object()) continue;
    if (auto preview = preview_of(entry, context.session_id)) context.presence_tx.send(std::move(*preview));
  }
}

}  // namespace

std::string outgoing_message_text(RealtimeOutgoing item, std::string_view session_id, std::string_view display_name) {
  if (auto* commit = std::get_if<RealtimeOutgoing::Commit>(&item.value)) return commit_text(std::move(*commit), session_id);
  // Whatever is not a Commit must be a Preview: with a further alternative in the variant,
  // std::get would throw.
  return preview_text(std::move(std::get<RealtimeOutgoing::Preview>(item.value)), session_id, display_name);
}

void UnconfirmedCommits::keep(std::string client_event_id, std::shared_ptr<const std::string> text, std::string session_id,
                              bool earlier_run) {
  const std::size_t hash = std::hash<std::string_view>{}(client_event_id);
  // A commit handed over again under the same id replaces nothing: the first copy keeps its place.
  if (find(client_event_id, hash)) return;
  if (journal_ != nullptr) journal_->keep(client_event_id, session_id, *text);
  // Must run before the push: it may move slots and rebuild the index, and it leaves the free
  // cells that the probe below needs to end.
  make_room();
  // The serial goes on counting even after slots_ is cleared, so a caller that remembers
  // next_serial() can pick out the entries kept since.
  slots_.push_back({{std::move(client_event_id), std::move(text), std::move(session_id), earlier_run, next_serial_++}, hash, true});
  ++live_;
  const std::size_t mask = index_.size() - 1;
  for (std::size_t cell = hash & mask;; cell = (cell + 1) & mask) {
    if (index_[cell] == 0) {
      // Cells hold the slot number plus one, because 0 marks a free cell: the first entry, in slot
      // 0, is stored as 1.
      index_[cell] = static_cast<std::uint32_t>(slots_.size());
      return;
    }
  }
}

std::optional<std::size_t> UnconfirmedCommits::find(std::string_view client_event_id, std::size_t hash) const {
  if (index_.empty()) return std::nullopt;
  // The index size is 16 doubled some number of times, so the mask stands in for a modulo: in 16
  // cells, hash 35 starts at cell 3, and a probe past cell 15 wraps to 0.
  const std::size_t mask = index_.size() - 1;
  for (std::size_t cell = hash & mask; index_[cell] != 0; cell = (cell + 1) & mask) {
    const std::size_t slot = index_[cell] - 1;
    const Slot& candidate = slots_[slot];
    // A dead slot is stepped over rather than ending the search, since entries that collided with
    // it may lie in later cells.
    if (candidate.live && candidate.hash == hash && candidate.entry.client_event_id == client_event_id) return slot;
  }
  return std::nullopt;
}

// Only marks the slot dead; its index cell stays until the next rebuild, so that probe chains
// running through it remain whole.
void UnconfirmedCommits::erase(std::size_t slot) {
  Slot& gone = slots_[slot];
  // The journal needs the id, so it is told before the entry is emptied.
  if (journal_ != nullptr) journal_->drop(gone.entry.client_event_id);
  gone.live = false;
  gone.entry = Entry{};  // the message text is released now, not at the next compaction
  --live_;
  while (first_live_ < slots_.size() && !slots_[first_live_].live) ++first_live_;
  if (live_ == 0) {
    // Everything was confirmed: start over, keeping both arrays' storage.
    slots_.clear();
    // An empty index makes find() return at once, and the next keep() builds a new one through
    // make_room().
    index_.clear();
    first_live_ = 0;
  }
}

void UnconfirmedCommits::make_room() {
  // The index is kept at most half full of cells, live or dead.
  if ((slots_.size() + 1) * 2 <= index_.size()) return;
  // Compacts once the dead outnumber the living: with 16 cells and 8 slots, 3 of them live, the 5
  // dead ones go and 16 cells still suffice; with 5 live, all 8 slots stay and the index doubles
  // to 32. Compaction keeps the order but shifts slot numbers, so the index must be rebuilt
  // afterwards.
  if (slots_.size() - live_ > live_) {
    std::erase_if(slots_, [](const Slot& slot) { return !slot.live; });
    first_live_ = 0;
  }
  // The floor of 16 also gives the doubling a start other than zero when the index is empty.
  std::size_t capacity = std::max<std::size_t>(index_.size(), 16);
  while ((slots_.size() + 1) * 2 > capacity) capacity *= 2;
  rebuild_index(capacity);
}

// The capacity must be a power of two and exceed the number of live slots, or the search for a
// free cell would not end.
void UnconfirmedCommits::rebuild_index(std::size_t capacity) {
  index_.assign(capacity, 0);
  const std::size_t mask = capacity - 1;
  for (std::size_t slot = 0; slot < slots_.size(); ++slot) {
    if (!slots_[slot].live) continue;
    std::size_t cell = slots_[slot].hash & mask;
    while (index_[cell] != 0) cell = (cell + 1) & mask;
    index_[cell] = static_cast<std::uint32_t>(slot + 1);
  }
}

void UnconfirmedCommits::confirm(std::string_view client_event_id, std::string_view session_id) {
  const auto found = find(client_event_id, std::hash<std::string_view>{}(client_event_id));
  // The session must match as well: the same id echoed for another session leaves the commit
  // waiting.
  if (found && slots_[*found].entry.session_id == session_id) erase(*found);
}

// Matches on the id alone, unlike confirm(), so an event stored under another session also settles
// the commit.
void UnconfirmedCommits::confirm_events(std::span<const nlohmann::json> events) {
  for (const auto& event : events) {
    if (live_ == 0) return;
    if (!event.is_object()) continue;
    const std::string* id = string_member(event, "client_event_id");
    if (id == nullptr) continue;
    if (const auto found = find(*id, std::hash<std::string_view>{}(*id))) erase(*found);
  }
}

FrameVerdict handle_incoming_text(std::string_view text, IncomingContext& context) {
  // Deeper than the JSON tree's recursive copies and writers can take: dropped before anything is parsed.
  auto parsed = core::json_decode::parse_outside_json(text);
  // Text that can't be parsed, is not an object or has no known type is ignored, and the
  // connection goes on.
  if (!parsed || !parsed->is_object()) return FrameVerdict::Continue;
  json& message = *parsed;
  const std::string* type = string_member(message, "type");
  if (type == nullptr) return FrameVerdict::Continue;
  if (*type == "commit") return handle_commit(message, context);
  if (*type == "resync") {
    utils::logger(log_target).warn("realtime: server requested resync (lagged) — reloading");
    // The send's result does not matter here, as reading stops either way.
    context.events_tx.send(RealtimeEvent{RealtimeEvent::Resync{}});
    return FrameVerdict::Stop;
  }
  if (*type == "id_ordinal") {
    handle_id_ordinal(message, context);
  } else if (*type == "preview") {
    // The message itself is the holder, with the same fields as one entry of "cursors".
    if (auto preview = preview_of(message, context.session_id)) context.presence_tx.send(std::move(*preview));
  } else if (*type == "sessions_update") {
    handle_sessions_update(message, context);
  } else if (*type == "cursors") {
    handle_cursors(message, context);
  }
  return FrameVerdict::Continue;
}

}  // namespace quillmere::client
