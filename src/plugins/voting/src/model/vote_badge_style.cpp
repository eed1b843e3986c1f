/*
 * Chooses a badge's look and whether it takes clicks from the vote's state and the counts. A
 * running vote has two fixed looks and passes can_vote through; an ended one goes to final_style,
 * which shades by the share of the highest count and is not clickable.
 */
#include "model/vote_badge_style.hpp"

#include <algorithm>

namespace quillmere::plugins::voting {
namespace {

constexpr utils::Color white{1.0f, 1.0f, 1.0f, 1.0f};
constexpr utils::Color accent{0.36f, 0.40f, 0.95f, 1.0f};
constexpr utils::Color grey{0.62f, 0.64f, 0.70f, 1.0f};
constexpr utils::Color dark{0.2f, 0.15f, 0.1f, 1.0f};

constexpr std::array<float, 4> channels(utils::Color color) { return {color.r, color.g, color.b, color.a}; }

// The share of the highest count: 0 when nothing was counted.
float count_share(std::uint32_t count, std::uint32_t highest) {
  // Keeps the division below from dividing by zero.
  if (highest == 0) return 0.0f;
  return std::min(1.0f, static_cast<float>(count) / static_cast<float>(highest));
}

BadgeStyle final_style(std::uint32_t count, std::uint32_t highest) {
  if (count == 0) return BadgeStyle{grey, "0", channels(white), false};
  const float share = count_share(count, highest);
  // Green and blue fall faster than red as the share grows: 0.5 gives (0.925, 0.565, 0.415) and 1
  // gives (0.86, 0.24, 0.11).
  const utils::Color fill{0.99f - 0.13f * share, 0.89f - 0.65f * share, 0.72f - 0.61f * share, 1.0f};
  // Exactly half counts as pale: the dark label stays readable there.
  return BadgeStyle{fill, std::to_string(count), channels(share > 0.5f ? white : dark), false};
}

}  // namespace

BadgeStyle badge_style(bool ended, bool can_vote, std::uint32_t count, std::uint32_t highest) {
  if (ended) return final_style(count, highest);
  // From here on `highest` plays no part; VotingSystem passes 0 for it while the vote runs.
  if (count == 0) return BadgeStyle{white, "+", channels(accent), can_vote};
  return BadgeStyle{accent, std::to_string(count), channels(white), can_vote};
}

}  // namespace quillmere::plugins::voting
