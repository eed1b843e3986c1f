#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "kavelo/app/board/board_operations.hpp"
#include "kavelo/app/board/element_rules.hpp"
#include "quillmere/core/ecs/entity.hpp"

namespace quillmere::core {
struct WorldCommand;
struct WorldContext;
}  // namespace quillmere::core

// The rules of the built-in element kinds, one maker per kind (each in its `<kind>_rules.cpp`), and the
// list the built-in registry is made of. The commands only an element knows how to build come in as hooks:
// a kind made without them answers its events by changing nothing.
namespace kavelo::app {

// The commands that add one new node under `parent`: on the side given (the element chooses when none) and
// at the order given (after the last child when none). The new node's spawn command comes with them; the
// world only hands out the new node's id.
using MindMapNodeCommands = std::function<std::vector<quillmere::core::WorldCommand>(
    quillmere::core::WorldContext& world, quillmere::core::Entity parent, std::optional<std::string> side,
    std::optional<std::int64_t> order)>;
// A node's component as the actions change one field of it and write it back; none for an entity that is no
// node.
using MindMapNodeJson =
    std::function<std::optional<nlohmann::json>(const quillmere::core::WorldContext& world, quillmere::core::Entity node)>;
// Lays the mind-map trees out again after their nodes changed.
using MindMapLayout = std::function<void(quillmere::core::WorldContext& world)>;

// Row and column buttons (select, insert) and the merge button of selected cells.
ElementKindRules table_rules(TableChangeCommands change_commands = {});
// A node's add and collapse buttons, and the node's shape, colour and (for a root) layout controls. A hook
// left empty is the mind-map element's own.
ElementKindRules mindmap_rules(MindMapNodeCommands node_commands = {}, MindMapLayout layout = {},
                               MindMapNodeJson node_json = {});
ElementKindRules layout_rules();
ElementKindRules line_rules();
// The free-hand strokes: "pen", "highlighter" and "freedraw" each open their style popup.
ElementKindRules pen_rules(std::string kind);
ElementKindRules shape_rules();
ElementKindRules frame_rules();
ElementKindRules task_card_rules();
// The media kinds: "audio", "video", "pdf", "image" and "file".
ElementKindRules media_rules(std::string kind);
ElementKindRules eraser_rules();
ElementKindRules text_rules();
ElementKindRules sticker_rules();
ElementKindRules svg_rules();
ElementKindRules animation_rules();
// The kinds that own no element of their own: the board's grid (its pattern and the board's background
// colour follow the board's settings), and links on elements.
ElementKindRules grid_rules();
ElementKindRules link_rules();

// Every built-in kind's rules, in the order their toolbar sections appear.
std::vector<ElementKindRules> builtin_kind_rules();

}  // namespace kavelo::app
