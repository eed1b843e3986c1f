#pragma once

// The card layout's side of the world: each card's height fitted to its title, and its four owned
// entities (the click areas over the button and the bar, the title and the time texts) kept in step with
// it. Everything is written straight into the world and marked in the change tracker, never as commands:
// every client derives the same, so it is neither an undo step nor sent.
//
// A steady card costs reads only: a component is written, and marked, only when its value changes, and a
// text is replaced only when its characters or size do, so the text element lays it out again only then.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/spatial/vec2.hpp"

namespace quillmere::core {
struct WorldContext;
struct Transform;
}  // namespace quillmere::core

namespace quillmere::plugins::audio_element {

struct AudioCardLayout;

class AudioCardUpkeep {
 public:
  // One pass over the world: despawns owned entities whose card is gone, then lays out every card that has
  // a Transform, in store order. Answers whether some card's AudioPlayback says it plays (cards without a
  // Transform count too).
  bool run(core::WorldContext& world);

 private:
  // A card's owned entities by role slot (play, seek, title, time).
  struct Owned {
    std::array<std::optional<core::Entity>, 4> entities;
  };
  // What a card says, copied out so that no borrow is held while its owned entities are written.
  struct CardInputs {
    std::string url;
    std::string object_key;
    float width = 0.0f;
    float height = 0.0f;
    float duration = 0.0f;
  };

  void index_owned(core::WorldContext& world);
  void lay_out(core::WorldContext& world, core::Entity card);
  core::Entity owned_entity(core::WorldContext& world, core::Entity card, std::uint8_t role, bool text);
  void keep_click_area(core::WorldContext& world, core::Entity card, std::uint8_t role, const core::Transform& placed,
                       core::Vec2 size, std::int32_t z);
  void keep_text(core::WorldContext& world, core::Entity card, std::uint8_t role, core::Vec2 origin,
                 const std::string& text, float font_size, const std::array<float, 4>& colour, float text_width,
                 std::int32_t z, std::uint8_t layer);

  std::unordered_map<core::Entity, Owned> owned_;
  std::vector<core::Entity> cards_;
  std::vector<core::Entity> orphans_;
  CardInputs inputs_;
  std::string title_;
  std::string time_;
  // The payload keys of the card being laid out.
  std::uint64_t entity_value_ = 0;
  core::Vec2 bar_start_{};
  core::Vec2 bar_direction_{};
  float bar_length_ = 0.0f;
};

}  // namespace quillmere::plugins::audio_element
