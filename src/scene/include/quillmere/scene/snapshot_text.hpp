#pragma once

#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/commands/apply_command.hpp"
#include "quillmere/core/commands/world_command.hpp"
#include "quillmere/scene/snapshot_order.hpp"

namespace quillmere::core {
class ComponentRegistry;
struct WorldContext;
}  // namespace quillmere::core

namespace quillmere::scene {

// One component of a snapshot read from its text: its "type" (empty when it has none that is a text) and
// the component's own JSON text.
struct SnapshotComponentText {
  std::string_view type;
  std::string_view text;
};

// One spawn of it: the entity in wire form and its kept components in load order, the positions
// [first, first + count) of the snapshot's component list.
struct SnapshotSpawnText {
  core::Entity entity;
  std::size_t first = 0;
  std::size_t count = 0;
};

// A board snapshot read from its text for opening the board: the spawns in the order and with the
// components snapshot_to_commands gives, each component kept as its text, so that no JSON tree is built
// before the world takes the component. The texts point into this value's own copy of the snapshot text.
// A text the direct reader leaves to the tree of the whole text (a fault, nesting past the limit, a key
// written twice where the later one counts, a number out of range) comes as that tree's commands instead.
struct SnapshotText {
  std::unique_ptr<char[]> text;  // the snapshot's text with the parser's padding after it
  std::vector<SnapshotSpawnText> spawns;
  std::vector<SnapshotComponentText> components;
  std::deque<std::string> unescaped_types;  // types written with escapes, which the texts cannot show
  SnapshotFacts facts;
  std::optional<std::vector<core::WorldCommand>> tree_commands;
};

// The simdjson kernel whose on-demand code the reader runs, the one the build's flags allow ("fallback" for
// every x86-64 processor); the parser's first stage, which indexes the text, runs the processor's best.
std::string_view snapshot_text_reader_name();

// The snapshot read from its text, or the refusal snapshot_text_to_commands gives (the same verdicts and
// messages as parse_nested_json and snapshot_to_commands of its result).
// The load order is the answers of the registry's factories, as snapshot_to_commands takes them.
std::expected<SnapshotText, SnapshotTextError> read_snapshot_text(std::string_view text,
                                                                  const core::ComponentRegistry& registry);

// The snapshot as spawn commands, each component's tree built from its text.
std::expected<std::vector<core::WorldCommand>, SnapshotTextError> snapshot_text_commands(SnapshotText&& snapshot);

// How apply_snapshot_text applies a snapshot.
struct SnapshotApplyOptions {
  // As a board engine opens its stored content (Host::apply_loaded_commands): no factory's after_command
  // runs, and a spawn that fails is logged as "apply_command failed: " and its error. Otherwise as a
  // received batch (apply_remote_commands), whose failures read "remote apply_command failed: ".
  bool opening = false;
  // The commands applied after the snapshot (its catch-up): the grid goes in front only when neither
  // carries one, under an identifier that neither names. They are not applied here.
  std::span<const core::WorldCommand> later;
  // A change to some components before they are created: those whose text `changes` answers true for
  // are created from their trees after `change` ran on them. `changes` must answer true for every
  // component `change` would alter, and `change` leaves alone what it need not change: a snapshot left to
  // the tree has it run on every component. Both or neither.
  std::function<bool(std::string_view component_text)> changes;
  std::function<void(nlohmann::json& component)> change;
};

// Opens the snapshot in the world as ensure_grid_entity and apply_remote_commands of its commands (with the
// counts by type) would, building each component's tree only when its spawn is applied and dropping it
// right after, so that the trees of the whole board are never held at once. The snapshot's text goes when
// it returns.
core::RemoteApplyReport apply_snapshot_text(core::WorldContext& world, const core::ComponentRegistry& registry,
                                            SnapshotText snapshot, const SnapshotApplyOptions& options = {});

}  // namespace quillmere::scene
