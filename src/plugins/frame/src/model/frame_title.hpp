#pragma once

// A frame's title is a text entity of its own (not an element), hung under the frame with Parent and
// FrameTitleLink, drawn in a band 40 units high above the frame's top edge at a fixed screen size.

#include <optional>
#include <string_view>

#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/text/text_block.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/utils/color.hpp"

namespace quillmere::plugins::frame {

// Frame titles are one line of 13-unit text at every zoom.
inline constexpr float title_font_size = 13.0f;

inline constexpr float frame_title_height = 40.0f;
inline constexpr std::int32_t frame_title_z_index = -999;

// The text split at every line feed; each piece, empty ones included, a paragraph of one unstyled span.
// The empty text gives one paragraph holding one empty span.
core::text::Blocks text_blocks_from_lines(std::string_view text);

// The highlight drawn behind the title's characters: the title fill colour, or none when it is transparent.
std::optional<utils::Color> title_highlight(const utils::Color& title_fill_color);

// The title text box of a frame `width` wide, before it is placed on an entity.
core::text::TextBoxContent frame_title_text_box(float width, std::string_view title, const utils::Color& title_color,
                                                const utils::Color& title_fill_color);

// Spawns the frame's title entity with its nine components in one step (recorded as created whole) and
// returns it. Made directly in the world: each client gives every frame a title of its own.
core::Entity spawn_frame_title(core::WorldContext& world, core::Entity frame, float width, float height,
                               std::string_view title, const utils::Color& title_color,
                               const utils::Color& title_fill_color);

// The title exists, its FrameTitleLink names this frame (generation and index) and it has a text box.
bool title_entity_is_valid(const core::WorldContext& world, core::Entity frame, core::Entity title);

// Gives a title text box the frame's title look: the text colour, the highlight over the whole text (none when
// the title fill is transparent), no fill of its own, and a layout request. The text stays.
void restyle_frame_title_box(core::text::TextBoxContent& content, const utils::Color& title_color,
                             const utils::Color& title_fill_color);

// Brings a title text box in line with the frame: the text (unless the box is being edited, in place or by
// the external editor), the text colour, the highlight over the whole text, no fill of its own, and a
// layout request.
void refresh_frame_title_box(core::text::TextBoxContent& content, std::string_view title,
                             const utils::Color& title_color, const utils::Color& title_fill_color);

}  // namespace quillmere::plugins::frame
