#pragma once

#include "quillmere/core/components/stroke_geometry.hpp"
#include "quillmere/plugins/pen/components.hpp"
#include "quillmere/plugins/pen/model/stroke_factory.hpp"

namespace quillmere::plugins::highlighter {

// The table of highlighter strokes: key "highlighter.element.geometry", kind "highlighter", yellow at 40 %
// opacity, thickness 20, stacking 50; "color" may also be an object. The placement is written only when it
// is not the identity, so that a moved stroke keeps its place through a reload, an undo or a remote edit
// while an unmoved one's object stays as plain as the tool writes it.
const pen::StrokeKindTable& highlighter_kind_table();

// The codec of highlighter strokes under "highlighter.element.geometry".
class HighlighterFactory final : public pen::StrokeElementFactory<pen::HighlighterGeometry> {
 public:
  HighlighterFactory() : StrokeElementFactory(highlighter_kind_table()) {}
};

}  // namespace quillmere::plugins::highlighter
