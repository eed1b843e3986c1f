/*
 * Builds JSON records describing the playback of a media element and sends them as board presence.
 * A record takes its source either from what remember_media_source stored in the slots or from
 * JSON the caller supplies. Both paths add the element's box where its kind asks for it, and
 * publish_media_playback stamps the time and wraps the record with the session id.
 */
#include "kavelo/app/board/media_playback.hpp"

#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "kavelo/app/board/board_registry.hpp"
#include "kavelo/app/board/element_rules.hpp"

namespace kavelo::app {

namespace {

using nlohmann::json;

std::string active_session_id(const UiThreadSlots& slots) {
  const Shared<BoardSnapshot> snapshot = current_board(slots);
  // Without a board or a session the id is an empty string, and the message is still handed on.
  return snapshot && snapshot->session_id ? *snapshot->session_id : std::string();
}

}  // namespace

bool is_media_playing(const UiThreadSlots& slots, std::uint64_t element_id) {
  return slots.shared_playback_set.contains(element_id);
}

void remember_media_source(UiThreadSlots& slots, std::uint64_t element_id, std::string_view url,
                           std::string_view object_key, float duration) {
  // A call with neither address keeps what was remembered before; otherwise the whole entry is
  // replaced, its duration included.
  if (url.empty() && object_key.empty()) return;
  slots.media_sources.insert_or_assign(element_id, MediaSource{std::string(url), std::string(object_key), duration});
}

// Describes an element as playing, whatever the playback set says. An element with no remembered
// source gets null for url and objectKey.
json media_playback_state(UiThreadSlots& slots, std::uint64_t element_id, std::string_view kind, float position,
                          float duration) {
  MediaSource source;
  if (const auto found = slots.media_sources.find(element_id); found != slots.media_sources.end()) source = found->second;
  json record = json::object();
  record["entity"] = element_id;
  record["kind"] = std::string(kind);
  record["url"] = source.url.empty() ? json(nullptr) : json(source.url);
  record["objectKey"] = source.object_key.empty() ? json(nullptr) : json(source.object_key);
  // A positive duration from the caller wins; zero or less falls back to the remembered one.
  record["duration"] = duration > 0.0f ? duration : source.duration;
  record["time"] = position;
  record["playing"] = true;
  add_geometry(slots, element_id, kind, record);
  return record;
}

json playback_state(UiThreadSlots& slots, std::uint64_t element_id, std::string_view kind, const json& source,
                    float time, bool playing) {
  // Missing, empty and non-string values all become null, so the record has the same keys whatever
  // the source holds. The source spells its key object_key, while the record spells it objectKey.
  const auto text = [&source](std::string_view key) {
    if (!source.is_object()) return json(nullptr);
    const auto found = source.find(key);
    if (found == source.end() || !found->is_string() || found->get_ref<const std::string&>().empty()) return json(nullptr);
    return *found;
  };
  json record = json::object();
  record["entity"] = element_id;
  record["kind"] = std::string(kind);
  record["url"] = text("url");
  record["objectKey"] = text("object_key");
  const auto duration = source.is_object() ? source.find("duration") : source.end();
  record["duration"] = source.is_object() && duration != source.end() && duration->is_number() ? *duration : json(0);
  record["time"] = time;
  record["playing"] = playing;
  add_geometry(slots, element_id, kind, record);
  return record;
}

// A playback record at time 0 with an extra scheduledStart mark; it is returned, not sent.
json start_state(UiThreadSlots& slots, std::uint64_t element_id, std::string_view kind, const json& source) {
  json record = playback_state(slots, element_id, kind, source, 0.0F, true);
  record["scheduledStart"] = true;
  return record;
}

// Leaves the record without "geom" when the kind has no rules, does not carry a box, or the
// element has no bounds on the active board.
void add_geometry(UiThreadSlots& slots, std::uint64_t element_id, std::string_view kind, json& record) {
  const ElementKindRules* rules = slots.element_rules ? slots.element_rules->find(kind) : nullptr;
  if (rules && rules->playback_carries_box) {
    if (const auto box = entity_bounds_on_active_board(slots, element_id)) {
      record["geom"] = json{{"centerX", box->center_x}, {"centerY", box->center_y}, {"width", box->width},
                            {"height", box->height}, {"baseWidth", box->width}, {"baseHeight", box->height},
                            {"rotation", 0}};
    }
  }
}

void publish_media_playback(UiThreadSlots& slots, json record, double now_ms) {
  // The cast drops the fraction of a millisecond and needs a time that is not negative.
  if (record.is_object()) record["sentAt"] = static_cast<std::uint64_t>(now_ms);
  json payload = json::object();
  payload["mediaPlayback"] = std::move(record);
  payload["client_id"] = active_session_id(slots);
  send_board_presence(slots, payload);
}

void sync_media_playback(UiThreadSlots& slots, std::uint64_t element_id, std::string_view kind, float position,
                         float duration, double now_ms) {
  publish_media_playback(slots, media_playback_state(slots, element_id, kind, position, duration), now_ms);
}

// Returns true only when a record was handed on. The time of the last sync is one value for all
// elements, so syncing one holds back the others for the interval; direct calls to
// sync_media_playback do not count towards it.
bool sync_media_playback_throttled(UiThreadSlots& slots, std::uint64_t element_id, std::string_view kind,
                                   float position, float duration, double now_ms) {
  if (!is_media_playing(slots, element_id)) return false;
  if (now_ms - slots.last_media_sync_ms < media_sync_interval_ms) return false;
  slots.last_media_sync_ms = now_ms;
  sync_media_playback(slots, element_id, kind, position, duration, now_ms);
  return true;
}

}  // namespace kavelo::app
