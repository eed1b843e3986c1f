#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "quillmere/utils/color.hpp"

// What a vote badge shows for the vote's state and its candidate's count: the fill, the label and its
// colour, and whether a click on it casts a vote.
namespace quillmere::plugins::voting {

struct BadgeStyle {
  utils::Color fill;
  std::string text;
  std::array<float, 4> text_color{};
  bool clickable = false;

  friend bool operator==(const BadgeStyle&, const BadgeStyle&) = default;
};

// For a running vote (`ended` false) the badge of a candidate without votes is the white "+", else the
// accent badge with the count; both are clickable when the user can vote. For an ended vote the fill runs
// from pale amber to deep orange-red with the count's share of `highest`; a count of 0 is grey.
BadgeStyle badge_style(bool ended, bool can_vote, std::uint32_t count, std::uint32_t highest);

}  // namespace quillmere::plugins::voting
