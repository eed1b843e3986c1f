#pragma once

#include <cstdint>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

// The UI-thread bookkeeping of media elements and the shared playback record, so that the others on the
// board can follow what plays, from where and at which position. The players add and remove elements in
// `shared_playback_set` themselves; these operations read it, remember sources and publish records as
// presence of the active board. Times are wall-clock milliseconds since the Unix epoch.
namespace kavelo::app {

struct UiThreadSlots;

// Progress records of playing elements go out at most this often, for all elements together.
inline constexpr double media_sync_interval_ms = 2000.0;

bool is_media_playing(const UiThreadSlots& slots, std::uint64_t element_id);
// Remembers where the element's media comes from; with both the URL and the key empty it changes nothing.
void remember_media_source(UiThreadSlots& slots, std::uint64_t element_id, std::string_view url,
                           std::string_view object_key, float duration);
// {"entity", "kind", "url", "objectKey" (null when not remembered), "duration", "time", "playing": true} and, for a video that has
// bounds on the active board, "geom". A duration of 0 or below falls back to the remembered one.
nlohmann::json media_playback_state(UiThreadSlots& slots, std::uint64_t element_id, std::string_view kind,
                                    float position, float duration);
// The record of an element from the source payload of its event or state: "url" and "objectKey" from its
// "url" and "object_key" (null when absent or empty), "duration" when a number (else 0), the time and the
// playing flag, and "geom" for a video as above.
nlohmann::json playback_state(UiThreadSlots& slots, std::uint64_t element_id, std::string_view kind,
                              const nlohmann::json& source, float time, bool playing);
// The record announcing a common start: time 0, playing, "scheduledStart": true.
nlohmann::json start_state(UiThreadSlots& slots, std::uint64_t element_id, std::string_view kind,
                           const nlohmann::json& source);
// Adds "geom" to the record of a kind whose playback carries its box (a video) when the active board knows
// the element's bounds.
void add_geometry(UiThreadSlots& slots, std::uint64_t element_id, std::string_view kind, nlohmann::json& record);
// Stamps an object record with "sentAt" and sends {"mediaPlayback": record, "client_id": session id} on the
// active board; nothing without one.
void publish_media_playback(UiThreadSlots& slots, nlohmann::json record, double now_ms);
// Builds and publishes at once: playback started or the position jumped.
void sync_media_playback(UiThreadSlots& slots, std::uint64_t element_id, std::string_view kind, float position,
                         float duration, double now_ms);
// Builds and publishes only while the element plays and at least 2000 ms after the last throttled record;
// true when it sent. An element that does not play leaves the stamp where it was.
bool sync_media_playback_throttled(UiThreadSlots& slots, std::uint64_t element_id, std::string_view kind,
                                   float position, float duration, double now_ms);

}  // namespace kavelo::app
