#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quillmere/core/commands/world_command.hpp"

namespace quillmere::core {
class ComponentRegistry;
struct ComponentTypeCount;
}
namespace quillmere::gpu {
class Device;
}
namespace quillmere::renderer {
struct Host;
}
namespace quillmere::scene {
struct PluginConstructors;
struct SnapshotText;
struct SnapshotApplyOptions;
}
namespace quillmere::utils {
class Clock;
}

namespace kavelo::app {

class ElementRules;

// The view a user last left a board with: the world point at the centre of the view and the zoom.
struct BoardView {
  float x = 0.0f;
  float y = 0.0f;
  float zoom = 1.0f;
  friend bool operator==(const BoardView&, const BoardView&) = default;
};

struct BoardEngineOptions {
  // The board's GPU device; without one the engine prepares frames but draws nothing.
  std::shared_ptr<quillmere::gpu::Device> device;
  // Every time the engine reads comes from here; the system clock when null. Must outlive the engine.
  const quillmere::utils::Clock* clock = nullptr;
  // The plug-in list; the built-in one when empty.
  std::string_view plugin_config_text;
  // The objects of the list's rows; the program's built-in plug-ins when null.
  const quillmere::scene::PluginConstructors* constructors = nullptr;
  // Whether a spawn of the commands carries a grid, when the caller already knows it (the snapshot
  // ordering reports it); the build reads every component's type when absent.
  std::optional<bool> spawns_grid;
  // How many components of each type the commands' spawns carry, when the caller counted them on its way
  // (the snapshot's text reader does): the storages are then sized once before the spawns are applied.
  // Must outlive the build.
  std::span<const quillmere::core::ComponentTypeCount> component_types;
  // The kinds' rules, which name the kind that draws the background; the built-in ones when null. Must
  // outlive the build.
  const ElementRules* element_rules = nullptr;
};

// A running board engine and the component registry it shares.
struct BoardEngine {
  std::unique_ptr<quillmere::renderer::Host> host;
  std::shared_ptr<const quillmere::core::ComponentRegistry> registry;

  BoardEngine();
  BoardEngine(BoardEngine&&) noexcept;
  BoardEngine& operator=(BoardEngine&&) noexcept;
  ~BoardEngine();
};

// Builds the engine of one open board and fills it with the board's first content: plug-ins, tools with
// "select" active, a 1280 × 720 view, the GPU, the background grid (put at the front of `commands` when no
// spawn there has one), the commands in order, the grid settings and the first view (the saved one at
// once, else an animated fit of the content). It cannot fail: a command that does not apply is logged and
// skipped, one naming an unknown entity is skipped silently.
BoardEngine build_board_engine(std::vector<quillmere::core::WorldCommand>& commands, std::string_view grid_type,
                               std::string_view background_color, std::optional<BoardView> saved_view,
                               BoardEngineOptions options = {});
// The same for a list the caller gives up (the loader's): the component JSON moves into the world.
BoardEngine build_board_engine(std::vector<quillmere::core::WorldCommand>&& commands, std::string_view grid_type,
                               std::string_view background_color, std::optional<BoardView> saved_view,
                               BoardEngineOptions options = {});
// The same for a board opened from its snapshot's text (scene::read_snapshot_text): the grid in front when
// neither the snapshot nor `later` carries one, the snapshot's spawns with each component created from its
// text as its spawn is applied (those `apply` picks from their trees after its change), then `later`, the
// commands recorded after the snapshot. The options' counts and grid flag are the snapshot's own.
BoardEngine build_board_engine(quillmere::scene::SnapshotText&& snapshot,
                               std::vector<quillmere::core::WorldCommand>&& later,
                               const quillmere::scene::SnapshotApplyOptions& apply, std::string_view grid_type,
                               std::string_view background_color, std::optional<BoardView> saved_view,
                               BoardEngineOptions options = {});

// The first step of build_board_engine alone: the engine's host with its plug-ins, tools, component
// registry, identity and the options' GPU (moved out of them), and no content yet, for a caller that reads
// the board's content with the engine's own registry before filling it (the snapshot's load order is the
// registry's factories' answers).
BoardEngine start_board_engine(BoardEngineOptions& options);
// build_board_engine of the list or of the snapshot's text on an engine start_board_engine began with
// the same options.
BoardEngine build_board_engine(BoardEngine&& started, std::vector<quillmere::core::WorldCommand>&& commands,
                               std::string_view grid_type, std::string_view background_color,
                               std::optional<BoardView> saved_view, const BoardEngineOptions& options);
BoardEngine build_board_engine(BoardEngine&& started, quillmere::scene::SnapshotText&& snapshot,
                               std::vector<quillmere::core::WorldCommand>&& later,
                               const quillmere::scene::SnapshotApplyOptions& apply, std::string_view grid_type,
                               std::string_view background_color, std::optional<BoardView> saved_view,
                               const BoardEngineOptions& options);

// Starts the animated move that frames the world's content in the host's current view size (nothing for an
// empty board). The build runs it for a board without a saved view; the first canvas size runs it again,
// since a zoom chosen for the build's 1280 × 720 would cut the content off in a smaller canvas.
void fit_board_content(quillmere::renderer::Host& host);

// The CRDT actor of the engine built after `builds_before` others: (ms << 16) xor (n × 0x779B97F4A7C15),
// kept to 52 bits.
std::uint64_t board_actor_id(std::uint64_t unix_ms, std::uint64_t builds_before);

// Nanoseconds since the Unix epoch in lower-case hexadecimal; "0" for a time before the epoch.
std::string client_event_prefix_at(std::chrono::system_clock::time_point now);

}  // namespace kavelo::app
