/*
 * Supplies the row slot that adds the voting system to a plug-in set.
 */
#include "quillmere/plugins/voting/voting_row.hpp"

#include <memory>

#include "quillmere/plugins/voting/system/voting_system.hpp"
#include "quillmere/scene/plugin_set.hpp"

namespace quillmere::plugins::voting {

// Each `elements` call makes a new system, so sets share none.
scene::PluginRowSlot plugin_row() {
  return {.elements = [](scene::PluginSet& set) { set.add_system(std::make_unique<VotingSystem>()); }, .tools = {}};
}

}  // namespace quillmere::plugins::voting
