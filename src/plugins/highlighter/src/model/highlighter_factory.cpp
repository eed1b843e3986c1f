/*
 * Holds the constant table that adapts the pen's generic stroke codec to highlighter strokes.
 */
#include "quillmere/plugins/highlighter/model/highlighter_factory.hpp"
#include "quillmere/plugins/highlighter/components.hpp"

#include <array>
#include <string_view>

namespace quillmere::plugins::highlighter {

namespace {

constexpr std::array<std::string_view, 1> highlighter_components{highlighter_geometry_key};

// These defaults belong to the codec; the tool has its own default colour, so changing one does
// not change the other.
const pen::StrokeKindTable highlighter_table{
    .registry_key = highlighter_geometry_key,
    .element_kind = "highlighter",
    .kind_components = highlighter_components,
    .geometry_name = "HighlighterGeometry",
    .default_color = {1.0f, 1.0f, 0.0f, 0.4f},
    .default_thickness = 20.0f,
    .default_z_index = 50,
    .reads_color_object = true,
    .writes_identity_placement = false,
};

}  // namespace

// The table lives as long as the program, so the reference stays valid.
const pen::StrokeKindTable& highlighter_kind_table() { return highlighter_table; }

}  // namespace quillmere::plugins::highlighter
