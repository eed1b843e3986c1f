/*
 * Applies presence messages from other users to the local board. apply_remote_presence walks a
 * batch in order and offers each message to the view rules first: these move the local view or
 * change the follow state in the slots, and may queue a follow message in return. What the rules
 * do not take goes to apply_remote_preview, which fills the message in from the sender's stored
 * entry, stores the result and then chooses between a cursor update and a render request. The
 * entry stored for one message is thus an input to the sender's next one.
 */
#include "kavelo/app/board/board_presence.hpp"

#include <array>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "kavelo/app/board/board_registry.hpp"
#include "quillmere/renderer/host/host.hpp"
#include "quillmere/utils/clock.hpp"
#include "quillmere/core/json/json_fields.hpp"

namespace kavelo::app {

namespace {

using nlohmann::json;
using quillmere::renderer::Host;
namespace json_fields = quillmere::core::json_fields;

bool has(const json& payload, std::string_view key) { return json_fields::member(payload, key) != nullptr; }

// Moves the local view to the view a message names (which it may not have): "x" and "y" default to 0,
// "zoom" to 1.
void move_view_to(Host& host, const json* view) {
  host.set_view(static_cast<float>(json_fields::number_or(view, "x", 0.0)),
                static_cast<float>(json_fields::number_or(view, "y", 0.0)),
                static_cast<float>(json_fields::number_or(view, "zoom", 1.0)));
}

// An empty follow_target equals no sender, so without a follow the view stays where it is.
void follow_view(UiThreadSlots& slots, Host& host, std::string_view sender, const json& view) {
  if (slots.follow_target == sender) move_view_to(host, &view);
}

// A target other than the local user, a null one or a missing one all mean the same here: the
// sender no longer follows us.
void note_follow(UiThreadSlots& slots, std::string_view sender, const json& follow) {
  const json* target = json_fields::member(follow, "target");
  if (target != nullptr && target->is_string() && target->get_ref<const std::string&>() == slots.local_user_id) {
    // A new follower gets the local view at once.
    if (slots.followers.emplace(sender).second) slots.last_broadcast_view.reset();
    return;
  }
  if (const auto found = slots.followers.find(sender); found != slots.followers.end()) slots.followers.erase(found);
}

// Only the board's owner can present; an unknown owner or our own message coming back changes
// nothing.
void note_presentation(UiThreadSlots& slots, std::string_view sender, const json& present) {
  if (slots.board_owner_id.empty() || sender != slots.board_owner_id || sender == slots.local_user_id) return;
  const json* active = json_fields::member(present, "active");
  // Anything but a literal true, a missing "active" included, ends the presentation.
  if (active != nullptr && active->is_boolean() && active->get<bool>()) {
    slots.presenter = std::string(sender);
    slots.follow_target = std::string(sender);
    // Marks the follow as made by the presentation; the end of the presentation undoes a follow
    // only while this is set.
    slots.follow_flag = true;
    slots.presence_outbox.emplace_back(json{{"follow", {{"target", std::string(sender)}}}});
    return;
  }
  slots.presenter.reset();
  // A follow the user chose meanwhile outlives the presentation.
  if (!slots.follow_flag) return;
  slots.follow_target.reset();
  slots.follow_flag = false;
  // A null target is what note_follow reads as the end of a follow.
  slots.presence_outbox.emplace_back(json{{"follow", {{"target", nullptr}}}});
}

void answer_summon(Host& host, const json& summon) {
  const json* target = json_fields::member(summon, "target");
  // A summon addressed to somebody is not for everyone.
  if (target != nullptr && !target->is_null()) return;
  move_view_to(host, &summon);
}

// The application's rules; true when one of them took the message.
bool apply_view_rules(UiThreadSlots& slots, Host& host, std::string_view sender, const json& payload) {
  // The first key found in this order wins: a payload with both "follow" and "summon" is treated
  // as a follow alone.
  if (const json* view = json_fields::member(payload, "followView")) {
    follow_view(slots, host, sender, *view);
  } else if (const json* follow = json_fields::member(payload, "follow")) {
    note_follow(slots, sender, *follow);
  } else if (const json* present = json_fields::member(payload, "present")) {
    note_presentation(slots, sender, *present);
  } else if (const json* summon = json_fields::member(payload, "summon")) {
    answer_summon(host, *summon);
  } else {
    return false;
  }
  // Also true when the rule ignored the message, for example a summon for somebody else, so such a
  // message never becomes a presence entry.
  return true;
}

// Falls back per component: a colour of [0, "x"] gives 0, 0.27, 0.27, and entries past the third
// are ignored.
std::array<float, 3> laser_colour(const json& laser) {
  std::array<float, 3> colour{0.94f, 0.27f, 0.27f};
  const json* given = json_fields::member(laser, "color");
  if (given == nullptr || !given->is_array()) return colour;
  for (std::size_t index = 0; index < colour.size() && index < given->size(); ++index) {
    const json& component = (*given)[index];
    if (component.is_number()) colour[index] = static_cast<float>(component.get<double>());
  }
  return colour;
}

void add_laser_point(Host& host, std::string_view sender, const json& laser) {
  const json* x = json_fields::member(laser, "x");
  const json* y = json_fields::member(laser, "y");
  // Unlike a view, a point has no default position: half a point is dropped rather than drawn on
  // an axis.
  if (x == nullptr || y == nullptr || !x->is_number() || !y->is_number()) return;
  host.add_laser_trail(sender, laser_colour(laser), static_cast<float>(x->get<double>()),
                       static_cast<float>(y->get<double>()));
}

// The result may point into the payload, so it must not be used after the payload is changed or
// moved.
std::string_view mode_of(const json& payload) {
  const json* mode = json_fields::member(payload, "mode");
  return mode != nullptr && mode->is_string() ? std::string_view(mode->get_ref<const std::string&>()) : "cursor";
}

bool is_drag_mode(std::string_view mode) {
  return mode == "move" || mode == "resize" || mode == "rotate" || mode == "handle";
}

// A stored drag keeps its look until the drag ends: copies the stored transforms or handle edit into an update
// that lacks them, and clears both when the sender is back to pointing or selecting.
void merge_with_stored(json& payload, std::string_view mode, const json& stored) {
  if ((mode == "move" || mode == "resize" || mode == "rotate") && !has(payload, "transforms")) {
    if (const json* transforms = json_fields::member(stored, "transforms")) payload["transforms"] = *transforms;
  }
  if (mode == "handle" && !has(payload, "handle_edit")) {
    if (const json* edit = json_fields::member(stored, "handle_edit")) payload["handle_edit"] = *edit;
  }
  // This also removes transforms the message itself brought, not just those of the stored drag.
  if (mode == "cursor" || mode == "select") {
    payload.erase("transforms");
    payload.erase("handle_edit");
  }
}

bool local_user_busy(const Host& host) {
  if (!host.input_state().pressed_buttons.empty()) return true;
  const auto state = host.read_interaction();
  return state->dragging || !state->selection.empty();
}

void send_cursor_and_lock_events(Host& host, double interval_ms) {
  const auto now = static_cast<double>(host.clock->now_unix_ms());
  // Both updates run before the test; joined in one || expression, a cursor change would skip the
  // lock update.
  const bool cursors = host.update_remote_cursors(now, interval_ms);
  const bool locks = host.update_remote_locks(now);
  if (cursors || locks) host.flush_events();
}

}  // namespace

void apply_remote_preview(Host& host, std::string_view user_id, json payload) {
  // Comes before the early return below, so a laser point shows even when the rest of the message
  // is dropped.
  if (const json* laser = json_fields::member(payload, "laser")) add_laser_point(host, user_id, *laser);

  // Copied, because the payload is edited by the merge and moved into the entry while the mode is
  // still needed.
  const std::string mode(mode_of(payload));
  const json* drag_end = json_fields::member(payload, "drag_end");
  const bool keep = has(payload, "transforms") || has(payload, "handle_edit") ||
                    (drag_end != nullptr && drag_end->is_boolean() && drag_end->get<bool>());
  const quillmere::renderer::PresenceEntry* stored = host.remote_presence().find(user_id);
  // With a stored "move", {"mode":"cursor"} is dropped here, while the same message with
  // "drag_end": true goes on and ends the drag.
  const bool known = stored != nullptr;
  // A bare pointer update racing a drag's previews would make the dragged elements jump back and forth.
  if (mode == "cursor" && !keep && known && is_drag_mode(mode_of(stored->state))) return;
  // Setting or erasing a key throws on JSON that is not an object, hence the test.
  if (known && payload.is_object()) merge_with_stored(payload, mode, stored->state);

  // Read after the merge, so a "move" without transforms of its own still counts when the stored
  // entry supplied them.
  const bool has_tx = has(payload, "transforms") || has(payload, "handle_edit");
  const bool lockish = has_tx || has(payload, "overlays");
  const bool cursor_only = !lockish && (mode == "cursor" || mode == "select");

  // The name is settled before store_presence, which takes the payload and may replace the entry
  // that stored points to.
  std::string display_name;
  if (const json* name = json_fields::member(payload, "display_name"); name != nullptr && name->is_string() &&
                                                          !name->get_ref<const std::string&>().empty()) {
    display_name = name->get<std::string>();
  } else if (known) {
    display_name = stored->display_name;
  }
  const auto now = static_cast<double>(host.clock->now_unix_ms());
  host.store_presence(std::string(user_id),
                      quillmere::renderer::PresenceEntry{std::move(display_name), std::move(payload), now});

  if (lockish) {
    host.refresh_remote_previews(has_tx);
    send_cursor_and_lock_events(host, remote_cursor_interval_ms);
    host.request_render_at(presence_render_delay_ms);
  } else if (cursor_only) {
    send_cursor_and_lock_events(host, local_user_busy(host) ? busy_remote_cursor_interval_ms : remote_cursor_interval_ms);
  } else {
    host.request_render_at(presence_render_delay_ms);
  }
}

void apply_remote_presence(UiThreadSlots& slots, Host& host, std::vector<quillmere::client::RemotePreview>&& presence) {
  for (auto& message : presence) {
    if (apply_view_rules(slots, host, message.user_id, message.payload)) continue;
    // The view rules have already had their turn; without a sender there is no key to store an
    // entry under.
    if (message.user_id.empty()) continue;
    apply_remote_preview(host, message.user_id, std::move(message.payload));
  }
  // The rvalue reference leaves the vector with the caller, so it is emptied here of messages
  // whose payloads were moved out.
  presence.clear();
}

}  // namespace kavelo::app
