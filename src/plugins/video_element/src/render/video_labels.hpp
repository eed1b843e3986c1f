#pragma once

// What a card's world update keeps in step beside the card itself: its title and duration labels (child text
// entities that the text renderer draws) and the "video_play" click payload. The texts and placements are
// pure functions of the card's VideoSource, tested without a world.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/spatial/vec2.hpp"

namespace quillmere::core {
struct WorldContext;
struct Transform;
}  // namespace quillmere::core

namespace quillmere::plugins::video_element {

struct VideoSource;

inline constexpr std::string_view video_play_event = "video_play";

// The card's title: the file name when it is not blank, else what follows the address's last "/" (the whole
// address without one), cut before its first "?". The "/" is looked for first, so a query holding one
// ("…/clip.mp4?x=a/b") titles the card with what follows it ("b"). Empty for an address ending in "/".
std::string video_title(const VideoSource& source);

// The running time as minutes and seconds, each at least two digits: 03:07, 125:09. Fractions are dropped;
// a negative or non-number duration is 00:00 and one beyond the 32-bit range of seconds saturates.
std::string video_duration_text(float duration_seconds);

// One label as `ensure_video_label` places it: position relative to the card's centre, font size, colour,
// width (also the label's box width), and its stacking before ensure_video_label adds 1.
struct VideoLabelLayout {
  core::Vec2 position;
  float font_size = 0.0f;
  std::array<float, 4> color{};
  float width = 0.0f;
  std::int32_t z = 0;
  std::uint8_t layer = 1;
};

// Under the card, left-aligned with it: font size min(18, max(11, 0.04·W)).
VideoLabelLayout title_label_layout(float width, float height, std::int32_t z, std::uint8_t layer);

// Inside the pill in the card's bottom-right corner, above everything (overlay layer, z + 200). The pill is
// h = max(0, min(H, max(8, 0.11·H))) high and 2.3·h wide, 0.05·H from the edges.
VideoLabelLayout duration_label_layout(float width, float height, std::int32_t z);

// The "video_play" payload of a card: which video, and where its card lies. "entity" is the wire id when the
// world maps one, else the local entity bits; numbers are 32-bit values widened, non-finite ones null.
nlohmann::json video_play_payload(const core::WorldContext& world, core::Entity card, const VideoSource& source,
                                  const core::Transform& transform);

// Brings the label of (owner, role) in step with the layout: `existing` is the entity found with that
// VideoOwned, if any; without one a label entity is spawned. Components are written only when they differ,
// so a settled card records no change; the text content is rewritten only when its text changed or its font
// size moved by more than 0.05 (a colour change alone keeps it). Returns the label entity.
core::Entity ensure_video_label(core::WorldContext& world, std::optional<core::Entity> existing, core::Entity owner,
                                std::uint8_t role, const std::string& text, const VideoLabelLayout& layout);

}  // namespace quillmere::plugins::video_element
