#pragma once

// Tests set up states of the host's parts that no sequence of host operations reaches quickly (a history of
// hand-written steps, a stamp clock at a given value, a drag override without a collaborator, an emptied event
// queue): this reaches the parts' storage directly. Only tests and benchmarks include it; the application
// changes the parts through the host.

#include <deque>
#include <string>
#include <vector>

#include "quillmere/core/commands/element_ids.hpp"
#include "quillmere/core/crdt/stamp.hpp"
#include "quillmere/renderer/host/host.hpp"

namespace quillmere::renderer {

struct HostTestAccess {
  static std::deque<HistoryStep>& undo_list(Host& host) { return host.history_.undo_; }
  static std::deque<HistoryStep>& redo_list(Host& host) { return host.history_.redo_; }
  static bool& replaying_history(Host& host) { return host.history_.replaying_; }
  static RemotePresence::Entries& presence(Host& host) { return host.presence_.entries_; }
  static RemotePresence::Overrides& remote_overrides(Host& host) { return host.presence_.overrides_; }
  static std::string& cursors_signature(Host& host) { return host.presence_.last_cursors_signature_; }
  static bool& cursors_shown(Host& host) { return host.presence_.cursors_shown_; }
  static ViewState& view(Host& host) { return host.view_; }
  static core::ElementIdRange& id_range(Host& host) { return host.identity_.id_range_; }
  static core::StampClock& stamps(Host& host) { return host.identity_.stamps_; }
  static std::vector<core::UiEvent>& event_queue(Host& host) { return host.event_queue; }
  static bool& redraw_needed(Host& host) { return host.redraw_needed; }
};

}  // namespace quillmere::renderer
