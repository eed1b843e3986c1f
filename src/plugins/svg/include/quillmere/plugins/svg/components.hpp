#pragma once

#include <string_view>

#include "quillmere/core/components/svg_icon_source.hpp"

namespace quillmere::plugins::svg {

// The icon component lives in the core, since text boxes, buttons and reactions carry it too. Any entity
// that carries one is drawn by the "svg" renderer, relative to its Parent when it has one.
using core::SvgIconSource;
inline constexpr std::string_view svg_icon_key = "svg.icon";

// The atlases of the system, as asset paths resolved against the asset base.
inline constexpr std::string_view icon_atlas_url = "/assets/svg/icons.atlas";             // the icon tool's default
inline constexpr std::string_view reaction_emoji_atlas_url = "/assets/emoji/smiles/emoji.atlas";  // sticky notes
inline constexpr std::string_view system_emoji_atlas_url = "/assets/emoji/system_emoji.atlas";    // emoji in text

}  // namespace quillmere::plugins::svg
