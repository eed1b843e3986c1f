#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "kavelo/app/board/board_snapshot.hpp"
#include "kavelo/app/board/board_source_record.hpp"
#include "kavelo/app/state/json_value.hpp"
#include "quillmere/client/realtime/channel.hpp"
#include "quillmere/client/realtime/messages.hpp"
#include "quillmere/renderer/host/board_input.hpp"

namespace boost::asio {
class io_context;
}
namespace quillmere::gpu {
class BindGroup;
class Device;
class Queue;
class Texture;
class TextureView;
}  // namespace quillmere::gpu
namespace quillmere::core {
class ComponentRegistry;
class EntitySet;
}
namespace quillmere::renderer {
struct Host;
}
namespace quillmere::utils {
class Clock;
}

// Where loaded boards live, which one is active, and what the board code shares with the dispatcher and
// the screens. The UI-thread part is one object the application owns (`UiThreadSlots`); the few values
// that background jobs also reach sit in `SharedBoardState`, each behind its own lock or atomic.
namespace kavelo::app {

struct BoardRealtimeLoop;

// How a board that came from the service reaches it again (its view save).
struct BoardServiceAccess {
  std::string api_base;
  std::optional<std::string> token;
};

struct KeyModifiers {
  bool control = false;
  bool shift = false;
  bool alt = false;
  bool logo = false;
  friend bool operator==(const KeyModifiers&, const KeyModifiers&) = default;
};

// A tool activation queued from another thread (board_host_tasks.hpp).
struct SpawnRequest;
// The threads a served board's media uploads run on (media_upload.hpp).
class BoardUploadWorkers;

// One offscreen texture the board renders into, and the view of it that is drawn and shown.
struct OffscreenTarget {
  std::shared_ptr<quillmere::gpu::Texture> texture;
  std::shared_ptr<quillmere::gpu::TextureView> view;
};

// One loaded board.
// One marked entity as the element list's walk met it: its bits and its place in the list.
struct ListedWalkEntry {
  static constexpr std::uint32_t not_listed = 0xffffffffu;
  std::uint64_t entity = 0;
  std::uint32_t position = not_listed;
};

struct BoardInstance {
  explicit BoardInstance(std::string id);
  ~BoardInstance();
  BoardInstance(const BoardInstance&) = delete;
  BoardInstance& operator=(const BoardInstance&) = delete;

  std::string board_id;
  std::unique_ptr<quillmere::renderer::Host> engine;
  // The board's own single-threaded runtime; it is also the set of tasks that must stay on the UI thread,
  // and runs only when the UI thread drives it.
  std::unique_ptr<boost::asio::io_context> board_runtime;
  std::string session_id;  // empty for a board read from a snapshot file
  Shared<std::vector<Participant>> participants;
  std::vector<JsonValue> pending_input;
  std::optional<BoardServiceAccess> service;  // absent for a board read from a snapshot file
  // The sending end of the board's real-time connection: a value given to it goes out as presence.
  std::function<void(const nlohmann::json&)> realtime_outbox;
  // The realtime connection loop's state and stop signal (board_realtime.hpp); absent without one.
  std::unique_ptr<BoardRealtimeLoop> realtime;
  std::array<std::uint32_t, 2> viewport_px{0, 0};
  float scale_factor = 1.0f;
  KeyModifiers modifiers;

  // The realtime connection's ends (absent for a board without a service connection) and the queue of tool
  // activations from other threads. The frame step drains the receivers once per frame without waiting.
  std::optional<quillmere::client::Receiver<quillmere::client::RealtimeEvent>> events_rx;
  std::optional<quillmere::client::Receiver<quillmere::client::RemotePreview>> presence_rx;
  std::optional<quillmere::client::Receiver<quillmere::client::ParticipantList>> participants_rx;
  std::optional<quillmere::client::Receiver<SpawnRequest>> spawn_rx;
  std::optional<quillmere::client::Sender<quillmere::client::RealtimeOutgoing>> outgoing_tx;
  // The canvas events handed to the engine since the last frame.
  std::vector<quillmere::renderer::BoardInput> recent_input;

  // The frame step's render targets, used in turn; `viewport_px` is the size they were made for.
  std::vector<OffscreenTarget> targets;
  std::size_t target_index = 0;
  // A size at which the targets could not be made; not tried again until the canvas size changes.
  std::array<std::uint32_t, 2> unmade_target_size{0, 0};
  std::uint32_t frame_counter = 0;
  // Whether every element renderer last said the world was ready.
  bool world_ready = false;
  // The world's change counter when the frame step last marked the top-level elements.
  std::optional<std::uint64_t> marked_change_counter;
  // The component registry of that marking: another one may judge every entity differently.
  const quillmere::core::ComponentRegistry* marked_registry = nullptr;

  // What the snapshot publisher remembers of the last published element list.
  Shared<std::string> shared_board_id;
  Shared<std::string> shared_session_id;
  Shared<std::vector<ElementSummary>> published_elements;
  std::uint64_t published_change_counter = 0;
  // The texts each listed element's own codecs gave it (entity bits → frame title and notes, file name or
  // label): only a change of that element alters them, so the list reads them again for changed ones only.
  std::unordered_map<std::uint64_t, ElementTexts> described_elements;
  // The marked entities in the order the list's walk met them when it was last published, each with its
  // place in published_elements: an unchanged entity met at the same step keeps its entry.
  std::vector<ListedWalkEntry> published_walk;
  // The selection payload last published and what it was computed from (entity bits, world counter, view).
  Shared<nlohmann::json> published_selection_payload;
  std::vector<std::uint64_t> published_selection;
  std::uint64_t published_selection_counter = 0;
  std::array<float, 5> published_selection_view{};

  // A served board's media uploads: the sending end of its spawn queue, handed to each upload, and the
  // workers they run on. Declared last, so that the workers (which abort and join their uploads) go first.
  std::optional<quillmere::client::Sender<SpawnRequest>> spawn_tx;
  std::unique_ptr<BoardUploadWorkers> upload_workers;
};

using BoardRegistry = std::map<std::string, std::unique_ptr<BoardInstance>, std::less<>>;

// A collaborator's raw cursor.
struct RemoteCursor {
  float x = 0.0f;  // world units
  float y = 0.0f;
  std::string name;
  std::array<std::uint8_t, 3> color{};
  double last_seen_ms = 0.0;
};

struct UiThreadSlots;
struct MediaPlayers;
class ElementRules;

// Where a media element's content comes from, as its player last reported it.
struct MediaSource {
  std::string url;
  std::string object_key;
  float duration = 0.0f;  // seconds
  friend bool operator==(const MediaSource&, const MediaSource&) = default;
};

// Builds the board from its source: the engine, its runtime and its connection. The frame step calls it on
// the first frame after the board's source arrived; an error text when the board cannot be built.
using BoardLoader = std::function<std::expected<std::unique_ptr<BoardInstance>, std::string>(
    UiThreadSlots& slots, const std::string& board_id, const std::shared_ptr<quillmere::gpu::Device>& device,
    const std::shared_ptr<quillmere::gpu::Queue>& queue, BoardSource source)>;

// A view sent to followers: the world point at the view's centre and the zoom.
struct BroadcastView {
  float x = 0.0f;
  float y = 0.0f;
  float zoom = 1.0f;
  // When it was sent (wall-clock ms).
  double time_ms = 0.0;
  friend bool operator==(const BroadcastView&, const BroadcastView&) = default;
};

// An event the board host reported, by name, with its payload.
struct NamedEvent {
  std::string name;
  JsonValue payload;
  friend bool operator==(const NamedEvent&, const NamedEvent&) = default;
};

// Board events of element controls by the kind whose controls raised them.
using ElementEventQueues = std::map<std::string, std::vector<NamedEvent>, std::less<>>;

// The values that live with the UI thread and no other: the dispatcher's and the board host's.
struct UiThreadSlots {
  UiThreadSlots();
  ~UiThreadSlots();
  UiThreadSlots(const UiThreadSlots&) = delete;
  UiThreadSlots& operator=(const UiThreadSlots&) = delete;

  double last_input_ms = 0.0;  // wall-clock milliseconds of the last user activity
  // Of the last pointer or key event the canvas handed to the board: the frame tick runs fast after it,
  // not after activity elsewhere in the window (hovering the tabs).
  double last_canvas_input_ms = 0.0;
  std::optional<std::string> active_board_id;
  BoardRegistry board_registry;
  Shared<BoardSnapshot> board_snapshot;
  std::string local_user_id;
  std::string board_owner_id;  // of the board loaded last
  std::optional<std::string> follow_target;
  bool follow_flag = false;  // the follow began because of a presentation
  std::optional<std::string> presenter;
  std::set<std::string, std::less<>> followers;
  bool presenting = false;
  std::vector<JsonValue> presence_outbox;
  std::map<std::string, RemoteCursor, std::less<>> remote_cursor_map;
  std::vector<RemoteCursorLabel> cursor_labels;
  std::vector<std::string> loading_fonts;
  // Replaced whole on a change, so that snapshots share it until the next one.
  Shared<BoardTitles> board_titles;
  std::optional<std::string> reported_tool;
  std::vector<std::string> reload_queue;
  std::vector<JsonValue> remote_timer_queue;
  // The board host's frame step.
  BoardLoader board_loader;
  // The bind group showing the target the active board rendered last; kept while frames draw nothing.
  std::shared_ptr<quillmere::gpu::BindGroup> board_image;
  std::vector<JsonValue> voting_events;
  std::vector<JsonValue> media_playback_events;
  // Per board, the members' profile pictures (user id → URL), given to the board's world when it is built.
  std::map<std::string, std::map<std::string, std::string, std::less<>>, std::less<>> pending_member_avatars;

  // The view last broadcast to followers; emptied to have the next frame send the view again at once.
  std::optional<BroadcastView> last_broadcast_view;
  // The plug-ins' interactive events from the host's flush, in arrival order, for the dispatcher's next
  // frame tick. The dispatcher must not hold one of these while it calls into a host (`host_event_guard`).
  std::vector<NamedEvent> media_events;
  std::vector<NamedEvent> reaction_events;
  std::vector<JsonValue> vote_cast_events;
  // The addresses of the link badges clicked since the last tick, in click order.
  std::vector<std::string> link_clicks;
  // The events of element kinds' own controls, by kind, for the kinds the rules below answer.
  ElementEventQueues element_events;
  // The element kinds' rules the board host routes events by and the dispatcher acts with.
  std::shared_ptr<const ElementRules> element_rules;
  // Set while the host event decoder runs; a nested run is a program error (checked in debug builds).
  bool host_event_guard = false;
  // When the active board last had something to do (wall-clock ms), and the world's change counter as the
  // previous frame task left it; shared by whichever board is active.
  double frame_activity_ms = 0.0;
  std::uint64_t last_world_change_count = 0;
  // Media elements whose playback is shared with the others on the board.
  std::set<std::uint64_t> shared_playback_set;
  // The sources of media elements by id; kept when playback stops or the board changes.
  std::map<std::uint64_t, MediaSource> media_sources;
  // When the last throttled playback record went out (wall-clock ms); one stamp for every element.
  double last_media_sync_ms = 0.0;
  // The selection payload the tick last turned into the panel's selection.
  Shared<nlohmann::json> tick_selection_payload;
  // The audio and video players and the end tone (media_players.hpp); never null.
  std::unique_ptr<MediaPlayers> media_players;
};

// The board values that background jobs reach too. Each member has its own lock, held only while the
// value is read or replaced; no operation holds two.
class SharedBoardState {
 public:
  SharedBoardState();
  ~SharedBoardState();

  void set_flash_message(std::string text, double expiry_ms);
  // The message while its expiry lies ahead of `now_ms`; from the expiry on it is cleared.
  std::optional<std::string> current_flash_message(double now_ms);

  bool is_board_ready(std::string_view board_id) const;
  void mark_board_ready(std::string board_id);
  void forget_board_ready(std::string_view board_id);
  void forget_all_ready_boards();

  void set_board_api_auth(std::string api_base, std::string token);
  std::pair<std::string, std::string> board_api_auth() const;
  void set_signed_in_user(std::string user_id, std::string display_name);
  std::string current_user_id() const;
  std::string display_name() const;

  // Claims the prefetch of a board: false when its source is already waiting or another prefetch runs.
  bool begin_prefetch(const std::string& board_id);
  // Ends a claimed prefetch, keeping the source when there is one.
  void end_prefetch(const std::string& board_id, std::optional<BoardSource> source);
  bool has_prefetched_source(std::string_view board_id) const;
  // Hands the waiting source to the build.
  std::optional<BoardSource> take_prefetched_source(std::string_view board_id);
  void drop_prefetched_source(std::string_view board_id);

  void set_keyboard_modifiers(KeyModifiers modifiers);
  KeyModifiers keyboard_modifiers() const;

  // Wall-clock ms of the last frame that took realtime events or presence; read by the frame tick.
  std::atomic<double> last_remote_activity_ms{0.0};
  std::atomic<std::uint32_t> upload_count{0};
  std::atomic<std::uint32_t> upload_percent{0};

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The process's one instance.
SharedBoardState& shared_board_state();

// ---- The registry and the active board (UI thread) ----

// The board open under `board_id`, or null.
BoardInstance* find_board(UiThreadSlots& slots, std::string_view board_id);
// Makes the board (or none) active. Leaving a board that came from the service posts its view on that
// board's runtime, to run whenever the runtime is next driven.
void set_active_board(UiThreadSlots& slots, std::optional<std::string> board_id);
// Saves the board's view (at most 2 s by `clock`), drops it and forgets that it was ready.
void close_board(UiThreadSlots& slots, SharedBoardState& shared, const quillmere::utils::Clock& clock,
                 std::string_view board_id);
// Flushes the host's pending events, posts the board's view and drives its runtime until the post has
// ended and every commit is confirmed or journaled, or 2 s have passed by `clock`.
void finish_board_work(UiThreadSlots& slots, const quillmere::utils::Clock& clock, std::string_view board_id);
// `finish_board_work` for every open board, the active one first: run when the program ends.
void finish_open_boards(UiThreadSlots& slots, const quillmere::utils::Clock& clock);
// Activates the tool with the settings on the active board, inside its runtime.
void block_on_board_task(UiThreadSlots& slots, std::string_view tool_id, const nlohmann::json& settings);

// Runs what is ready on the active board's own task set (socket reads, asset loads) without a frame. The
// realtime loop reads its socket only when that set runs, so a board nobody touches would otherwise never
// hear its collaborators' edits and cursors: the tick polls it, and what arrives asks for a frame.
void poll_active_board_tasks(UiThreadSlots& slots);
void request_board_reload(UiThreadSlots& slots, std::string board_id);
// Drops every queued board, its readiness and its waiting source, so that its next load starts from the
// latest snapshot, logging each at warning; the ids dropped, in queue order.
std::vector<std::string> run_board_reloads(UiThreadSlots& slots, SharedBoardState& shared);
void set_board_title(UiThreadSlots& slots, std::string board_id, std::string title);

struct ElementBox {
  float center_x = 0.0f;
  float center_y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
  friend bool operator==(const ElementBox&, const ElementBox&) = default;
};
std::optional<ElementBox> entity_bounds_on_active_board(UiThreadSlots& slots, std::uint64_t element_id);
// Sends the payload on the active board's real-time connection; dropped when there is none.
void send_board_presence(UiThreadSlots& slots, const nlohmann::json& payload);

// Loads a board's source (snapshot file or service) with the board API settings; an error text on failure.
using BoardSourceLoader = std::function<std::expected<BoardSource, std::string>(
    const std::string& board_id, const std::pair<std::string, std::string>& api_auth)>;
// Fetches a board's source ahead of its build, once however many prefetches of it run together. A failure
// is logged and leaves nothing behind, so the build loads the source itself.
void prefetch_board_source(SharedBoardState& shared, const std::string& board_id, const BoardSourceLoader& loader);

// ---- The published snapshot ----

// What the frame step notes of the world before the frame clears its change records.
struct BoardFrameMarks {
  bool world_changed = true;
};
BoardFrameMarks board_frame_marks(const quillmere::renderer::Host& host);

// Builds the snapshot of the board for the frame just drawn and publishes it. `given_scale` is the scale
// the board host was handed, used while the board has none of its own.
void publish_board_snapshot(UiThreadSlots& slots, SharedBoardState& shared, BoardInstance& board,
                            const BoardFrameMarks& marks, double now_ms, float given_scale);

// Gives ElementMarker to the world's top-level elements that lack it: entities without Parent or
// NonSelectable, not table cells nor refused by their kind's factory, carrying one of the element
// components. Skipped while the world's change counter is where the last marking left it.
void mark_board_elements(BoardInstance& board);
// The element list of a world, in the host's order: marked top-level entities with their kind, the frame's
// title (`title`) and notes (`subtitle`), a file card's name (`title`), the link URL (`name`) and the id.
std::vector<ElementSummary> summarize_elements(const quillmere::renderer::Host& host);
// The same list, with the texts of elements that did not change since the last call taken from `described`
// (the cache it keeps); `changed` names the entities that may have, or is null when any may have.
std::vector<ElementSummary> summarize_elements(const quillmere::renderer::Host& host,
                                               std::unordered_map<std::uint64_t, ElementTexts>& described,
                                               const quillmere::core::EntitySet* changed);
// The two table flags of a selection.
bool selection_can_merge_cells(const quillmere::renderer::Host& host);
bool selection_is_table_cell(const quillmere::renderer::Host& host);

// ---- Readers: each gives its default before the first board frame ----

Shared<BoardSnapshot> current_board(const UiThreadSlots& slots);
std::int32_t board_zoom_percent(const UiThreadSlots& slots);
std::pair<float, float> board_viewport_size(const UiThreadSlots& slots);
std::vector<Participant> board_participants(const UiThreadSlots& slots);
struct BoardPresenceState {
  std::optional<std::string> follow_target;
  std::optional<std::string> presenter;
  std::uint64_t follower_count = 0;
  bool presenting = false;
  friend bool operator==(const BoardPresenceState&, const BoardPresenceState&) = default;
};
BoardPresenceState board_presence_state(const UiThreadSlots& slots);
bool remote_cursors_visible(const UiThreadSlots& slots);
bool is_font_loading(const UiThreadSlots& slots, std::string_view family);
bool board_text_editing(const UiThreadSlots& slots);
bool board_view_animating(const UiThreadSlots& slots);
bool board_table_cell_selected(const UiThreadSlots& slots);

}  // namespace kavelo::app
