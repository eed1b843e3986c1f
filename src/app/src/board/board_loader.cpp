#include "kavelo/app/board/board_loader.hpp"

#include <exception>
#include <map>
#include <memory>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <nlohmann/json.hpp>

#include "kavelo/app/board/board_host_tasks.hpp"
#include "kavelo/app/board/board_realtime.hpp"
#include "kavelo/app/board/host_events.hpp"
#include "kavelo/app/board/media_upload.hpp"
#include "quillmere/client/board/object_keys.hpp"
#include "quillmere/client/realtime/messages.hpp"
#include "quillmere/client/realtime/session.hpp"
#include "quillmere/client/util/encoding.hpp"
#include "quillmere/renderer/host/host.hpp"
#include "quillmere/scene/snapshot_order.hpp"
#include "quillmere/scene/snapshot_text.hpp"

namespace kavelo::app {

namespace asio = boost::asio;
namespace client = quillmere::client;
using nlohmann::json;

namespace {

// Nothing of the board loaded before survives into this one; done before anything can fail.
void reset_board_presence(UiThreadSlots& slots, const std::string& owner_id) {
  slots.board_owner_id = owner_id;
  slots.follow_target.reset();
  slots.follow_flag = false;
  slots.presenter.reset();
  slots.followers.clear();
  slots.presenting = false;
  slots.last_broadcast_view.reset();
  slots.presence_outbox.clear();
}

std::expected<std::unique_ptr<asio::io_context>, std::string> make_board_runtime() {
  try {
    // One thread drives it, so the engine's tasks need no locks.
    return std::make_unique<asio::io_context>(1);
  } catch (const std::exception& error) {
    return std::unexpected(std::string("runtime build: ") + error.what());
  }
}

json loading_payload(const quillmere::renderer::Host& host) {
  const auto& progress = host.load_progress();
  return json{{"active", progress.active()}, {"loaded", progress.loaded()}, {"total", progress.total()}};
}

// Connects the instance to a new realtime loop spawned on the board's runtime.
void start_realtime(BoardInstance& board, const BoardServiceLink& link, std::string_view display_name,
                    std::string user_id) {
  board.service = BoardServiceAccess{link.api_base, link.token};
  board.session_id = client::new_uuid_v4_string();

  auto [events_tx, events_rx] = client::make_channel<client::RealtimeEvent>();
  auto [presence_tx, presence_rx] = client::make_channel<client::RemotePreview>();
  auto [participants_tx, participants_rx] = client::make_channel<client::ParticipantList>();
  auto [outgoing_tx, outgoing_rx] = client::make_channel<client::RealtimeOutgoing>();

  board.events_rx = std::move(events_rx);
  board.presence_rx = std::move(presence_rx);
  board.participants_rx = std::move(participants_rx);
  board.outgoing_tx = outgoing_tx;
  auto loop_state = std::make_unique<BoardRealtimeLoop>();
  loop_state->status = std::make_shared<client::RealtimeStatus>();
  board.realtime_outbox = [outgoing = std::move(outgoing_tx)](const json& payload) {
    outgoing.send(client::RealtimeOutgoing{client::RealtimeOutgoing::Preview{payload}});
  };

  auto& host = *board.engine;
  host.queue_event(quillmere::core::UiEvent{"loading", loading_payload(host)});
  host.sync_tool_event();

  client::RealtimeChannels channels{std::move(events_tx), std::move(presence_tx), std::move(participants_tx),
                                    std::move(outgoing_rx)};
  auto config = board_realtime_config(link, board.session_id, display_name, std::move(user_id));
  config.read_only = host.read_only;
  auto loop = client::realtime_loop(std::move(config), std::move(channels), loop_state->status);
  asio::co_spawn(*board.board_runtime, std::move(loop),
                 asio::bind_cancellation_slot(loop_state->stop.slot(), asio::detached));
  board.realtime = std::move(loop_state);

  // Media uploads go through the same service connection and place their elements through this queue.
  auto [spawn_tx, spawn_rx] = client::make_channel<SpawnRequest>();
  board.spawn_tx = std::move(spawn_tx);
  board.spawn_rx = std::move(spawn_rx);
  board.upload_workers = std::make_unique<BoardUploadWorkers>();
}

// Where the host's flushed events go: the board's own commits and previews out over its connection, the rest
// into the dispatcher's slots. A board without a connection still has its events decoded; what it would
// send goes nowhere, rather than piling up in the host for as long as the board is open.
HostEventSink board_event_sink(const BoardInstance& board) {
  if (board.outgoing_tx) return HostEventSink{board.session_id, *board.outgoing_tx};
  auto [outgoing_tx, unread] = client::make_channel<client::RealtimeOutgoing>();
  return HostEventSink{board.session_id, std::move(outgoing_tx)};
}

// A snapshot read from its text: the text is freed once read.
std::expected<quillmere::scene::SnapshotText, std::string> read_state_text(
    BoardSource& source, const quillmere::core::ComponentRegistry& registry) {
  auto snapshot = quillmere::scene::read_snapshot_text(source.state_text, registry);
  std::string().swap(source.state_text);
  if (!snapshot) {
    // The sources check the text on its way in, so a parse fault is not expected here; it reads as theirs.
    auto& error = snapshot.error();
    return std::unexpected(error.parse ? "parse json: " + error.message : std::move(error.message));
  }
  return std::move(*snapshot);
}

// The URLs of the object keys, written beside them in the components that may name one: only a member
// name holding "object_key" gets a URL, and a name written with escapes may spell it.
quillmere::scene::SnapshotApplyOptions object_url_change(const std::map<std::string, std::string>& urls) {
  quillmere::scene::SnapshotApplyOptions options;
  if (urls.empty()) return options;
  options.changes = [](std::string_view text) {
    return text.find("object_key") != std::string_view::npos || text.find("\\u") != std::string_view::npos;
  };
  options.change = [writer = std::make_shared<client::ObjectUrlWriter>(urls)](json& component) {
    writer->write(component);
  };
  return options;
}

// The spawn commands of a source built in code, from its state's tree.
std::expected<std::vector<quillmere::core::WorldCommand>, std::string> state_commands(
    BoardSource& source, const quillmere::core::ComponentRegistry& registry, quillmere::scene::SnapshotFacts& facts) {
  json state = std::move(source.state).take();
  return quillmere::scene::snapshot_to_commands(std::move(state), registry, facts);
}

// The presigned URLs beside the object keys of the spawned components, as the key walk writes them, through
// one writer: its index of every URL built once per component would cost the board's size times its keys.
void write_object_urls(std::vector<quillmere::core::WorldCommand>& commands,
                       const std::map<std::string, std::string>& urls) {
  client::ObjectUrlWriter writer(urls);
  for (auto& command : commands) {
    if (auto* spawn = std::get_if<quillmere::core::WorldCommand::Spawn>(&command.kind)) {
      for (json& component : spawn->components) writer.write(component);
    }
  }
}

}  // namespace

client::RealtimeConfig board_realtime_config(const BoardServiceLink& link, std::string session_id,
                                             std::string_view display_name, std::string user_id) {
  client::RealtimeConfig config;
  config.display_name = client::realtime_display_name(display_name);
  config.ws_url = client::realtime_ws_url(link.api_base, link.board_id, session_id, config.display_name);
  config.api_base = link.api_base;
  config.board_id = link.board_id;
  config.session_id = std::move(session_id);
  config.token = link.token;
  config.start_seq = link.last_seq;
  config.journal_path = link.journal_path;
  config.user_id = std::move(user_id);
  return config;
}

std::expected<std::unique_ptr<BoardInstance>, std::string> load_board(UiThreadSlots& slots,
                                                                      const SharedBoardState& shared,
                                                                      std::string board_id, BoardSource source,
                                                                      BoardEngineOptions options) {
  reset_board_presence(slots, source.owner_id);
  auto runtime = make_board_runtime();
  if (!runtime) return std::unexpected(std::move(runtime.error()));

  // The engine's plug-ins come first: the snapshot's load order is the answers of their factories.
  BoardEngine engine = start_board_engine(options);
  const quillmere::core::ComponentRegistry& registry = *engine.registry;
  if (!source.state_text.empty()) {
    // The state's text is read entity by entity, each component created from its text as its spawn is
    // applied; the catch-up events were recorded after the snapshot and apply to the entities it spawns.
    auto snapshot = read_state_text(source, registry);
    if (!snapshot) return std::unexpected(std::move(snapshot.error()));
    const auto urls = object_url_change(source.object_urls);
    engine = build_board_engine(std::move(engine), std::move(*snapshot), std::move(source.commands), urls,
                                source.grid_type, source.background_color, source.saved_view, options);
  } else {
    quillmere::scene::SnapshotFacts facts;
    auto commands = state_commands(source, registry, facts);
    if (!commands) return std::unexpected(std::move(commands.error()));
    if (!source.object_urls.empty()) write_object_urls(*commands, source.object_urls);
    options.component_types = facts.component_types;
    // The ordering saw every snapshot component's type; a catch-up spawn could still bring a grid, so
    // without one in the snapshot the build looks for itself then.
    if (facts.spawns_grid || source.commands.empty()) options.spawns_grid = facts.spawns_grid;
    // The catch-up events were recorded after the snapshot: they apply to the entities it spawns.
    commands->reserve(commands->size() + source.commands.size());
    for (auto& command : source.commands) commands->push_back(std::move(command));
    engine = build_board_engine(std::move(engine), std::move(*commands), source.grid_type, source.background_color,
                                source.saved_view, options);
  }
  auto board = std::make_unique<BoardInstance>(std::move(board_id));
  board->engine = std::move(engine.host);
  board->board_runtime = std::move(*runtime);
  if (source.service) start_realtime(*board, *source.service, shared.display_name(), shared.current_user_id());
  install_host_event_sink(*board->engine, slots, board_event_sink(*board));
  return board;
}

BoardLoader real_board_loader(const quillmere::utils::Clock* clock) {
  return [clock](UiThreadSlots& slots, const std::string& board_id, const std::shared_ptr<quillmere::gpu::Device>& device,
                 const std::shared_ptr<quillmere::gpu::Queue>&, BoardSource source) {
    BoardEngineOptions options;
    options.device = device;
    options.clock = clock;
    return load_board(slots, shared_board_state(), board_id, std::move(source), std::move(options));
  };
}

}  // namespace kavelo::app
