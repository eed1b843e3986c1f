#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/plugins/mindmap_node/components.hpp"

namespace quillmere::core {
struct WorldContext;
}

namespace quillmere::plugins::mindmap_node {

// The fields of a MindMapNode that the layout and the hidden walk read, copied so that no borrow of the
// node storage is held while positions are written. Titles and colours are left behind: copying them for
// every node of every run would cost more than the whole layout of a settled map.
struct LayoutNodeFields {
  core::Entity entity;
  core::Entity root;
  std::optional<core::Entity> parent;
  float width = 0.0f;
  float height = 0.0f;
  float font_size = 0.0f;
  std::int32_t order = 0;
  bool collapsed = false;
  bool auto_layout = false;
  MindMapDirection direction = MindMapDirection::Horizontal;
  std::optional<MindMapSide> side;
};

inline constexpr std::uint32_t no_node = 0xFFFFFFFFu;

// Every node of the world in store order, with the position of each node's parent among them.
struct MindMapNodeTable {
  std::vector<LayoutNodeFields> nodes;
  // position of the node's parent, or no_node when it has none or its parent is no node
  std::vector<std::uint32_t> parent_position;

  // The position in `nodes` of the node entity, or no_node.
  std::uint32_t find(core::Entity entity) const {
    if (!sparse_positions.empty() || by_index.empty()) {
      const auto found = sparse_positions.find(entity);
      return found == sparse_positions.end() ? no_node : found->second;
    }
    if (entity.index >= by_index.size()) return no_node;
    const std::uint32_t position = by_index[entity.index];
    return position != no_node && nodes[position].entity == entity ? position : no_node;
  }

  // Entity -> position, looked up on every run for every node and parent: a flat table by entity index while
  // the indices are dense enough for it to stay within a few entries per node, else a hash map.
  std::vector<std::uint32_t> by_index;
  std::unordered_map<core::Entity, std::uint32_t> sparse_positions;
};

MindMapNodeTable read_mind_map_node_table(const core::WorldContext& world);

// Per node of the table: whether it has a collapsed ancestor. Each node's parent chain is walked once at most
// (known answers are reused), and a chain of expanded parents that loops ends the walk: such nodes are not
// hidden.
std::vector<std::uint8_t> hidden_mind_map_node_flags(const MindMapNodeTable& table);

}  // namespace quillmere::plugins::mindmap_node
