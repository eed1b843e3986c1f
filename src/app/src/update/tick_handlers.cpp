#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "kavelo/app/board/board_actions.hpp"
#include "kavelo/app/board/element_rules.hpp"
#include "kavelo/app/board/board_registry.hpp"
#include "kavelo/app/board/board_timer_actions.hpp"
#include "kavelo/app/board/media_playback.hpp"
#include "kavelo/app/board/media_players.hpp"
#include "kavelo/app/board/voting_actions.hpp"
#include "kavelo/app/service/rest_transport.hpp"
#include "kavelo/app/service/voting_jobs.hpp"
#include "kavelo/app/view/texts/media_texts.hpp"
#include "kavelo/app/view/voting_rules.hpp"
#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/json/json_fields.hpp"
#include "quillmere/plugins/audio_element/components.hpp"
#include "kavelo/app/board/remote_events.hpp"
#include "kavelo/app/board/selection_readers.hpp"
#include "kavelo/app/service/picture_jobs.hpp"
#include "kavelo/app/settings/local_files.hpp"
#include "kavelo/app/shell/updater.hpp"
#include "kavelo/app/update/board_loading.hpp"
#include "kavelo/app/update/tick.hpp"
#include "quillmere/renderer/host/host.hpp"
#include "quillmere/utils/clock_ms.hpp"
#include "quillmere/utils/log.hpp"
#include "update/board_clicks.hpp"
#include "update/handlers.hpp"
#include "update/media_kinds.hpp"

// The periodic tick. The board host runs inside the canvas's frame and cannot reach the application
// state, so it leaves what the application must know in the UI thread's slots and queues; every tick
// drains them in a fixed order, each step a cheap check when there is nothing to do. Every job a step
// wants is collected into one batch.
namespace kavelo::app {

namespace json_fields = quillmere::core::json_fields;

namespace {

using nlohmann::json;
namespace audio_element = quillmere::plugins::audio_element;

// The toolbar's own tools besides the kinds' tools (which their rules list).
constexpr std::array<std::string_view, 4> kept_tools{"laser", "select", "media", "draw"};

struct TickContext {
  HandlerContext& handler;
  std::vector<Task> jobs;
};

// Whether the address starts with "http:" or "https:", in any case.
bool has_web_scheme(std::string_view url) {
  const std::size_t colon = url.find(':');
  if (colon == std::string_view::npos) return false;
  std::string scheme(url.substr(0, colon));
  std::ranges::transform(scheme, scheme.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return scheme == "http" || scheme == "https";
}

// Every real-time event waiting for the active board, applied in arrival order in one run. A board without
// an engine yet leaves them in its channel for the build.
void apply_realtime_events(TickContext& tick) {
  UiThreadSlots& slots = tick.handler.slots;
  if (!slots.active_board_id) return;
  const auto found = slots.board_registry.find(*slots.active_board_id);
  if (found == slots.board_registry.end() || !found->second) return;
  BoardInstance& board = *found->second;
  if (!board.events_rx || !board.engine || !board.engine->component_registry) return;
  std::vector<quillmere::client::RealtimeEvent> events = board.events_rx->take_all();
  if (events.empty()) return;
  const double now = static_cast<double>(tick.handler.clock.now_unix_ms());
  shared_board_state().last_remote_activity_ms.store(std::max(now, 0.0));
  apply_remote_events(slots, *board.engine, board.board_id, *board.engine->component_registry, std::move(events));
}

void start_updater(TickContext&) {
  Updater& updater = process_updater();
  if (updater.state() == UpdaterState::NotTried) updater.start_once(default_updater_settings());
}

void save_window_when_due(TickContext& tick) {
  SessionState& session = tick.handler.state.session;
  if (!session.window_save_due) return;
  const double now = static_cast<double>(tick.handler.clock.now_unix_ms());
  if (!(now - *session.window_save_due > window_save_delay_ms)) return;
  if (session.window_size) save_window_size(*session.window_size);
  session.window_save_due.reset();
}

void take_tool_request(TickContext& tick) {
  auto& requested = tick.handler.slots.reported_tool;
  if (!requested) return;
  tick.handler.state.board.current_tool = toolbar_tool_for_request(*requested);
  requested.reset();
}

// The titles are read where they are kept, not from the board's last published frame: a board that draws
// nothing (its tab hidden) publishes no new frame, and its old copy would take back every later rename.
void follow_board_titles(TickContext& tick) {
  const Shared<BoardTitles>& titles = tick.handler.slots.board_titles;
  if (!titles || titles->empty()) return;
  SessionState& session = tick.handler.state.session;
  bool changed = false;
  for (OpenTab& tab : session.tabs) {
    if (!tab.board_id) continue;
    const auto found = titles->find(*tab.board_id);
    if (found == titles->end() || found->second == tab.title) continue;
    tab.title = found->second;
    changed = true;
  }
  if (changed) save_session(session.tabs, session.active_tab);
}

void refresh_text_panel(PropertyPanelState& panel) {
  const Selection items = panel.selection ? Selection(*panel.selection) : Selection{};
  TextPanelKey key;
  if (panel.selection && selection_has_text(items)) key = TextPanelKey{true, items.front().id};
  if (key == panel.text_panel_key) return;
  panel.text_panel_key = key;
  if (!key.has_text) return;
  const TextProps props = read_text_props(items);
  panel.font_size_input = std::to_string(props.font_size);
  panel.line_height_input = fmt::format("{:.1f}", props.line_height);
}

// Rebuilt only when the host published a different payload: an unchanged selection of many elements
// costs a pointer comparison per tick.
void follow_selection(TickContext& tick, const BoardSnapshot* snapshot) {
  Shared<json> payload = snapshot ? snapshot->selection_payload : nullptr;
  UiThreadSlots& slots = tick.handler.slots;
  PropertyPanelState& panel = tick.handler.state.panel;
  if (payload == slots.tick_selection_payload && (payload || !panel.selection)) return;
  slots.tick_selection_payload = payload;
  std::optional<TickSelection> selection = payload ? selection_from_payload(*payload) : std::nullopt;
  if (selection) {
    panel.selection = std::move(selection->items);
    panel.selection_bounds = selection->bounds;
  } else {
    panel.selection.reset();
    panel.link_editor_open = false;
    panel.open_menu.reset();
  }
  refresh_text_panel(panel);
}

// Takes a queue whole. An item is meant for the tick after the frame that produced it and no later one.
template <typename Queue>
Queue take(Queue& queue) {
  Queue taken = std::move(queue);
  queue.clear();
  return taken;
}

double now_ms(const TickContext& tick) { return quillmere::utils::now_ms(tick.handler.clock); }

double steady_seconds(const TickContext& tick) {
  return std::chrono::duration<double>(tick.handler.clock.steady_now().time_since_epoch()).count();
}

void add_job(TickContext& tick, Task task) {
  if (!task.jobs().empty()) tick.jobs.push_back(std::move(task));
}

// ---- Media controls (step 7) ----

void publish_audio_position(TickContext& tick, std::uint64_t entity, const json& payload) {
  const AudioPlaybackStatus status = audio_playback_status(tick.handler.slots);
  if (status.state == AudioState::None || status.element != entity) return;
  const std::string_view kind = kind_played_by(kind_rules(tick.handler.slots), MediaPlayer::Audio);
  publish_media_playback(tick.handler.slots,
                         playback_state(tick.handler.slots, entity, kind, payload, status.position,
                                        status.state == AudioState::Playing),
                         now_ms(tick));
}

// Where along the audio element's progress bar the click fell, as a fraction of the bar: the distance along
// the bar's unit direction over its length in world units.
float bar_fraction(const json& payload) {
  // A missing, mistyped or non-finite number counts as 0.
  const auto number = [&payload](std::string_view key) { return json_fields::finite_number_or(payload, key, 0.0); };
  const double length = number("barLen");
  if (!(length > 0.0)) return 0.0F;
  const double along = (number("worldX") - number("barStartX")) * number("barDirX") +
                       (number("worldY") - number("barStartY")) * number("barDirY");
  const double fraction = along / length;
  return std::isfinite(fraction) ? static_cast<float>(std::clamp(fraction, 0.0, 1.0)) : 0.0F;
}

// A shared start waits for the announced moment (and its media); anything else loads and plays at once.
void start_or_schedule(TickContext& tick, std::uint64_t entity, bool video, bool scheduled, const json& source) {
  AppState& state = tick.handler.state;
  if (scheduled) {
    add_job(tick, start_media_playback(state, now_ms(tick), entity, video, source));
  } else {
    add_job(tick, video ? prepare_video_playback(state, entity, source) : prepare_audio_playback(state, entity, source));
  }
}

void media_event(TickContext& tick, const NamedEvent& event) {
  UiThreadSlots& slots = tick.handler.slots;
  const json& payload = event.payload.get();
  const std::uint64_t entity = json_fields::optional_unsigned(payload, "entity").value_or(0);
  const bool synced = is_media_playing(slots, entity);
  remember_media_source(slots, entity, json_fields::string_or(payload, "url"),
                        json_fields::string_or(payload, "object_key"),
                        static_cast<float>(json_fields::finite_number_or(payload, "duration", 0.0)));
  if (event.name == "audio_play") {
    if (audio_is_current(slots, entity)) {
      audio_toggle_pause(slots);
      if (synced) publish_audio_position(tick, entity, payload);
      return;
    }
    start_or_schedule(tick, entity, false, synced, payload);
    if (synced) {
      const std::string_view kind = kind_played_by(kind_rules(slots), MediaPlayer::Audio);
      publish_media_playback(slots, start_state(slots, entity, kind, payload), now_ms(tick));
    }
  } else if (event.name == "audio_seek") {
    if (!audio_is_current(slots, entity)) return;
    seek_audio_element(slots, bar_fraction(payload));
    if (synced) publish_audio_position(tick, entity, payload);
  } else if (event.name == "video_play") {
    const std::string_view kind = kind_played_by(kind_rules(slots), MediaPlayer::Video);
    if (video_is_current(slots, entity)) {
      video_toggle_pause(slots);
      if (synced) {
        publish_media_playback(slots,
                               playback_state(slots, entity, kind, payload, video_current_time(slots),
                                              !video_is_paused(slots)),
                               now_ms(tick));
      }
      return;
    }
    start_or_schedule(tick, entity, true, synced, payload);
    if (synced) publish_media_playback(slots, start_state(slots, entity, kind, payload), now_ms(tick));
  }
}

void media_events(TickContext& tick) {
  UiThreadSlots& slots = tick.handler.slots;
  if (slots.media_events.empty()) return;
  for (const NamedEvent& event : take(slots.media_events)) media_event(tick, event);
}

// ---- Timer, voting and votes (steps 12 to 14) ----

void timer_states(TickContext& tick) {
  UiThreadSlots& slots = tick.handler.slots;
  BoardTimer& timer = tick.handler.state.timer;
  if (!slots.remote_timer_queue.empty()) {
    for (const JsonValue& record : take(slots.remote_timer_queue)) merge_remote_timer(timer, record.get());
  }
  const double now = now_ms(tick);
  if (!timer_has_finished(timer, now)) return;
  // Every participant whose countdown runs out does this on its own tick; the reset leaves it idle, so once.
  timer_reset(timer, now);
  play_beep(slots);
  apply_timer_action(slots, timer);
}

void voting_states(TickContext& tick) {
  UiThreadSlots& slots = tick.handler.slots;
  VotingSnapshot& voting = tick.handler.state.voting;
  const double now = now_ms(tick);
  if (!slots.voting_events.empty()) {
    for (const JsonValue& state : take(slots.voting_events)) apply_voting_state(voting, state.get(), slots.local_user_id, now);
    publish_voting_state(slots, voting_json_or_none(voting));
  }
  if (!vote_is_active(voting) || vote_remaining_secs(voting, now) != 0) return;
  // Everyone marks the vote ended at the same moment; only its starter ends it on the service.
  const bool started_by_me = vote_is_started_by(voting, slots.local_user_id);
  if (voting.state && voting.state->get().is_object()) {
    json ended = voting.state->get();
    ended["status"] = "ended";
    voting.state = JsonValue(std::move(ended));
  }
  voting.new_vote_pending = false;
  publish_voting_state(slots, voting_json_or_none(voting));
  const auto board_id = active_tab_board_id(tick.handler.state);
  if (!started_by_me || !board_id) return;
  const SessionState& session = tick.handler.state.session;
  tick.jobs.push_back(Task::job(send_voting_end(session.api_base, session.auth_token, *board_id, rest_transport(session.api_base))));
}

void vote_requests(TickContext& tick) {
  UiThreadSlots& slots = tick.handler.slots;
  if (slots.vote_cast_events.empty()) return;
  const std::vector<JsonValue> requests = take(slots.vote_cast_events);
  const auto board_id = active_tab_board_id(tick.handler.state);
  if (!board_id) return;
  const SessionState& session = tick.handler.state.session;
  for (const JsonValue& request : requests) {
    const json& payload = request.get();
    if (!payload.is_object()) continue;
    const auto candidate = payload.find("candidate");
    if (candidate == payload.end() || !candidate->is_string()) continue;
    tick.jobs.push_back(Task::job(send_vote(session.api_base, session.auth_token, *board_id,
                                            candidate->get<std::string>(), rest_transport(session.api_base))));
  }
}

// A clicked link badge opens its address in the system's browser. Whoever edited the board chose the
// address, so only web addresses go out: a "file:" address, another scheme or a path within the service
// never reaches the system's opener.
void link_clicks(TickContext& tick) {
  UiThreadSlots& slots = tick.handler.slots;
  if (slots.link_clicks.empty()) return;
  for (const std::string& url : take(slots.link_clicks)) {
    if (has_web_scheme(url) && tick.handler.open_url) (void)tick.handler.open_url(url);
  }
}

// ---- Other participants' playback (step 15) ----

// A peer's media URL reaches the player only as a web address or a path relative to the asset base: any
// other scheme ("file:", ...) would have this machine open what another member of the board chose.
std::string peer_media_url(const std::string& url) {
  const std::size_t colon = url.find(':');
  if (colon == std::string::npos) return url;
  const std::size_t first_separator = url.find_first_of("/?#");
  if (first_separator != std::string::npos && first_separator < colon) return url;  // a relative path
  return has_web_scheme(url) ? url : std::string();
}

// The local player of a kind: whether it has the element, whether it plays, where it is.
struct LocalPlayback {
  bool loaded = false;
  bool playing = false;
  double position = 0.0;
  double duration = 0.0;
};

LocalPlayback local_playback(const UiThreadSlots& slots, bool video, std::uint64_t entity) {
  LocalPlayback local;
  if (video) {
    local.loaded = video_is_current(slots, entity);
    local.playing = local.loaded && !video_is_paused(slots);
    local.position = video_current_time(slots);
    const VideoPlayer* player = slots.media_players ? slots.media_players->video.get() : nullptr;
    local.duration = player ? player->duration : 0.0;
  } else {
    const AudioPlaybackStatus status = audio_playback_status(slots);
    local.loaded = status.state != AudioState::None && status.element == entity;
    local.playing = status.state == AudioState::Playing;
    local.position = status.position;
    local.duration = status.duration;
  }
  return local;
}

void remote_playback_state(TickContext& tick, const json& state) {
  UiThreadSlots& slots = tick.handler.slots;
  const std::optional<std::uint64_t> entity = json_fields::optional_unsigned(state, "entity");
  if (!entity) return;
  const std::string kind = json_fields::string_or(state, "kind");
  const bool playing = json_fields::is_true(state, "playing");
  const double time = json_fields::finite_number_or(state, "time", 0.0);
  const double duration = json_fields::finite_number_or(state, "duration", 0.0);
  const double sent_at = json_fields::finite_number_or(state, "sentAt", 0.0);
  const std::string url = peer_media_url(json_fields::string_or(state, "url"));
  const std::string object_key = json_fields::string_or(state, "objectKey");
  remember_media_source(slots, *entity, url, object_key, static_cast<float>(duration));
  // The record names the element's kind, whose rules say which player follows it.
  const ElementKindRules* rules = kind_rules(slots).find(kind);
  if (!rules || !rules->player) return;
  const bool video = *rules->player == MediaPlayer::Video;
  double target = time;
  if (playing && sent_at > 0.0) target += std::min(5000.0, std::max(0.0, now_ms(tick) - sent_at)) / 1000.0;
  const LocalPlayback local = local_playback(slots, video, *entity);
  if (!local.loaded) {
    if (!playing) return;
    const json source{{"url", url}, {"object_key", object_key}, {"duration", duration}, {"time", time}};
    start_or_schedule(tick, *entity, video, json_fields::is_true(state, "scheduledStart"), source);
    return;
  }
  if (local.playing != playing) {
    if (video) {
      video_toggle_pause(slots);
    } else {
      audio_toggle_pause(slots);
    }
  }
  const double length = duration > 0.0 ? duration : local.duration;
  if (!(length > 0.0)) return;
  // Small drifts are left alone: a seek restarts the decoder or the output, which costs more than 0.4 s.
  std::optional<double> seek_to;
  if (!playing) {
    seek_to = time;
  } else if (std::abs(local.position - target) > 0.4) {
    seek_to = target;
  }
  if (!seek_to) return;
  const auto fraction = static_cast<float>(*seek_to / length);
  if (video) {
    seek_video_element(slots, fraction);
  } else {
    seek_audio_element(slots, fraction);
  }
}

void remote_playback_states(TickContext& tick) {
  UiThreadSlots& slots = tick.handler.slots;
  if (slots.media_playback_events.empty()) return;
  for (const JsonValue& state : take(slots.media_playback_events)) remote_playback_state(tick, state.get());
}

// ---- Scheduled start, local audio, video (steps 16, 18 to 20) ----

void scheduled_media_start(TickContext& tick) {
  std::optional<PendingPlayback>& pending = tick.handler.state.board.pending_playback;
  if (!pending) return;
  const bool arrived = pending->is_video ? pending->video_url.has_value() : pending->audio_bytes.has_value();
  if (!arrived || now_ms(tick) < pending->start_at) return;
  PendingPlayback start = std::move(*pending);
  pending.reset();
  const float fraction =
      start.position > 0.0F && start.duration > 0.0F ? std::min(start.position / start.duration, 1.0F) : 0.0F;
  UiThreadSlots& slots = tick.handler.slots;
  if (start.is_video) {
    play_video_element(slots, start.element, *start.video_url, start.duration);
    if (fraction > 0.0F) seek_video_element(slots, fraction);
  } else {
    play_audio_element(slots, start.element, std::move(*start.audio_bytes), start.duration);
    if (fraction > 0.0F) seek_audio_element(slots, fraction);
  }
}

// An element stored without its length learns it from the decoder while it plays.
void fill_audio_duration(UiThreadSlots& slots, const AudioPlaybackStatus& status) {
  if (!(status.duration > 0.0F)) return;
  with_active_board(slots, [&status](BoardInstance& board) {
    if (!board.engine || !board.engine->component_registry) return;
    quillmere::renderer::Host& host = *board.engine;
    const auto entity = host.resolve_entity_id(status.element);
    if (!entity) return;
    constexpr std::string_view source_key = audio_element::AudioSource::registry_key;
    auto source = host.component_registry->serialize_component(host.world_state(), *entity, source_key);
    if (!source || !source->is_object()) return;
    const double stored = json_fields::finite_number_or(*source, "duration", 0.0);
    if (stored > 0.01) return;
    (*source)["duration"] = status.duration;
    (*source)["type"] = std::string(source_key);
    (void)host.set_component_locally(*entity, *source);
    host.request_render();
  });
}

// Drops the card's playing state: a card without it shows the start, not playing.
void clear_audio_playback(quillmere::renderer::Host& host, std::uint64_t element) {
  const auto entity = host.resolve_entity_id(element);
  if (!entity || !host.remove_local_component<audio_element::AudioPlayback>(*entity)) return;
  host.request_render();
}

// The loaded sound's position and state onto its card, written (and marked) only when they changed. A card
// whose sound was replaced by another's loses its state, so that it no longer shows itself playing.
void write_audio_playback(UiThreadSlots& slots, const AudioPlaybackStatus& status) {
  std::optional<std::uint64_t>& written = slots.media_players->audio_playback_card;
  with_active_board(slots, [&](BoardInstance& board) {
    if (!board.engine) return;
    quillmere::renderer::Host& host = *board.engine;
    if (written && (status.state == AudioState::None || *written != status.element)) clear_audio_playback(host, *written);
    written.reset();
    if (status.state == AudioState::None) return;
    const auto entity = host.resolve_entity_id(status.element);
    if (!entity || !host.world_state().get<audio_element::AudioSource>(*entity)) return;
    written = status.element;
    const audio_element::AudioPlayback next{status.position, static_cast<std::uint8_t>(status.state == AudioState::Playing)};
    const auto& world = host.world_state();
    // The borrow of the card's state ends before it is written.
    if (const auto current = world.get<audio_element::AudioPlayback>(*entity); current && *current == next) return;
    (void)host.set_local_component(*entity, next);
    host.request_render();
  });
}

// The card whose sound found no output device says so in place of its time, until a start finds one.
void write_audio_notice(UiThreadSlots& slots) {
  const std::optional<std::uint64_t> failed = audio_without_device(slots);
  std::optional<std::uint64_t>& shown = slots.media_players->audio_notice_card;
  if (failed == shown) return;
  with_active_board(slots, [&](BoardInstance& board) {
    if (!board.engine) return;
    quillmere::renderer::Host& host = *board.engine;
    if (shown) {
      if (const auto entity = host.resolve_entity_id(*shown);
          entity && host.remove_local_component<audio_element::AudioNotice>(*entity)) {
        host.request_render();
      }
    }
    shown = failed;
    if (!failed) return;
    const auto entity = host.resolve_entity_id(*failed);
    if (!entity || !host.world_state().get<audio_element::AudioSource>(*entity)) return;
    (void)host.set_local_component(*entity, audio_element::AudioNotice{std::string(texts::media::kNoSoundDevice)});
    host.request_render();
  });
}

void local_audio_status(TickContext& tick) {
  UiThreadSlots& slots = tick.handler.slots;
  write_audio_notice(slots);
  const AudioPlaybackStatus status = audio_playback_status(slots);
  if (slots.media_players->audio_playback_card || status.state != AudioState::None) write_audio_playback(slots, status);
  if (status.state == AudioState::None) return;
  fill_audio_duration(slots, status);
  if (status.state == AudioState::Playing) {
    sync_media_playback_throttled(slots, status.element, kind_played_by(kind_rules(slots), MediaPlayer::Audio),
                                  status.position, status.duration, now_ms(tick));
  }
}

void video_frames(TickContext& tick) {
  if (!current_video_entity(tick.handler.slots)) return;
  pace_video_frames(tick.handler.slots, steady_seconds(tick));
}

void video_playback_state(TickContext& tick) {
  UiThreadSlots& slots = tick.handler.slots;
  const auto entity = current_video_entity(slots);
  if (!entity || video_is_paused(slots)) return;
  sync_media_playback_throttled(slots, *entity, kind_played_by(kind_rules(slots), MediaPlayer::Video),
                                video_current_time(slots), 0.0F, now_ms(tick));
}

// Clicks on the controls elements draw, in queue order: reactions, then each kind in its rules' order.
void reaction_events(TickContext& tick) {
  UiThreadSlots& slots = tick.handler.slots;
  if (slots.reaction_events.empty()) return;
  handle_reaction_events(tick.handler.state, slots, take(slots.reaction_events));
}
void element_events(TickContext& tick) {
  UiThreadSlots& slots = tick.handler.slots;
  if (slots.element_events.empty()) return;
  handle_element_events(slots, take(slots.element_events));
}

// A board whose real-time session lost events it can no longer catch up on starts over from the latest
// snapshot: dropping it stops its runtime, tasks and connection.
void reload_boards(TickContext& tick) {
  UiThreadSlots& slots = tick.handler.slots;
  if (slots.reload_queue.empty()) return;
  SharedBoardState& shared = shared_board_state();
  for (const std::string& board_id : run_board_reloads(slots, shared)) {
    tick.jobs.push_back(ensure_board_loading(shared, board_id, tick.handler.state.session.auth_token));
  }
}

void request_participant_pictures(TickContext& tick, const BoardSnapshot* snapshot) {
  if (!snapshot || !snapshot->participants) return;
  BoardScreenState& board = tick.handler.state.board;
  for (const Participant& participant : *snapshot->participants) {
    if (!participant.profile_picture_url) continue;
    const std::string& url = *participant.profile_picture_url;
    if (board.avatar_images.contains(url) || board.avatar_requests.contains(url)) continue;
    board.avatar_requests.insert(url);
    tick.jobs.push_back(Task::job(fetch_avatar(url, cached_picture_fetcher())));
  }
}

std::optional<float> number_at(const json& payload, const json::json_pointer& pointer) {
  if (!payload.contains(pointer)) return std::nullopt;
  const json& value = payload.at(pointer);
  if (!value.is_number()) return std::nullopt;
  return value.get<float>();
}

}  // namespace

std::string toolbar_tool_for_request(std::string_view tool_id) {
  if (std::ranges::find(kept_tools, tool_id) != kept_tools.end()) return std::string(tool_id);
  if (const KindTool* tool = kind_tool(tool_id)) return tool->stands_for.empty() ? tool->id : tool->stands_for;
  return "select";
}

std::optional<TickSelection> selection_from_payload(const json& payload) {
  if (!payload.is_object()) return std::nullopt;
  const auto list = payload.find("selection");
  if (list == payload.end() || !list->is_array() || list->empty()) return std::nullopt;
  static const std::array<json::json_pointer, 4> corners{json::json_pointer("/screen_bounds/min/x"),
                                                         json::json_pointer("/screen_bounds/min/y"),
                                                         json::json_pointer("/screen_bounds/max/x"),
                                                         json::json_pointer("/screen_bounds/max/y")};
  std::array<float, 4> bounds{};
  for (std::size_t i = 0; i < corners.size(); ++i) {
    const auto value = number_at(payload, corners[i]);
    if (!value) return std::nullopt;
    bounds[i] = *value;
  }
  TickSelection selection;
  selection.bounds = ScreenRect{bounds[0], bounds[1], bounds[2], bounds[3]};
  selection.items.reserve(list->size());
  for (const json& entry : *list) selection.items.push_back(selection_item_from_json(entry));
  return selection;
}

Task handle(HandlerContext& context, msg::Tick&&) {
  TickContext tick{context, {}};
  // One reading of the snapshot for the whole tick: the steps below see the same frame.
  const Shared<BoardSnapshot> snapshot = current_board(context.slots);
  poll_active_board_tasks(context.slots);
  apply_realtime_events(tick);
  start_updater(tick);
  save_window_when_due(tick);
  take_tool_request(tick);
  follow_board_titles(tick);
  follow_selection(tick, snapshot.get());
  media_events(tick);
  reaction_events(tick);
  element_events(tick);
  reload_boards(tick);
  timer_states(tick);
  voting_states(tick);
  vote_requests(tick);
  link_clicks(tick);
  remote_playback_states(tick);
  scheduled_media_start(tick);
  request_participant_pictures(tick, snapshot.get());
  local_audio_status(tick);
  video_frames(tick);
  video_playback_state(tick);
  return Task::batch(std::move(tick.jobs));
}

}  // namespace kavelo::app
