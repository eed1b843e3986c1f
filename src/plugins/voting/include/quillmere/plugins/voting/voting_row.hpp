#pragma once

#include "quillmere/scene/plugin_constructors.hpp"

namespace quillmere::plugins::voting {

// The voting row: its elements half adds the one VotingSystem that every board engine ends its plug-ins
// with; it has no tools.
scene::PluginRowSlot plugin_row();

}  // namespace quillmere::plugins::voting
