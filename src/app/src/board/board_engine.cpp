/*
 * Builds the renderer host behind a board and puts its first content into it, either from a list
 * of commands or from a snapshot followed by later commands. start_board_engine makes a host with
 * an identity but no board content; a shared build step then runs a fill function on it,
 * configures the background plug-ins and sets the view. That order matters, because fitting the
 * view reads the world the fill has written. The build_board_engine overloads differ in the fill
 * they pass and in whether the engine was started beforehand.
 */
#include "kavelo/app/board/board_engine.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <utility>
#include <variant>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "kavelo/app/board/element_rules.hpp"
#include "quillmere/core/commands/apply_command.hpp"
#include "quillmere/core/commands/entity_hierarchy.hpp"
#include "quillmere/core/components/component_factory.hpp"
#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/crdt/stamp.hpp"
#include "quillmere/core/text/text_edit_guard.hpp"
#include "quillmere/gpu/device.hpp"
#include "quillmere/plugins/builtin/builtin_plugins.hpp"
#include "quillmere/renderer/host/host.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"
#include "quillmere/scene/grid_entity.hpp"
#include "quillmere/scene/host_build.hpp"
#include "quillmere/scene/snapshot_text.hpp"
#include "quillmere/utils/clock.hpp"
#include "quillmere/utils/log.hpp"

namespace kavelo::app {

namespace core = quillmere::core;
namespace renderer = quillmere::renderer;

namespace {

// Engines built so far in this process; two engines of one millisecond differ by this term of the actor.
std::atomic<std::uint64_t> engines_built{0};

void give_identity(renderer::Host& host, const quillmere::utils::Clock* clock) {
  // fetch_add gives each caller a different number even when engines are built on several threads.
  // Relaxed order is enough because no other data is published through the counter.
  const std::uint64_t builds_before = engines_built.fetch_add(1, std::memory_order_relaxed);
  // A test's clock counts whole milliseconds; the real one gives the nanoseconds the prefix is made of.
  host.set_client_identity(board_actor_id(host.clock->now_unix_ms(), builds_before),
                           clock != nullptr ? fmt::format("{:x}", host.clock->now_unix_ms() * std::uint64_t{1'000'000})
                                            : client_event_prefix_at(std::chrono::system_clock::now()));
}

}  // namespace

// The special members are defined here, where host.hpp is included, because destroying the
// unique_ptr to renderer::Host needs the complete type.
BoardEngine::BoardEngine() = default;
BoardEngine::BoardEngine(BoardEngine&&) noexcept = default;
BoardEngine& BoardEngine::operator=(BoardEngine&&) noexcept = default;
BoardEngine::~BoardEngine() = default;

// No frame has run yet, so the content is read from the world rather than from what a frame drew.
void fit_board_content(renderer::Host& host) {
  const auto content = host.render_runtime().world_content_bounds(host.world_state());
  const float width = host.camera().width;
  const float height = host.camera().height;
  // With no content, or a viewport under one pixel, there is nothing to fit and the view stays as
  // it was.
  if (!content || width < 1.0f || height < 1.0f) return;
  // The extent is raised to at least 1, so a single point or a flat line does not divide by zero.
  const float across = width / std::max(content->max_x - content->min_x, 1.0f);
  const float down = height / std::max(content->max_y - content->min_y, 1.0f);
  // std::min returns its first argument when either one is NaN, so a NaN in across would win; a
  // NaN in down already yields across.
  const float fit = std::isnan(across) ? down : std::min(across, down);
  // The factor 0.9 leaves a margin around the content. Content of 2560 × 720 in a 1280 × 720 view
  // gives 0.5 across and 1 down, so the fit is 0.5 and the zoom 0.45 before clamping.
  const float zoom = std::clamp(0.9f * fit, core::ViewportAnimation::min_zoom, core::ViewportAnimation::max_zoom);
  host.set_view((content->min_x + content->max_x) * 0.5f, (content->min_y + content->max_y) * 0.5f, zoom);
}

std::uint64_t board_actor_id(std::uint64_t unix_ms, std::uint64_t builds_before) {
  return core::host_actor(unix_ms, builds_before);
}

// Writes the nanoseconds since the clock's epoch in lowercase hexadecimal; one millisecond after
// it gives "f4240".
std::string client_event_prefix_at(std::chrono::system_clock::time_point now) {
  const auto since = now.time_since_epoch();
  // A time before the epoch is negative and would wrap to a huge number in the unsigned cast
  // below.
  if (since.count() < 0) return "0";
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
  return fmt::format("{:x}", static_cast<std::uint64_t>(nanos));
}

namespace {

// `fill` puts the board's first content into the host's world of the engine `started` began.
BoardEngine build_engine(BoardEngine&& started,
                         const std::function<void(renderer::Host&, const BoardEngineOptions&)>& fill,
                         std::string_view grid_type, std::string_view background_color,
                         std::optional<BoardView> saved_view, const BoardEngineOptions& options) {
  // Takes the host out of the started engine, which must still own one; that engine is left
  // without a host.
  std::unique_ptr<renderer::Host> host = std::move(started.host);
  fill(*host, options);

  const ElementRules& rules = options.element_rules ? *options.element_rules : *builtin_element_rules();
  // Every kind that draws the background gets the same grid type and colour; other kinds keep
  // their configuration.
  for (const ElementKindRules& kind : rules.kinds()) {
    if (!kind.draws_background) continue;
    host->configure_plugin(kind.kind, nlohmann::json{{"gridType", std::string(grid_type)},
                                                     {"backgroundColor", std::string(background_color)}});
  }

  // A saved view takes precedence. Without one, the view is fitted to the content, which works
  // only because the fill has already run.
  if (saved_view) {
    host->set_initial_view(renderer::Host::SavedView{saved_view->x, saved_view->y, saved_view->zoom});
  } else {
    fit_board_content(*host);
  }

  BoardEngine engine;
  // Read before the next line moves the host away; after that the local pointer is null.
  engine.registry = host->component_registry;
  engine.host = std::move(host);
  return engine;
}

// Starts an engine and fills it in one go. The options are taken by value because
// start_board_engine moves the device out of them; the remaining settings are still needed by the
// build step.
BoardEngine build_engine(const std::function<void(renderer::Host&, const BoardEngineOptions&)>& fill,
                         std::string_view grid_type, std::string_view background_color,
                         std::optional<BoardView> saved_view, BoardEngineOptions options) {
  BoardEngine started = start_board_engine(options);
  return build_engine(std::move(started), fill, grid_type, background_color, saved_view, options);
}

void fill_with_commands(renderer::Host& host, std::vector<core::WorldCommand>& commands, bool consume,
                        const BoardEngineOptions& options) {
  (void)host.change_world_locally([&](core::WorldContext& world) {
    // Runs before the commands are applied and sees both the list and the world; spawns_grid is
    // passed on from the options.
    quillmere::scene::ensure_grid_entity(commands, world, *host.component_registry, options.spawns_grid);
    return false;
  });
  // The consume flag comes from the overload used: false for a list the caller keeps, true for one
  // it has given up.
  host.apply_loaded_commands(commands, consume, options.component_types);
}

// The fill of a board opened from its snapshot's text.
std::function<void(renderer::Host&, const BoardEngineOptions&)> snapshot_fill(
    quillmere::scene::SnapshotText& snapshot, std::vector<core::WorldCommand>& later,
    const quillmere::scene::SnapshotApplyOptions& apply) {
  // The lambda refers to the snapshot, the later commands and the options of the caller, so it
  // must run while they are alive, and only once, because the snapshot is moved out. It ignores
  // the engine options, so spawns_grid and component_types have no effect on this path.
  return [&](renderer::Host& host, const BoardEngineOptions&) {
    (void)host.change_world_locally([&](core::WorldContext& world) {
      // A copy, so that the opening settings do not alter the caller's options.
      quillmere::scene::SnapshotApplyOptions opening = apply;
      opening.opening = true;
      // The later commands are made known to the snapshot step first and are applied after it,
      // below.
      opening.later = later;
      (void)quillmere::scene::apply_snapshot_text(world, *host.component_registry, std::move(snapshot), opening);
      return false;
    });
    // The catch-up after the snapshot, as the engine applies loaded commands (it also marks the world's
    // structure changed for the first frame).
    host.apply_loaded_commands(later, true, {});
  };
}

}  // namespace

// Returns an engine without board content or a chosen view, ready for the overloads that accept a
// started engine. The options are not const because a device, if present, is moved into the host.
BoardEngine start_board_engine(BoardEngineOptions& options) {
  // Plug-ins, tools ("select" active and reported), the component registry and the 1280 × 720 size.
  quillmere::scene::HostBuildOptions build;
  build.plugin_config_text = options.plugin_config_text;
  build.clock = options.clock;
  const quillmere::scene::PluginConstructors& constructors =
      options.constructors ? *options.constructors : quillmere::plugins::builtin::builtin_plugin_constructors();
  std::unique_ptr<renderer::Host> host = quillmere::scene::build_host(constructors, build);
  // Comes after the host is built, since the identity reads the host's clock, and before any board
  // content goes in.
  give_identity(*host, options.clock);
  (void)host->change_world_locally([](core::WorldContext& world) {
    world.insert_resource(core::text::TextEditGuard{});
    return false;
  });

  // Attaching the GPU initialises the renderers' pipelines, logs the back end and sizes the renderers.
  if (options.device) host->attach_gpu(renderer::headless_gpu_state(std::move(options.device)));

  BoardEngine engine;
  // The registry is copied first, as the host is moved on the next line.
  engine.registry = host->component_registry;
  engine.host = std::move(host);
  return engine;
}

// For a caller that keeps its commands: the fill is told not to consume them. Capturing the list
// by reference is sound because the fill runs before this function returns.
BoardEngine build_board_engine(std::vector<core::WorldCommand>& commands, std::string_view grid_type,
                               std::string_view background_color, std::optional<BoardView> saved_view,
                               BoardEngineOptions options) {
  return build_engine(
      [&commands](renderer::Host& host, const BoardEngineOptions& built) { fill_with_commands(host, commands, false, built); },
      grid_type, background_color, saved_view, std::move(options));
}

// For a caller that gives its commands up, which lets the fill consume them.
BoardEngine build_board_engine(std::vector<core::WorldCommand>&& commands, std::string_view grid_type,
                               std::string_view background_color, std::optional<BoardView> saved_view,
                               BoardEngineOptions options) {
  return build_engine(
      [&commands](renderer::Host& host, const BoardEngineOptions& built) { fill_with_commands(host, commands, true, built); },
      grid_type, background_color, saved_view, std::move(options));
}

// Opens a board from a snapshot; both the snapshot and the later commands are used up by the
// build.
BoardEngine build_board_engine(quillmere::scene::SnapshotText&& snapshot, std::vector<core::WorldCommand>&& later,
                               const quillmere::scene::SnapshotApplyOptions& apply, std::string_view grid_type,
                               std::string_view background_color, std::optional<BoardView> saved_view,
                               BoardEngineOptions options) {
  return build_engine(snapshot_fill(snapshot, later, apply), grid_type, background_color, saved_view, std::move(options));
}

// Continues an engine from start_board_engine, so the device in the options is not looked at again
// and they can stay const.
BoardEngine build_board_engine(BoardEngine&& started, std::vector<core::WorldCommand>&& commands,
                               std::string_view grid_type, std::string_view background_color,
                               std::optional<BoardView> saved_view, const BoardEngineOptions& options) {
  return build_engine(
      std::move(started),
      [&commands](renderer::Host& host, const BoardEngineOptions& built) { fill_with_commands(host, commands, true, built); },
      grid_type, background_color, saved_view, options);
}

// The snapshot counterpart for a started engine; the fill is the same as when the engine is
// started here.
BoardEngine build_board_engine(BoardEngine&& started, quillmere::scene::SnapshotText&& snapshot,
                               std::vector<core::WorldCommand>&& later,
                               const quillmere::scene::SnapshotApplyOptions& apply, std::string_view grid_type,
                               std::string_view background_color, std::optional<BoardView> saved_view,
                               const BoardEngineOptions& options) {
  return build_engine(std::move(started), snapshot_fill(snapshot, later, apply), grid_type, background_color,
                      saved_view, options);
}

}  // namespace kavelo::app
