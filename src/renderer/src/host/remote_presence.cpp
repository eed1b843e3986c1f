/*
 * Keeps the presence entries of remote participants and decides whether their cursors or locks
 * have to be sent again. A snapshot of everything the cursor output depends on is taken when
 * cursors are settled or sent, and cursors_settled compares the present values with it. Holding
 * cursors back or changing their visibility invalidates that snapshot, so the next check reports a
 * difference.
 */
#include "quillmere/renderer/host/remote_presence.hpp"

#include <array>

#include "quillmere/core/json/json_fields.hpp"

namespace quillmere::renderer {

namespace {

std::array<float, 5> camera_values(const Camera& camera) {
  return {camera.width, camera.height, camera.x, camera.y, camera.zoom};
}

RemoteCursorInputs capture_inputs(bool visible, const Camera& camera, const RemotePresence::Entries& presence) {
  RemoteCursorInputs inputs{true, visible, camera_values(camera), {}};
  inputs.entries.reserve(presence.size());
  for (const auto& [key, entry] : presence) {
    // An entry without a cursor stores 0, 0; has_cursor tells it apart from a real cursor at the
    // origin.
    const auto cursor = presence_cursor(entry);
    inputs.entries.push_back(RemoteCursorInputs::Entry{key, entry.display_name, cursor ? cursor->first : 0.0f,
                                                       cursor ? cursor->second : 0.0f, cursor.has_value()});
  }
  return inputs;
}

}  // namespace

// Gives a position only if the state and its cursor are both objects and both coordinates can be
// read; half a position counts as none.
std::optional<std::pair<float, float>> presence_cursor(const PresenceEntry& entry) {
  if (!entry.state.is_object()) return std::nullopt;
  const auto cursor = entry.state.find("cursor");
  if (cursor == entry.state.end() || !cursor->is_object()) return std::nullopt;
  const auto x = core::json_fields::optional_f32(*cursor, "x");
  const auto y = core::json_fields::optional_f32(*cursor, "y");
  if (!x || !y) return std::nullopt;
  return std::pair{*x, *y};
}

// The pointer leads into entries_, so it must not be kept past a drop_if that removes the entry.
const PresenceEntry* RemotePresence::find(std::string_view key) const {
  const auto found = entries_.find(std::string(key));
  return found != entries_.end() ? &found->second : nullptr;
}

void RemotePresence::store(std::string key, PresenceEntry entry) {
  entries_.insert_or_assign(std::move(key), std::move(entry));
}

bool RemotePresence::drop_if(const std::function<bool(const PresenceEntry&)>& stale) {
  return std::erase_if(entries_, [&](const auto& item) { return stale(item.second); }) > 0;
}

// Hands back the previous overrides, which the caller needs if it is to revert them.
RemotePresence::Overrides RemotePresence::replace_overrides(Overrides overrides) {
  return std::exchange(overrides_, std::move(overrides));
}

void RemotePresence::set_cursors_visible(bool visible) {
  cursors_visible_ = visible;
  // Forgetting the last time and signature as well keeps earlier output from passing for current,
  // even when the visibility is set to the value it had.
  last_cursors_emit_ms_ = 0.0;
  last_cursors_signature_.clear();
  settled_cursor_inputs_.valid = false;
}

bool RemotePresence::cursors_settled(const Camera& camera) const {
  const RemoteCursorInputs& inputs = settled_cursor_inputs_;
  if (!inputs.valid || inputs.visible != cursors_visible_ || inputs.camera != camera_values(camera) ||
      inputs.entries.size() != entries_.size()) {
    return false;
  }
  // Compares by position, since the snapshot was filled by walking entries_ too. The size check
  // above keeps the iterator in range.
  auto at = inputs.entries.begin();
  for (const auto& [key, entry] : entries_) {
    const auto cursor = presence_cursor(entry);
    if (at->key != key || at->display_name != entry.display_name || at->has_cursor != cursor.has_value()) return false;
    if (cursor && (at->x != cursor->first || at->y != cursor->second)) return false;
    ++at;
  }
  return true;
}

void RemotePresence::settle_cursors(const Camera& camera) {
  settled_cursor_inputs_ = capture_inputs(cursors_visible_, camera, entries_);
}

// Invalidating the snapshot makes cursors_settled answer false, so the withheld update is not
// mistaken for one already sent. The flag stays set until cursors_sent clears it; settle_cursors
// alone does not.
void RemotePresence::hold_back_cursors(double interval_ms) {
  settled_cursor_inputs_.valid = false;
  cursors_held_back_ = true;
  held_cursors_interval_ms_ = interval_ms;
}

void RemotePresence::cursors_sent(double now_ms, bool shown, std::string signature, const Camera& camera) {
  last_cursors_emit_ms_ = now_ms;
  cursors_shown_ = shown;
  last_cursors_signature_ = std::move(signature);
  cursors_held_back_ = false;
  settle_cursors(camera);
}

// Stores the new signature as it answers, so asking twice with the same one gives true, then
// false. A caller that gets true has to send the locks, as the change is not reported again.
bool RemotePresence::locks_changed(std::string signature) {
  if (signature == last_locks_signature_) return false;
  last_locks_signature_ = std::move(signature);
  return true;
}

}  // namespace quillmere::renderer
