#pragma once

#include <functional>
#include <memory>

namespace quillmere::core {
class WorldSystem;
}

namespace quillmere::plugins::voting {

// What fills the scene's voting-system slot: every board engine gets one VotingSystem, after its plug-ins.
std::function<std::unique_ptr<core::WorldSystem>()> voting_system_slot();

}  // namespace quillmere::plugins::voting
