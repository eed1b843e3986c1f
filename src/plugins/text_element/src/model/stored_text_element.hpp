#pragma once

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/components/component_factory.hpp"
#include "quillmere/core/text/text_content.hpp"

namespace quillmere::plugins::text_element {

// A board element of kind "text-element" at top level without a text box: a text saved as a bare glyph
// run, which could be neither edited nor written back. Glyph runs that other kinds attach to their own
// entities carry no such kind.
bool is_stored_text_element(const core::WorldContext& world, core::Entity entity);

// Reads a stored text element as the editable text box of kind "text" that draws the same run at the same
// place: the run's text, size, font, colour and style, its top-left corner where the run's ascent began,
// a width that holds its longest line, and its stacking value ("zIndex", else "z", else 1).
core::ComponentResult read_as_text_box(core::WorldContext& world, core::Entity entity,
                                       const core::text::TextContent& content, const nlohmann::json& record);

}  // namespace quillmere::plugins::text_element
