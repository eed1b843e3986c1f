/*
 * Sorts the events a host emits into two destinations. Commits and previews go straight out
 * through the sink's channel, while the other kinds handled here are stored in the UI thread's
 * slots for later reading. install_host_event_sink connects both of the host's callbacks to this
 * code: one takes named events with JSON payloads, the other takes finished commit records.
 */
#include "kavelo/app/board/host_events.hpp"

#include <array>
#include <cassert>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "kavelo/app/board/board_registry.hpp"
#include "kavelo/app/board/element_rules.hpp"
#include "quillmere/renderer/host/host.hpp"

namespace kavelo::app {

namespace {

using quillmere::client::RealtimeOutgoing;

bool one_of(std::string_view name, std::span<const std::string_view> names) {
  for (const std::string_view candidate : names) {
    if (name == candidate) return true;
  }
  return false;
}

constexpr std::array<std::string_view, 2> commit_events = {"world_commit", "board_commit"};
constexpr std::array<std::string_view, 3> media_event_names = {"audio_play", "audio_seek", "video_play"};
constexpr std::array<std::string_view, 2> reaction_event_names = {"reaction_click", "reaction_badge_click"};

// Marks the decoder as running for its scope; a nested run would hand out a list that is being appended to.
class DecoderGuard {
 public:
  // The flag lives in the slots rather than here, so a nested run on the same slots trips the
  // assertion in builds that keep assertions.
  explicit DecoderGuard(bool& flag) : flag_(flag) {
    assert(!flag_ && "the host event decoder runs inside itself");
    flag_ = true;
  }
  ~DecoderGuard() { flag_ = false; }
  DecoderGuard(const DecoderGuard&) = delete;
  DecoderGuard& operator=(const DecoderGuard&) = delete;

 private:
  bool& flag_;
};

// The id is copied out before the payload is moved, and it also stays inside the payload. A
// payload without a string id is still sent, with no id beside it.
void send_commit(HostEventSink& sink, std::string name, nlohmann::json payload) {
  std::optional<std::string> client_event_id;
  if (const auto found = payload.find("client_event_id"); found != payload.end() && found->is_string()) {
    client_event_id = found->get<std::string>();
  }
  // A connection that has ended for good takes nothing: the commit is lost with it.
  (void)sink.outgoing_tx.send(
      RealtimeOutgoing{RealtimeOutgoing::Commit{std::move(name), std::move(client_event_id), std::move(payload)}});
}

// The id is copied because the record is const and shared. The JSON payload stays null here, as
// the record itself travels in the last field; a null record sends nothing.
void send_commit_record(HostEventSink& sink, std::shared_ptr<const quillmere::core::CommitRecord> commit) {
  if (!commit) return;
  std::optional<std::string> client_event_id = commit->client_event_id;
  // The record is shared with the host's undo history; the connection writes the payload from it.
  (void)sink.outgoing_tx.send(RealtimeOutgoing{
      RealtimeOutgoing::Commit{"world_commit", std::move(client_event_id), nlohmann::json(), std::move(commit)}});
}

void send_preview(HostEventSink& sink, nlohmann::json payload) {
  // Overwrites any client_id the payload already had. A payload that is not an object goes out
  // unchanged.
  if (payload.is_object()) payload["client_id"] = sink.session_id;
  (void)sink.outgoing_tx.send(RealtimeOutgoing{RealtimeOutgoing::Preview{std::move(payload)}});
}

// A missing payload, a wrong shape or a non-string entry is skipped without an error, so the
// result may be empty.
std::vector<std::string> loading_font_names(const std::optional<nlohmann::json>& payload) {
  std::vector<std::string> names;
  if (!payload || !payload->is_object()) return names;
  const auto found = payload->find("loadingFonts");
  if (found == payload->end() || !found->is_array()) return names;
  for (const auto& element : *found) {
    if (element.is_string()) names.push_back(element.get<std::string>());
  }
  return names;
}

}  // namespace

void decode_host_event(UiThreadSlots& slots, HostEventSink& sink, quillmere::core::UiEvent event) {
  const DecoderGuard guard(slots.host_event_guard);
  // This view points into event.name, so it must not be read once a branch below has moved that
  // string away.
  const std::string_view name = event.name;
  // Handled ahead of the payload check so that a font_status without a payload still replaces the
  // list, leaving it empty.
  if (name == "font_status") {
    slots.loading_fonts = loading_font_names(event.payload);
    return;
  }
  if (!event.payload) return;
  nlohmann::json& payload = *event.payload;
  if (one_of(name, commit_events)) {
    send_commit(sink, std::move(event.name), std::move(payload));
  } else if (name == "preview") {
    send_preview(sink, std::move(payload));
  } else if (name == "tool") {
    const auto tool = payload.is_object() ? payload.find("tool") : payload.end();
    // Only the latest tool is kept, unlike the events below, which queue up in order. A payload
    // without a string "tool" leaves the earlier value in place.
    if (tool != payload.end() && tool->is_string()) slots.reported_tool = tool->get<std::string>();
  } else if (one_of(name, media_event_names)) {
    slots.media_events.push_back(NamedEvent{std::move(event.name), std::move(payload)});
  } else if (one_of(name, reaction_event_names)) {
    slots.reaction_events.push_back(NamedEvent{std::move(event.name), std::move(payload)});
  } else if (name == "vote_cast") {
    slots.vote_cast_events.emplace_back(std::move(payload));
  } else if (name == "link_click") {
    const auto url = payload.is_object() ? payload.find("url") : payload.end();
    if (url != payload.end() && url->is_string()) slots.link_clicks.push_back(url->get<std::string>());
  } else if (const ElementKindRules* kind = slots.element_rules ? slots.element_rules->kind_of_event(name) : nullptr) {
    // Queued under the kind whose rules claim the event name, creating that kind's list on first
    // use. The fixed names above are tested first and so win over any rule.
    slots.element_events[kind->kind].push_back(NamedEvent{std::move(event.name), std::move(payload)});
  }
  // Anything else (selection, viewport, toolbar, remote cursor and lock, and interactive events) is the
  // snapshot's business, not the dispatcher's.
}

void install_host_event_sink(quillmere::renderer::Host& host, UiThreadSlots& slots, HostEventSink sink) {
  // Both receivers send through the same channel; the host calls them one at a time, in outgoing order.
  auto shared = std::make_shared<HostEventSink>(std::move(sink));
  // The slots are captured by reference and must outlive the host's use of this callback. The sink
  // is held by shared_ptr, so it lives as long as either callback.
  host.set_event_sink([&slots, shared](quillmere::core::UiEvent event) {
    decode_host_event(slots, *shared, std::move(event));
  });
  host.set_commit_sink([shared](std::shared_ptr<const quillmere::core::CommitRecord> commit) {
    send_commit_record(*shared, std::move(commit));
  });
}

}  // namespace kavelo::app
