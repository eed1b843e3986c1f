#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/ecs/entity_set.hpp"
#include "quillmere/core/ecs/world_system.hpp"
#include "quillmere/plugins/voting/model/voting_view.hpp"

namespace quillmere::plugins::voting {

// One candidate as this frame sees it: the top-right corner of its world bounds (y grows downwards) and its
// count of votes.
struct VoteAnchor {
  core::Entity candidate;
  float x = 0.0f;
  float y = 0.0f;
  std::uint32_t count = 0;

  friend constexpr bool operator==(const VoteAnchor&, const VoteAnchor&) = default;
};

// The round badge on one candidate and its label, a child of the badge.
struct VoteBadge {
  core::Entity badge;
  core::Entity label;

  friend constexpr bool operator==(const VoteBadge&, const VoteBadge&) = default;
};

// Keeps vote badges on the candidate elements of the vote held in the "voting" plug-in settings. It changes
// the world directly, every frame, and emits no commands: the badges are local helper entities, never board
// elements. Two signatures keep a settled board free of writes: one of what the badges show (a change
// rebuilds them all) and one of where they are and how large (a change patches them in place).
class VotingSystem final : public core::WorldSystem {
 public:
  VotingSystem() = default;

  void run(core::WorldContext& world, core::InteractionState* interaction) override;

  // The PluginSettings version the view was parsed at; none before the first parse.
  std::optional<std::uint64_t> last_settings_revision;
  VotingView view;
  // Rebuilt every frame.
  std::vector<VoteAnchor> anchors;
  // The candidates taken this frame, so that one entity named twice gets one badge. Filled only from the
  // first candidate that resolves otherwise than in the frame before: until then the repeats are known.
  core::EntitySet seen;
  // By candidate; ordered, so that badges are despawned in the same order on every run.
  std::map<core::Entity, VoteBadge> badges;
  // None while no badges were built.
  std::optional<std::uint64_t> structure_signature;
  std::uint64_t layout_signature = 0;

 private:
  // One anchor's inputs to the signatures and its two hashes, kept by anchor position from the frame before:
  // on a settled board every anchor finds its own here and no hash is computed again.
  struct AnchorHashes {
    bool valid = false;
    std::uint64_t candidate = 0;
    std::uint32_t count = 0;
    // The corner's two floats as bits, and in quarter units.
    std::uint64_t corner = 0;
    std::int64_t quarter_x = 0;
    std::int64_t quarter_y = 0;
    std::uint64_t structure = 0;
    std::uint64_t layout = 0;
  };

  void refresh_view(const core::WorldContext& world);
  void list_counts();
  // The sums of the anchors' structure and layout hashes.
  std::pair<std::uint64_t, std::uint64_t> anchor_hash_sums();
  void collect_anchors(const core::WorldContext& world);
  void update_badges_in_place(core::WorldContext& world, float zoom);
  void rebuild_badges(core::WorldContext& world, float zoom, std::uint32_t highest);
  void despawn_badges(core::WorldContext& world);

  // The count of each entry of the view's candidate ids, by position.
  std::vector<std::uint32_t> listed_counts_;
  std::vector<AnchorHashes> anchor_hashes_;
  // By position in the view's candidate ids, as the frame before resolved them: the entity (generation 0
  // for none) and whether an earlier position had taken it. The first `remembered_` positions hold values.
  std::vector<core::Entity> resolved_;
  std::vector<std::uint8_t> repeated_;
  std::size_t remembered_ = 0;
};

}  // namespace quillmere::plugins::voting
