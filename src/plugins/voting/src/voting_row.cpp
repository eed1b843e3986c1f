#include "quillmere/plugins/voting/voting_row.hpp"

#include "quillmere/plugins/voting/system/voting_system.hpp"

namespace quillmere::plugins::voting {

std::function<std::unique_ptr<core::WorldSystem>()> voting_system_slot() {
  return [] { return std::make_unique<VotingSystem>(); };
}

}  // namespace quillmere::plugins::voting
