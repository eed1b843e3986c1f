/*
 * Copies the world's mind map nodes into a table, links each to its parent's position there, and
 * works out which nodes lie under a collapsed ancestor. The nodes must be gathered and indexed
 * before parents can be looked up. The hidden walk then follows those parent positions and needs
 * no access to the world.
 */
#include "layout/mind_map_node_table.hpp"

#include <algorithm>

#include "quillmere/core/ecs/world_context.hpp"

namespace quillmere::plugins::mindmap_node {
namespace {

// A flat index table may hold this many entries per node, beyond a fixed allowance.
constexpr std::size_t flat_index_entries_per_node = 4;
// For 100 nodes the flat table may have 100 * 4 + 4096 = 4496 entries, so a largest index of 4496
// already needs the hash map.
constexpr std::size_t flat_index_allowance = 4096;

// Fills just one of the two indexes; find relies on this to tell which one to search.
void index_node_positions(MindMapNodeTable& table) {
  std::uint32_t largest_index = 0;
  for (const LayoutNodeFields& node : table.nodes) largest_index = std::max(largest_index, node.entity.index);
  // Widened before adding, since the largest 32-bit index plus one would wrap to zero.
  const std::size_t flat_size = std::size_t{largest_index} + 1;
  if (flat_size <= table.nodes.size() * flat_index_entries_per_node + flat_index_allowance) {
    table.by_index.assign(flat_size, no_node);
    for (std::uint32_t position = 0; position < table.nodes.size(); ++position) {
      std::uint32_t& slot = table.by_index[table.nodes[position].entity.index];
      // The first node in store order keeps a shared index, as try_emplace keeps the first entry
      // below.
      if (slot == no_node) slot = position;
    }
    return;
  }
  table.sparse_positions.reserve(table.nodes.size());
  for (std::uint32_t position = 0; position < table.nodes.size(); ++position) {
    table.sparse_positions.try_emplace(table.nodes[position].entity, position);
  }
}

enum HiddenWalkState : std::uint8_t { walk_unknown = 0, walk_visible = 1, walk_hidden = 2, walk_on_path = 3 };

}  // namespace

MindMapNodeTable read_mind_map_node_table(const core::WorldContext& world) {
  MindMapNodeTable table;
  {
    const auto nodes = world.query<const MindMapNode>();
    table.nodes.reserve(nodes.count());
    nodes.for_each([&](core::Entity entity, const MindMapNode& node) {
      table.nodes.push_back({.entity = entity,
                             .root = node.root,
                             .parent = node.parent,
                             .width = node.width,
                             .height = node.height,
                             .font_size = node.font_size,
                             .order = node.order,
                             .collapsed = node.collapsed,
                             .auto_layout = node.auto_layout,
                             .direction = node.direction,
                             .side = node.side});
    });
  }
  index_node_positions(table);
  table.parent_position.resize(table.nodes.size(), no_node);
  for (std::uint32_t position = 0; position < table.nodes.size(); ++position) {
    // A parent entity that is not in the table also yields no_node, so the walk treats its child
    // as a root.
    if (const auto parent = table.nodes[position].parent) table.parent_position[position] = table.find(*parent);
  }
  return table;
}

std::vector<std::uint8_t> hidden_mind_map_node_flags(const MindMapNodeTable& table) {
  std::vector<std::uint8_t> state(table.nodes.size(), walk_unknown);
  std::vector<std::uint32_t> path;
  for (std::uint32_t start = 0; start < table.nodes.size(); ++start) {
    if (state[start] != walk_unknown) continue;
    path.clear();
    std::uint32_t current = start;
    HiddenWalkState answer = walk_visible;
    while (true) {
      state[current] = walk_on_path;
      path.push_back(current);
      const std::uint32_t parent = table.parent_position[current];
      if (parent == no_node) break;
      // Tested before the parent's known state is reused: a collapsed parent may itself be
      // visible, yet its children are hidden.
      if (table.nodes[parent].collapsed) {
        answer = walk_hidden;
        break;
      }
      if (state[parent] == walk_visible || state[parent] == walk_hidden) {
        answer = static_cast<HiddenWalkState>(state[parent]);
        break;
      }
      // Back on this walk's path through expanded parents only: a loop with no collapsed node on it.
      if (state[parent] == walk_on_path) break;
      current = parent;
    }
    // The path climbed through expanded parents only, so one answer fits all of it. With C under B
    // under a collapsed A, a walk from C marks C and B hidden, not A.
    for (const std::uint32_t walked : path) state[walked] = answer;
  }
  // Every node ends visible or hidden; hidden is the one state that reads as true.
  for (std::uint8_t& flag : state) flag = flag == walk_hidden ? 1 : 0;
  return state;
}

}  // namespace quillmere::plugins::mindmap_node
