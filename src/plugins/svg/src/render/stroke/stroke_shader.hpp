#pragma once

// The two programs of the stroke pass for the GL back end: "svg-stroke-vertex-shader", which places each
// instance's quad over its rotated box, and "svg-stroke-fragment-shader", whose geometry bindings and
// accessors (load_curve, load_path, load_glyph, load_grid, load_gradient) are put in place of its marker
// line for the pass's geometry mode.

#include <string>
#include <string_view>

#include "quillmere/gpu/device.hpp"
#include "render/stroke/stroke_records.hpp"

namespace quillmere::plugins::svg {

inline constexpr std::string_view stroke_geometry_marker = "//__SVG_STROKE_GEOM__";

// The fragment template: everything but the geometry, which its marker line stands for.
extern const std::string_view stroke_fragment_template;

// The fragment program of a mode: the template with its marker line replaced by the mode's bindings. Storage
// buffers need GLSL 4.30; data textures stay within 3.30. Tests raise `small_icon_threshold` to make large
// icons test every path, the answer the grid must agree with.
std::string stroke_fragment_shader(StrokeGeometryMode mode, float small_icon_threshold = SMALL_ICON_THRESHOLD);

// Group 0: the camera block (vertex stage); group 1: 0 the uniforms, 1 to 5 curves, paths, glyphs, grid
// words and gradient vectors (fragment stage; in data-texture mode textures read with texelFetch).
gpu::ShaderModuleDescriptor stroke_vertex_shader_descriptor();
gpu::ShaderModuleDescriptor stroke_fragment_shader_descriptor(StrokeGeometryMode mode,
                                                               float small_icon_threshold = SMALL_ICON_THRESHOLD);

}  // namespace quillmere::plugins::svg
