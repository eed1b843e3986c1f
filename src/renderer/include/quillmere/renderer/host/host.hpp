#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "quillmere/core/crdt/crdt_derive.hpp"
#include "quillmere/core/crdt/stamp.hpp"
#include "quillmere/core/commands/element_ids.hpp"
#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/commands/world_command.hpp"
#include "quillmere/core/interaction/commit_record.hpp"
#include "quillmere/core/interaction/cursor_kind.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/interaction/tool_event.hpp"
#include "quillmere/core/interaction/tool_manager.hpp"
#include "quillmere/core/interaction/ui_event.hpp"
#include "quillmere/core/plugins/plugin_registry.hpp"
#include "quillmere/core/spatial/rect.hpp"
#include "quillmere/core/spatial/viewport_animation.hpp"
#include "quillmere/core/spatial/z_order.hpp"
#include "quillmere/renderer/host/board_input.hpp"
#include "quillmere/renderer/host/client_identity.hpp"
#include "quillmere/renderer/host/history.hpp"
#include "quillmere/renderer/host/history_step.hpp"
#include "quillmere/renderer/host/load_progress.hpp"
#include "quillmere/renderer/host/presence.hpp"
#include "quillmere/renderer/host/remote_presence.hpp"
#include "quillmere/renderer/host/remote_batch.hpp"
#include "quillmere/renderer/host/view_state.hpp"
#include "quillmere/renderer/runtime/camera.hpp"
#include "quillmere/renderer/runtime/render_runtime.hpp"

namespace quillmere::core {
struct ClipboardPayload;
struct ComponentTypeCount;
struct ToolResponse;
}

namespace quillmere::utils {
class Clock;
}

namespace quillmere::renderer {

// Receives the events a flush hands to the application, one at a time, by value.
using EventSink = std::function<void(core::UiEvent)>;
// Receives the merged commit of a flush as the shared record the undo history also keeps. Without one the
// commit reaches the event sink as a "world_commit" event with the payload written out.
using CommitSink = std::function<void(std::shared_ptr<const core::CommitRecord>)>;

// What a host is built from. The renderer cannot know the plug-ins, so whoever loads the plug-in list fills
// this: the registry (its world systems go to the host, its late systems to the render runtime), the
// renderers and the tools, each in registration order.
struct HostParts {
  core::PluginRegistry registry;
  std::vector<std::unique_ptr<ElementRenderer>> renderers;
  std::vector<std::unique_ptr<core::Tool>> tools;
  // Every time the host reads (frames, stamps, event ids) comes from here; the system clock when null. Must
  // outlive the host.
  const utils::Clock* clock = nullptr;
  // The headless render context's GPU state; without one the frame prepares but draws nothing.
  std::optional<GpuState> gpu;
};

// How the panel lines the selected elements up: along one of their boxes' edges or centres, or spread evenly.
enum class AlignMode : std::uint8_t { left, center_h, right, top, center_v, bottom, distribute_h, distribute_v };

// What one undo or redo came to.
enum class HistoryReplay : std::uint8_t {
  nothing,  // the list was empty
  applied,  // the step was replayed and moved to the other list
  dropped,  // nothing of the step applied: it is gone from both lists (the host logged why)
};

// The board engine's one object, per open board, driven once per frame on the engine's thread: the render
// runtime with its renderers, the world, the tools with the shared interaction state, the registries, the
// world systems, the queue of events for the application, the undo history, the camera and its flights.
struct Host {
  // ---- Parts: state the host owns and keeps consistent; read here, changed only by the host ----

  // The undo and redo lists.
  const History& history() const { return history_; }
  // Other users' presence, their drags' transforms and the cursor picture sent for them.
  const RemotePresence& remote_presence() const { return presence_; }
  // The camera, its flight and whether the user pans.
  const ViewState& view() const { return view_; }
  const Camera& camera() const { return view_.camera(); }
  // This client's id range, stamps and event ids.
  const ClientIdentity& identity() const { return identity_; }
  // Whether the board's items are still being fetched and how many have arrived.
  const LoadProgress& load_progress() const { return load_progress_; }

  // ---- What the application reads of the engine ----
  // The fields below these stay the host's own and its tests'; the application reads through these and
  // changes things through the operations further down.

  // The board's entities, components and resources, with the changes the next frame takes up.
  const core::WorldContext& world_state() const { return world; }
  // The input snapshot: pointer positions on screen and board, held buttons and keys.
  const core::InputState& input_state() const { return input; }
  // The interaction state the tools share (selection, editing, drags), to borrow for reading.
  core::Ref<core::InteractionState> read_interaction() const { return interaction.borrow(); }
  // The renderers, their frame counter and the content bounds they know.
  const RenderRuntime& render_runtime() const { return runtime; }
  const core::ToolManager& tool_manager() const { return tools; }
  // Whether a frame was asked for since the request was last taken (see `take_redraw_request`).
  bool redraw_requested() const { return redraw_needed; }
  // The events queued for the application since the last flush, oldest first.
  const std::vector<core::UiEvent>& queued_events() const { return event_queue; }

 private:
  friend struct HostTestAccess;

  History history_;
  RemotePresence presence_;
  ViewState view_;
  ClientIdentity identity_;
  LoadProgress load_progress_;
  // What the next flush delivers, and whether a frame was asked for; changed by the host's operations.
  std::vector<core::UiEvent> event_queue;
  bool redraw_needed = true;

 public:
  static constexpr std::size_t max_undo_steps = History::max_steps;

  explicit Host(HostParts parts);
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  const utils::Clock* clock;
  core::ZOrderHierarchy z_order_index;
  RenderRuntime runtime;
  std::vector<std::unique_ptr<core::WorldSystem>> world_systems;
  std::uint32_t physical_width = 1280;
  std::uint32_t physical_height = 720;
  float scale_factor = 1.0f;
  core::WorldContext world;
  core::ToolManager tools;
  core::InputState input;
  std::string last_reported_tool;
  std::optional<core::CursorKind> last_cursor;
  std::shared_ptr<const core::PluginRegistry> plugin_registry;
  core::SharedInteractionState interaction;
  std::optional<EventSink> event_sink;
  std::optional<CommitSink> commit_sink;
  std::shared_ptr<const core::ComponentRegistry> component_registry;
  // The components the registry's factories synchronise whole, read from it when it is installed; shared
  // with the commit records that write derived operations out.
  std::shared_ptr<const core::WholeSyncedKeys> whole_synced = std::make_shared<const core::WholeSyncedKeys>();
  double last_frame_ms = 0.0;
  bool read_only = false;
  bool commit_while_editing = false;
  bool rendering_enabled = true;
  // The delay the latest delayed render request asked for (it is carried out at once all the same).
  double last_render_delay_ms = 0.0;


  // Pointer routing and view control.
  // The events the application handles that a click on a read-only board may raise: an element's
  // ClickAction is forwarded only when it names one of these (and never one of the host's own events), so
  // whoever edits a board cannot make viewers' applications act on events they did not ask for.
  std::set<std::string, std::less<>> click_action_events;
  core::Vec2 pan_anchor;  // screen point of the last pan step
  // The held button that drives the running pan: the right one, or the left one while Space is down.
  std::uint16_t pan_button_bit = 0;
  bool space_held = false;  // Space turns a left drag into a pan while it is down outside text editing
  bool read_only_press_pending = false;
  core::Vec2 read_only_press;  // screen point of the pending left press on a read-only board
  double last_hover_dispatch_ms = 0.0;  // wall-clock time of the last hover move a tool saw
  double last_view_change_ms = 0.0;
  // Set by a view change; cleared once the view has been still for the redraw window.
  bool toolbar_hidden = false;

  // ---- Construction and set-up ----

  // Installs the component codecs; from then on coalesced edits of an element being edited are committed
  // without waiting for editing to end.
  void install_component_registry(std::shared_ptr<const core::ComponentRegistry> registry);
  // Installs the application's receiver (dropping an earlier one) and hands it every event that waited.
  void set_event_sink(EventSink sink);
  // Installs the receiver of merged commits (dropping an earlier one); an empty one hands commits back to
  // the event sink.
  void set_commit_sink(CommitSink sink);

  // ---- The frame ----

  // One frame into the target (its size in physical pixels, 0 counting as 1); returns the frame output.
  FrameRenderOutput update(const std::shared_ptr<gpu::TextureView>& target, std::uint32_t target_width,
                           std::uint32_t target_height);

  void request_render();
  // The desktop build has no timer-driven frame schedule, so a delayed request is an immediate one.
  void request_render_at(double delay_ms);
  bool needs_redraw() const;
  // A renderer that animates at its own pace (a GIF's frame delays, a playing card's progress) is due for
  // a frame: its delay has passed since the last frame. Such frames are paced, not activity.
  bool animation_due() const;
  // The time from now until the next paced frame is due (0 when it is); none when nothing is paced.
  std::optional<double> next_animation_in_ms() const;

  // ---- Small operations ----

  void resize(std::uint32_t width, std::uint32_t height, float scale, std::uint32_t physical_width,
              std::uint32_t physical_height);
  void activate_tool(std::string_view name, const nlohmann::json& settings);
  // Queues "tool" {"tool": name} when the active tool differs from the one last reported.
  void sync_tool_event();
  void configure_plugin(std::string_view name, const nlohmann::json& settings);
  // Settings of the whole board for every renderer, which each read what concerns them (whether the window
  // has the focus, whether the board's tab is shown), and a frame to show the change.
  void configure_renderers(const nlohmann::json& settings);
  // The colour the canvas is cleared to before the board is drawn (each channel 0 to 1, opaque).
  void set_clear_color(double r, double g, double b);
  // Settings for the one renderer of that name (the others are not told).
  void configure_renderer(std::string_view name, const nlohmann::json& settings);
  // The GPU the frames draw on from now, its pipelines prepared and the renderers sized.
  void attach_gpu(GpuState state);
  // Whether a frame was asked for since the last time this was asked (through `request_render`, an input
  // or a change the host made); the request is taken.
  bool take_redraw_request();
  // The application published the board state: the entities changed since then start again from none.
  void clear_published_changes();
  // Puts a board-wide resource that plug-ins read (the members' names and pictures, whether texts are shown
  // privately, ...) in place of the one before; every element is looked at again in the next frame.
  template <typename Resource>
  void set_board_resource(Resource resource) {
    world.resources.insert(std::move(resource));
    world.changes.structure_changed = true;
    request_render();
  }
  std::vector<core::Entity> selected_entities() const;

  // ---- Changes only this client sees ----
  // None of these is committed, sent or kept in the undo history.

  // A component of this client's own picture of an element (a playing sound's position, a notice on its
  // card, a marker the application's walks use) put in place of the one before, marked changed. False when
  // the entity is not alive.
  template <typename Component>
  bool set_local_component(core::Entity entity, Component component) {
    return world.insert_component(entity, std::move(component)).has_value();
  }
  // Takes such a component off; false when the entity had none.
  template <typename Component>
  bool remove_local_component(core::Entity entity) {
    return world.remove_component<Component>(entity).has_value();
  }
  // Replaces the element's component (registry JSON with its "type") in this client's world alone: what a
  // local decoder learned about the element, such as a sound's length. False when it did not apply.
  bool set_component_locally(core::Entity entity, const nlohmann::json& component);
  // A change a plug-in makes to the world that no command carries: a board resource whose readers it marks
  // itself, a layout pass over its elements, entity ids reserved for content about to load. A frame is asked
  // for when `change` answers true.
  bool change_world_locally(const std::function<bool(core::WorldContext&)>& change);

  // Carries out a tool's answer: the tool switch, its commands, its new elements and groups under fresh
  // ids, the new selection, its events, one commit and the zoom.
  void apply_tool_response(core::ToolResponse response);

  // ---- Commands and history ----

  // Applies the commands in order (spawn entities already given wire ids) and queues their commit; a
  // command that fails is left out of the commit.
  void apply_commands(std::vector<core::WorldCommand> commands);
  // Builds the commands an element makes against the world (which hands out their new entities), gives each
  // spawned entity a wire id of this client's range, and applies them as one local edit.
  using CommandBuilder = std::function<std::vector<core::WorldCommand>(core::WorldContext&)>;
  void apply_built_commands(const CommandBuilder& build);
  // A board's stored content as it is opened, before the first frame: spawns at their wire ids, no history
  // and no commit. With `consume` the commands' component JSON is moved into the world instead of copied
  // (the list is left with emptied components); `counts` reserves room for that many components of each
  // type first. A command that fails is logged and skipped.
  void apply_loaded_commands(std::vector<core::WorldCommand>& commands, bool consume,
                             std::span<const core::ComponentTypeCount> counts);
  // Commits the difference between `before` (the entity's component map taken before the caller changed
  // the world directly) and its components now.
  void commit_entity_edit(core::Entity entity, nlohmann::json before);
  // A panel's property change to the entities through the element plug-in of `kind`, as its own step.
  void apply_plugin_property(std::string_view kind, std::span<const core::Entity> entities,
                             const nlohmann::json& property);
  // Replays a history step backwards (undo) or forwards; true when at least one action was applied.
  bool apply_history(const nlohmann::json& step, bool undo);
  // The application's undo and redo: pending coalesced edits are committed as their own step first, then
  // the newest step moves to the other list when its replay applied something (and is dropped otherwise).
  HistoryReplay undo_step();
  HistoryReplay redo_step();
  // Whether the step applied.
  bool undo();
  bool redo();
  // Both history lists emptied: nothing before this point is undone or redone any more.
  void clear_history();
  // Commits the coalesced edits at once, and whatever else waits for the next frame's commit, as one step.
  void commit_pending_edits();
  // Commits the coalesced edits that are due (all of them when `force`), into PendingCommitActions.
  void commit_coalesced_edits(bool force);
  // Replaces the selected text (or inserts at the caret) of the element being edited; true on a change.
  bool replace_editing_text(std::string_view text);
  // An animated move that frames the world rectangle.
  void zoom_to_rect(const core::Rect& rect);

  // ---- Pointer input and view ----

  // One canvas event: view navigation, the reaction to a view change, the input snapshot, then read-only
  // clicks or routing to the active tool; ends with a flush of the event queue.
  void handle_pointer_input(BoardInput board_input);
  // An animated move of the view to the world point at the zoom.
  void set_view(float x, float y, float zoom);
  // Puts the view at the point and zoom at once: the camera, the view target and the input snapshot agree,
  // and a running flight no longer pulls the view elsewhere.
  void place_view(float x, float y, float zoom);
  struct SavedView {
    float x = 0.0f;
    float y = 0.0f;
    float zoom = 1.0f;
  };
  // The view a board opens with: the saved one at once (its zoom raised to at least 0.01), else a flight
  // that frames the content the last frame drew, when there is any.
  void set_initial_view(std::optional<SavedView> saved);
  // The live entity an id from a panel or an event names: its wire id's element, else (at or above 2^32) the
  // id read as an entity handle; none otherwise.
  std::optional<core::Entity> resolve_entity_id(std::uint64_t id) const;
  // The hit tests at the input snapshot's world position and zoom, narrowed by the render runtime's index.
  std::optional<core::Entity> topmost_selectable_at();
  std::optional<core::Entity> topmost_clickable_at();

  // ---- Copy and paste ----

  // Places the copied elements so that the copy's centre lands on the pointer's last board position, as one
  // undo step. The error is the reading failure; it is also logged.
  std::expected<void, std::string> paste_clipboard_payload(std::string_view text);
  // The same for a payload already read (and its schema version checked).
  void paste_clipboard_payload(core::ClipboardPayload payload);
  // Keeps the payload as the select tool's clipboard (what its own paste places); false when the board has no
  // select tool of its own kind.
  bool set_select_clipboard(const core::ClipboardPayload& payload);
  // Pasted text lands in the one element: it becomes the selection and enters editing with its text
  // replaced by the pasted one, as one undoable change (the text before the paste is what an undo brings
  // back). Elements without text take nothing.
  void paste_text_into_element(core::Entity element, std::string_view text);

  // ---- Events and commits ----

  // Appends the event; a "world_commit" first gets its operations derived and its entities in wire ids.
  void queue_event(core::UiEvent event);
  // Delivers what was queued, the frame's commits merged into one with a client event id, and records the
  // undo step.
  void flush_events();
  // Gives the entity a wire id from this client's range when it has none and the range can give one.
  void wire_id_for_entity(core::Entity entity);
  // The entity of a new element: mapped to the next wire id of this client's range, or a plain unmapped
  // entity while the range gives none.
  core::Entity allocate_element_entity();
  // Who this client is on the board: the actor of its stamps (the stamp clock restarts) and the prefix of
  // its client event ids (the counter restarts at 1).
  void set_client_identity(std::uint64_t actor, std::string event_prefix);
  // The service announced this session's id ordinal: new elements take wire ids of its range.
  void set_id_ordinal(std::uint64_t ordinal);
  core::Stamp next_stamp();

  // ---- Selection and element information ----

  // World-axis bounds of the entities as the selection frame sees them (drag overrides included).
  std::optional<core::Rect> selection_bounds(std::span<const core::Entity> entities) const;
  // The element's unrotated world rectangle, with its drag override when it has one.
  std::optional<core::Rect> entity_bounds(core::Entity entity) const;
  // The union of the group's members' world boxes in the group's own frame.
  std::optional<core::Rect> group_member_bounds(core::Entity group) const;
  // Registry key to component JSON; none without a component registry.
  std::optional<nlohmann::json> entity_components_json(core::Entity entity) const;
  // Whether some element plug-in handles the current selection itself.
  bool selection_claimed_by_plugin() const;

  void emit_selection_event(std::string_view reason);
  void emit_selection_update(std::string_view reason);
  void emit_viewport_event(bool interactive);
  // Completes a selection payload in place: plug-in properties, screen rectangles, the resolved bounds.
  void selection_event_payload(core::UiEvent& event) const;

  // Live entities only, in order.
  void select_entities(std::span<const core::Entity> entities);
  // None, an entity of generation 0 or one that is not alive selects nothing.
  void select_single(std::optional<core::Entity> entity);
  void prune_selection();
  void end_editing();
  // Ends in-place editing on every selected entity through its element behaviour, as a selection is about
  // to be replaced: a selected entity that was being edited is noted as edited and leaves the editing list,
  // and a redraw is asked for. Entities edited without being selected are left as they are.
  void run_selection_behavior_hook();
  // The element becomes the selection with its text in editing at its centre, so the user types it at once.
  // The selection it replaces ends its editing through its behaviours first; an entity edited without being
  // selected (a frame's title while its frame is selected) is ended after them, so that nothing stays in
  // editing beside the element.
  void edit_element_alone(core::Entity element);
  // Takes the group's members out of it and despawns it; anything but a group is left alone.
  void dissolve_group(core::Entity group, std::vector<core::Entity>& members);
  // A group that was never measured gets its bounds from its members, so that it can be framed; anything
  // else, and a group that has bounds, is left alone.
  void ensure_group_bounds(core::Entity group);

  // ---- Arranging the selection ----
  // Each is one undoable edit made in the world and recorded as one action; without a component registry
  // the edit is made but not recorded. An empty selection or a refused edit changes nothing.

  // Puts the selected elements (the members of selected groups in place of the groups) into a new group,
  // which becomes the selection; the action is committed with the next frame. Refused as a whole when any of
  // them hangs under a parent, is locked or belongs to a group other than a selected one, or when fewer than
  // two remain.
  void group_selection();
  // Dissolves the selected unlocked groups; their members join the selection.
  void ungroup_selection();
  // Moves the selected unlocked elements of the normal layer one step back (negative) or forward (positive):
  // just past the nearest unselected element in that direction whose bounds meet the selection's. A plug-in
  // that arranges one of them cancels the step.
  void step_selection_z_order(std::int32_t step);
  // Aligns (or spreads) the selected unlocked elements that have bounds, by their axis-aligned world boxes,
  // and commits at once.
  void align_selection(AlignMode mode);

  // The user's reaction `emoji` on the element is added or taken back, as one undo step.
  void toggle_sticker_reaction(core::Entity entity, std::string_view emoji, std::string_view user_id,
                               std::string_view display_name);

  // ---- Other users ----

  // The only way other users' edits enter the world. A batch of remote events is applied in order: id
  // ordinals first (the last one wins, those before a resync stay set); a resync anywhere drops the whole
  // batch (the report says so, and the caller reloads the board); commands and CRDT operations are applied
  // one event at a time, each event's operations converted against the world as the events before it left
  // it; spawn targets are reserved once, orphans swept at most once at the end, and the stamp clock raised
  // to the highest operation stamp seen. An event of operations that does not read is logged and skipped.
  // Collaborators' previews are not in the world between frames, so the batch meets the world as it is
  // stored. Does not request a render. A registry is given where the caller's board has its own; otherwise
  // the host's is used (and without one no component applies, while ordinals and a resync still do).
  RemoteBatchReport apply_remote_batch(std::span<RemoteEvent> events, const core::ComponentRegistry& registry);
  RemoteBatchReport apply_remote_batch(std::span<RemoteEvent> events);

  // Lays out the collaborators' cursors in the view; queues "remote_cursors" when the picture changed and
  // the interval since the last one has passed. Answers whether it queued.
  bool update_remote_cursors(double now_ms, double min_interval_ms);
  // Queues "remote_locks" when the boxes of the elements others hold changed.
  bool update_remote_locks(double now_ms);
  void set_remote_cursors_visible(bool visible);
  // A point of the sender's laser trail at the world point, in the sender's colour; the trail fades on its
  // own, and the frames go on while it does.
  void add_laser_trail(std::string_view sender, const std::array<float, 3>& colour, float x, float y);
  // Stores a collaborator's latest presence in place of what it sent before; the next frame shows it.
  void store_presence(std::string key, PresenceEntry entry);
  // A collaborator's presence that moves or holds elements arrived: when it `moved` them (transforms or a
  // handle edit), the previews the tools drew and the select tool's frame cache are dropped, so the next
  // frame builds them from the new positions; the interaction is redrawn either way.
  void refresh_remote_previews(bool moved);

 private:
  core::ToolCallContext tool_context(core::InteractionState& state);
  // The ordinary events in order, then the merged commit, then the last preview.
  void deliver(std::vector<core::UiEvent> outgoing, std::shared_ptr<const core::CommitRecord> commit,
               std::optional<core::UiEvent> preview);
  void record_undo_step(HistoryStep step);
  void step_view_animation(float seconds);
  void publish_frame_resources(float seconds);
  void run_active_tool();
  void maintain_z_orders();
  void queue_pending_world_output();
  void maintain_groups();
  void report_interactive_changes();
  void send_held_back_cursors(double now_ms);
  // The camera moved under the pointer or the wheel: what follows from that before the input goes on.
  void react_to_view_change(double now_ms);
  void rebuild_selection_outline();
  void handle_read_only_input(const core::ToolEvent& event);
  void route_to_active_tool(const core::ToolEvent& event, bool was_panning, bool view_changed, double now_ms);
  void report_cursor(const core::CursorKind& cursor);
  // Once the view has been still for the redraw window, the toolbar that its movement hid may show again.
  void release_toolbar_after_stillness(double now_ms);
  // Per-frame steps for other users' drags: read presence, put their transforms and handle edits into the
  // interaction state and size previews into the world; undone after the frame.
  void apply_remote_previews(double now_ms);
  void undo_remote_previews();
  bool replay_history_step(const nlohmann::json& step, bool undo);
  HistoryReplay move_history_step(bool undo);
  // Applies a local command list (despawns pruning the selection) and answers the history actions of the
  // commands that applied, their inverses read from the world before the list; `give_wire_ids` gives each
  // spawned entity a wire id first. The commands that got an action are moved into it (left moved-from).
  nlohmann::json::array_t apply_local_commands(std::span<core::WorldCommand> commands, bool give_wire_ids);
  // A tool response's new selection (entity, whether editing may begin on it), with its outline and event.
  void select_new_elements(std::span<const std::pair<core::Entity, bool>> entries);
  // The steps of `apply_tool_response`: the requested elements and groups made with their history actions
  // (true when they changed the selection), a group of new elements, and the response's commit queued.
  bool spawn_response_elements(core::ToolResponse& response, nlohmann::json::array_t& actions);
  core::Entity make_group_of(const std::vector<core::Entity>& members);
  void queue_response_commit(nlohmann::json::array_t actions, std::size_t command_actions);

  struct InsertedOverride {
    core::Entity entity;
    core::Transform transform;
  };
  // What this frame's remote previews changed, so that they last this frame only.
  struct RemotePreviews {
    std::vector<InsertedOverride> overrides;
    struct HandleEdit {
      core::Entity entity;
      std::uint32_t handle_id = 0;
      float x = 0.0f;
      float y = 0.0f;
    };
    std::optional<HandleEdit> handle_edit;  // stored as the handle edit preview
    // Entities resized by a collaborator's preview with their component maps from before.
    std::vector<std::pair<core::Entity, nlohmann::json>> resized;
  };
  RemotePreviews remote_previews_;
};

// Stacking value `value` in the normal layer, marked changed.
void set_z_index(core::WorldContext& world, core::Entity entity, std::int32_t value);

}  // namespace quillmere::renderer
