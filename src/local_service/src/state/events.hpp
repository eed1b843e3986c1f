#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "state/model.hpp"

// A board's events and snapshot, as the state keeps them and the routes hand them out. State's own methods on
// them (`events_since`, `read_snapshot`, `append`, `set_min_retained_seq`, `ordinal_for`) are declared in
// state/state.hpp and defined in state/events.cpp.
namespace kavelo::local_service {

// A snapshot's ETag: the same seq and state always give the same tag.
std::string snapshot_etag(std::int64_t seq, const nlohmann::json& state);

// The event's own client event id, else the one its payload names; nothing when neither says one.
std::optional<std::string> client_event_id_of(const Event& event);

// {"seq", "session_id", "event_type", "payload", "client_event_id"} (null when it has none).
nlohmann::json event_to_json(const Event& event);

}  // namespace kavelo::local_service
