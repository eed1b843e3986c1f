#pragma once

#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/utils/color.hpp"

namespace quillmere::core {
struct WorldContext;
}

// What the property panel shows of a sticky note or a stack of them.
namespace quillmere::plugins::sticker {

// "#RRGGBB" in upper-case hexadecimal, each channel clamped to 0..1 and rounded to the nearest of 0..255;
// alpha is not written.
std::string sticker_fill_hex(const utils::Color& color);

// A stack (an entity with a StickerStackMarker): its colour text, its card and, while its title label lives,
// the title's text settings. None without a StickerStack.
std::optional<nlohmann::json> sticker_stack_properties(const core::WorldContext& world, core::Entity entity);

// A note: its text settings, fill colour, size type and world size. None without a text box.
std::optional<nlohmann::json> sticker_note_properties(const core::WorldContext& world, core::Entity entity);

// The stack's answer for a stack, the note's for anything else.
std::optional<nlohmann::json> sticker_properties(const core::WorldContext& world, core::Entity entity);

}  // namespace quillmere::plugins::sticker
