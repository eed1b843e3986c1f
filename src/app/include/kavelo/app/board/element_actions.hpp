#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kavelo/app/board/board_operations.hpp"
#include "quillmere/core/ecs/entity.hpp"

namespace quillmere::core {
struct WorldCommand;
struct WorldContext;
}  // namespace quillmere::core

// What the element kinds with controls of their own (tables, mind maps) give the dispatcher, which acts
// on their clicks: the commands only the element knows how to build. The element plug-ins install them
// once for the process; a click on a kind that has installed nothing changes nothing.
namespace kavelo::app {

// The commands that add one new node under `parent`: on the side given (the element chooses when none) and
// at the order given (after the last child when none). The new node's spawn command comes with them.
using MindMapNodeCommands = std::function<std::vector<quillmere::core::WorldCommand>(
    const quillmere::core::WorldContext& world, quillmere::core::Entity parent, std::optional<std::string> side,
    std::optional<std::int64_t> order)>;
// Lays the mind-map trees out again after their nodes changed.
using MindMapLayout = std::function<void(quillmere::core::WorldContext& world)>;

struct ElementActions {
  TableChangeCommands table_change_commands;
  MindMapNodeCommands mind_map_node_commands;
  MindMapLayout mind_map_layout;
};

// The process's one set.
ElementActions& element_actions();

}  // namespace kavelo::app
