#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/renderer/host/presence.hpp"
#include "quillmere/renderer/runtime/camera.hpp"

namespace quillmere::renderer {

struct HostTestAccess;

// The entry's cursor position in world units, when its state has one with numeric "x" and "y".
std::optional<std::pair<float, float>> presence_cursor(const PresenceEntry& entry);

// What other users are doing on the board: their latest presence by collaborator key (ordered, so that
// cursor payloads come out sorted by key), the transforms their drags gave elements in the latest frame,
// and the pacing of the cursor picture sent to the application. The picture last sent is remembered with
// what it was computed from; while those inputs stay the same the picture is the same and is not rebuilt.
class RemotePresence {
 public:
  using Entries = std::map<std::string, PresenceEntry>;
  using Overrides = std::unordered_map<core::Entity, core::Transform>;

  const Entries& entries() const { return entries_; }
  // The collaborator's latest presence; null when none is stored.
  const PresenceEntry* find(std::string_view key) const;
  const Overrides& overrides() const { return overrides_; }
  bool cursors_visible() const { return cursors_visible_; }

  // The collaborator's latest presence, replacing what it sent before.
  void store(std::string key, PresenceEntry entry);
  // Forgets the entries `stale` answers true for; true when one went.
  bool drop_if(const std::function<bool(const PresenceEntry&)>& stale);
  // This frame's drag transforms in place of the last frame's, which are answered.
  Overrides replace_overrides(Overrides overrides);

  // ---- The cursor picture ----

  // Showing or hiding the cursors forgets the picture last sent, so the next update sends one at once.
  void set_cursors_visible(bool visible);
  // Whether the picture last sent (or found equal to it) was computed from these same inputs.
  bool cursors_settled(const Camera& camera) const;
  // The current inputs give the picture last sent.
  void settle_cursors(const Camera& camera);
  // A changed picture the minimum interval held back: the first update after the interval sends it.
  void hold_back_cursors(double interval_ms);
  void release_held_cursors() { cursors_held_back_ = false; }
  // A picture (of `shown` cursors or none) was sent at `now_ms`.
  void cursors_sent(double now_ms, bool shown, std::string signature, const Camera& camera);
  bool cursors_shown() const { return cursors_shown_; }
  bool cursors_held_back() const { return cursors_held_back_; }
  double cursors_sent_ms() const { return last_cursors_emit_ms_; }
  double held_cursors_interval_ms() const { return held_cursors_interval_ms_; }
  const std::string& cursors_signature() const { return last_cursors_signature_; }

  // True (and remembered) when the boxes of the elements others hold differ from the ones last sent.
  bool locks_changed(std::string signature);

 private:
  friend struct HostTestAccess;

  Entries entries_;
  Overrides overrides_;
  bool cursors_visible_ = true;
  double last_cursors_emit_ms_ = 0.0;
  bool cursors_shown_ = false;
  bool cursors_held_back_ = false;
  double held_cursors_interval_ms_ = 0.0;
  std::string last_cursors_signature_;
  std::string last_locks_signature_;
  RemoteCursorInputs settled_cursor_inputs_;
};

}  // namespace quillmere::renderer
