/*
 * Builds the GLSL source and shader descriptors for two ways of drawing text: sampling a
 * distance-field atlas, and computing coverage from quadratic glyph outlines in the fragment
 * shader. A descriptor function assembles one source string for the requested binding mode, then
 * module_of wraps it twice, once per stage. The shader bodies reach element and glyph data only
 * through load_ functions, and the mode decides whether those read storage buffers or data
 * textures, so a changed signature must change in both variants. No state is kept between calls;
 * each call assembles its text again from constants.
 */
#include "quillmere/plugins/text_element/render/text_shaders.hpp"

#include "quillmere/renderer/runtime/camera_glsl.hpp"
#include "quillmere/renderer/runtime/data_texture.hpp"

namespace quillmere::plugins::text_element {

namespace {

// The fields fill 32 bytes with no hidden gaps: offset at 0, scale at 8, rotation at 16, padding
// at 20, pivot at 24. The padding keeps pivot on an 8-byte boundary and lets a record split into
// exactly two vec4 texels. A point on the pivot ignores scale and rotation and lands at pivot +
// offset.
constexpr std::string_view element_transform_glsl = R"(struct ElementTransform {
  vec2 offset;
  vec2 scale;
  float rotation;
  float _pad1;
  vec2 pivot;
};

// Scale about the pivot, turn clockwise on the y-down board, then move.
vec2 apply_element_transform(ElementTransform e, vec2 p) {
  vec2 q = (p - e.pivot) * e.scale;
  float c = cos(e.rotation);
  float s = sin(e.rotation);
  vec2 r = vec2(q.x * c + q.y * s, -q.x * s + q.y * c);
  return r + e.pivot + e.offset;
}
)";

// Has the same load_element_transform signature as the texture variant, so both shader bodies work
// with either. ElementTransform must already be declared above this text. Under std430 the records
// lie 32 bytes apart.
constexpr std::string_view storage_transform_piece = R"(layout(std430) readonly buffer ElementTransforms {
  ElementTransform element_transforms[];
};
ElementTransform load_element_transform(uint i) { return element_transforms[i]; }
)";

// Record i is texels 2i (offset, scale) and 2i + 1 (rotation, padding, pivot).
constexpr std::string_view texture_transform_piece = R"(uniform sampler2D element_transforms_tex;
ElementTransform load_element_transform(uint i) {
  vec4 a = texelFetch(element_transforms_tex, data_coord(2u * i), 0);
  vec4 b = texelFetch(element_transforms_tex, data_coord(2u * i + 1u), 0);
  return ElementTransform(a.xy, a.zw, b.x, b.y, b.zw);
}
)";

// Under std140 the matrix takes bytes 0 to 63, font_color 64 to 79, and the vec2 with the six
// floats 80 to 111, so the block is 112 bytes without hidden gaps. The order and the last pad are
// part of that layout: the code that fills the buffer must write the same offsets.
constexpr std::string_view sdf_declarations = R"(layout(std140) uniform SdfUniforms {
  mat4 transform;
  vec4 font_color;
  vec2 sdf_tex_size;
  float sdf_border_size;
  float hint_amount;
  float subpixel_amount;
  float font_weight;
  float softness;
  float _pad2;
} uniforms;
uniform sampler2D font_tex;
)";

// v_doffset is the field change across one screen pixel: with scale 1, border 4 and zoom 1 it is 1
// / 8 = 0.125, and zoom 2 halves it, so edges stay equally sharp on screen. The fragment stage
// takes the larger of that and a derivative-based ramp, then multiplies by softness. Weight moves
// the edge threshold, so weight 1 gives 0.4 instead of 0.5 and thickens the glyph. The gradient
// length is floored at 1/128 so flat areas don't divide by zero. Colour is written
// unpremultiplied, with coverage applied to alpha only.
constexpr std::string_view sdf_body = R"(
#ifdef VERTEX_STAGE
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 tex_coord;
layout(location = 2) in float scale;
layout(location = 3) in float sdf_border;
layout(location = 4) in vec4 color;
layout(location = 5) in uint element_id;
layout(location = 6) in float weight;
out vec2 v_tc0;
out float v_doffset;
out vec2 v_unused_sdf_texel;
out float v_subpixel_offset;
out vec4 v_color;
out float v_weight;

void main() {
  ElementTransform e = load_element_transform(element_id);
  float effective = scale * max(abs(e.scale.x), abs(e.scale.y)) * camera.zoom;
  float field_width = 2.0 * effective * sdf_border;
  v_tc0 = tex_coord;
  v_doffset = 1.0 / field_width;
  v_unused_sdf_texel = vec2(0.0);
  v_subpixel_offset = 0.3333 / effective;
  v_color = color;
  v_weight = weight;
  vec2 p = apply_element_transform(e, position);
  gl_Position = camera.view_proj * (uniforms.transform * vec4(p, 0.0, 1.0));
}
#endif

#ifdef FRAGMENT_STAGE
in vec2 v_tc0;
in float v_doffset;
in vec2 v_unused_sdf_texel;
in float v_subpixel_offset;
in vec4 v_color;
in float v_weight;
layout(location = 0) out vec4 frag_color;

float edge_coverage(float x, float h, float u, float ramp, float vertical) {
  float hr = mix(ramp * h, ramp * u, vertical);
  float rr = mix(ramp, hr, uniforms.hint_amount);
  float threshold = 0.5 - v_weight * 0.1;
  float a = smoothstep(threshold - rr, threshold + rr, x);
  return pow(a, 1.0 + 0.2 * vertical * uniforms.hint_amount);
}

void main() {
  vec2 size = vec2(textureSize(font_tex, 0));
  vec2 texel = 1.0 / size;
  float d = texture(font_tex, v_tc0).r;
  float dn = texture(font_tex, v_tc0 + vec2(0.0, texel.y)).r;
  float de = texture(font_tex, v_tc0 + vec2(texel.x, 0.0)).r;
  vec2 g = vec2(de - d, dn - d);
  g = g / max(length(g), 1.0 / 128.0);
  float vertical = abs(g.y);
  float screen = length(dFdx(v_tc0) + dFdy(v_tc0)) * 0.5;
  float adaptive = screen * size.x * 0.08;
  float ramp = max(v_doffset, adaptive * 0.5) * uniforms.softness;
  if (uniforms.subpixel_amount > 0.0) {
    // A third of a screen pixel in texture coordinates. The vertex stage's offset counts atlas units of the
    // font size, but horizontal texture coordinates run in texture widths (aspect em each), which put the
    // side samples several pixels apart and smeared small text.
    float subpixel_offset = length(dFdx(v_tc0)) * 0.3333;
    float left = texture(font_tex, v_tc0 - vec2(subpixel_offset, 0.0)).r;
    float right = texture(font_tex, v_tc0 + vec2(subpixel_offset, 0.0)).r;
    float mean = (edge_coverage(left, 0.5, 0.6, ramp, vertical) + edge_coverage(d, 0.5, 0.6, ramp, vertical) +
                  edge_coverage(right, 0.5, 0.6, ramp, vertical)) / 3.0;
    frag_color = vec4(v_color.rgb, v_color.a * mean);
  } else {
    frag_color = vec4(v_color.rgb, v_color.a * edge_coverage(d, 1.1, 0.6, ramp, vertical));
  }
}
#endif
)";

// Must follow the Glyph struct, which load_glyph returns. Curves is a flat list of points in which
// curve c owns entries 3c to 3c + 2, so curve 4 reads 12, 13 and 14. std430 packs these vec2
// values 8 bytes apart, where std140 would use 16.
constexpr std::string_view storage_geometry_piece = R"(layout(std430) readonly buffer Glyphs {
  Glyph glyphs[];
};
layout(std430) readonly buffer Curves {
  vec2 curves[];
};
layout(std430) readonly buffer GridInfos {
  uvec4 gridInfos[];
};
Glyph load_glyph(uint i) { return glyphs[i]; }
vec2 load_curve(uint i) { return curves[i]; }
uvec4 load_grid_info(uint i) { return gridInfos[i]; }
)";

// The sampler types dictate the texture formats: signed integer for glyphs, float for curves,
// unsigned integer for grid infos. texelFetch reads one exact texel without filtering, which would
// corrupt such records. Indices keep their storage-mode meaning; data_coord turns them into texel
// positions.
constexpr std::string_view texture_geometry_piece = R"(uniform isampler2D glyphs_tex;
uniform sampler2D curves_tex;
uniform usampler2D grid_infos_tex;
Glyph load_glyph(uint i) {
  ivec4 g = texelFetch(glyphs_tex, data_coord(i), 0);
  return Glyph(g.x, g.y, g.z, g.w);
}
vec2 load_curve(uint i) { return texelFetch(curves_tex, data_coord(i), 0).xy; }
uvec4 load_grid_info(uint i) { return texelFetch(grid_infos_tex, data_coord(i), 0); }
)";

// coverage() stretches uv 0..1 to -0.1..1.1, picks a grid cell and reads its 16 slots from four
// texels spaced one grid width apart. Slot values below 2 name no curve; value j means curve start
// + j - 2. Slots 2 and 3 tell whether the cell's middle is inside, and the nearest crossing on the
// line towards it overrides that for the pixel. Each sample direction then sums its edge
// crossings: a single edge through the pixel centre gives 0.5. A glyphIndex of 7.5 means glyph 7
// drawn as a solid line, whose thickening keeps its larger-y edge fixed.
constexpr std::string_view vector_text = R"(layout(std140) uniform TextUniforms {
  mat4 model;
  vec4 color;
  float antiAliasingWindowSize;
  float gamma;
  float enableSubpixel;
  float multiSampleCount;
  float enableEarlyExit;
  float italicSkew;
  float minLineThicknessWorld;
  float _pad;
} uniforms;

struct Glyph {
  int start;
  int count;
  int _padding0;
  int _padding1;
};

//__TEXTV_GEOM_BINDINGS__
uniform usampler2D gridTex;
//__TEXTV_TRANSFORM_BINDING__

#ifdef VERTEX_STAGE
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 uv;
layout(location = 2) in vec2 glyphOffset;
layout(location = 3) in vec2 glyphSize;
layout(location = 4) in float glyphIndex;
layout(location = 5) in float rotation;
layout(location = 6) in float skew;
layout(location = 7) in vec4 color;
layout(location = 8) in uint element_id;
out vec2 v_uv;
flat out float v_glyphIndex;
out vec4 v_color;

void main() {
  ElementTransform e = load_element_transform(element_id);
  vec2 size = glyphSize;
  vec2 centre = glyphOffset;
  // Underlines and strikeouts never get thinner than the configured line.
  if (fract(glyphIndex) > 0.25 && uniforms.minLineThicknessWorld > 0.0 && size.y < uniforms.minLineThicknessWorld) {
    centre.y -= 0.5 * (uniforms.minLineThicknessWorld - size.y);
    size.y = uniforms.minLineThicknessWorld;
  }
  vec2 l = (position - 0.5) * size;
  l = vec2(l.x - l.y * skew, l.y);
  float c = cos(rotation);
  float s = sin(rotation);
  l = vec2(l.x * c - l.y * s, l.x * s + l.y * c) + centre;
  vec2 p = apply_element_transform(e, l);
  gl_Position = camera.view_proj * (uniforms.model * vec4(p, 0.0, 1.0));
  v_uv = uv;
  v_glyphIndex = glyphIndex;
  v_color = color;
}
#endif

#ifdef FRAGMENT_STAGE
in vec2 v_uv;
flat in float v_glyphIndex;
in vec4 v_color;
layout(location = 0) out vec4 frag_color;

// Parameters where one axis of a quadratic is zero; returns how many.
int curve_roots(float p0, float p1, float p2, out float t0, out float t1) {
  t0 = 0.0;
  t1 = 0.0;
  if (abs(p0 - (2.0 * p1 - p2)) < 1e-5) {
    t0 = 0.5 * (p2 - 2.0 * p1) / (p2 - p1);
    return 1;
  }
  float q = p1 * p1 - p0 * p2;
  if (q < 0.0) return 0;
  float root = sqrt(q);
  float denominator = p0 - 2.0 * p1 + p2;
  t0 = (p0 - p1 + root) / denominator;
  t1 = (p0 - p1 - root) / denominator;
  return 2;
}
float curve_at(float p0, float p1, float p2, float t) {
  return (1.0 - t) * (1.0 - t) * p0 + 2.0 * t * (1.0 - t) * p1 + t * t * p2;
}
float curve_slope(float p0, float p1, float p2, float t) {
  return 2.0 * (1.0 - t) * (p1 - p0) + 2.0 * t * (p2 - p1);
}

float coverage(uint index, vec2 uv) {
  Glyph glyph = load_glyph(index);
  uvec4 info = load_grid_info(index);
  vec2 n = uv * 1.2 - 0.1;
  float cells = float(info.z);
  vec2 cell = floor(clamp(n * cells, vec2(0.5), vec2(cells - 0.5)));
  vec2 middle = (cell + 0.5) / cells;

  float w = uniforms.antiAliasingWindowSize;
  vec2 a = dFdx(n) * w;
  vec2 b = dFdy(n) * w;
  float det = a.x * b.y - b.x * a.y;
  mat2 window = mat2(b.y, -a.y, -b.x, a.x) / det;

  int samples = uniforms.multiSampleCount >= 16.0 ? 4 : uniforms.multiSampleCount >= 8.0 ? 3
              : uniforms.multiSampleCount >= 4.0 ? 2 : 1;
  float theta = 3.141592653589793 / float(samples);
  mat2 turn = mat2(cos(theta), sin(theta), -sin(theta), cos(theta));

  uint slots[16];
  for (int t = 0; t < 4; ++t) {
    uvec4 texel = texelFetch(gridTex, ivec2(int(info.x) + int(cell.x) + t * int(info.z), int(info.y) + int(cell.y)), 0);
    slots[t * 4] = texel.x;
    slots[t * 4 + 1] = texel.y;
    slots[t * 4 + 2] = texel.z;
    slots[t * 4 + 3] = texel.w;
  }
  int visited = 16;
  if (uniforms.enableEarlyExit > 0.5) {
    bool group[4];
    for (int t = 0; t < 4; ++t) {
      group[t] = slots[t * 4] >= 2u || slots[t * 4 + 1] >= 2u || slots[t * 4 + 2] >= 2u || slots[t * 4 + 3] >= 2u;
    }
    visited = group[3] ? 16 : group[2] ? 12 : group[1] ? 8 : 4;
  }

  bool inside = slots[2] < slots[3];
  float mid_closest = inside ? -2.0 : 2.0;
  float first[4] = float[4](2.0, 2.0, 2.0, 2.0);
  float percent = 0.0;
  vec2 v = middle - n;
  v = v / dot(v, v);
  mat2 line = mat2(v.x, -v.y, v.y, v.x);

  for (int slot = 0; slot < visited; ++slot) {
    uint j = slots[slot];
    if (j < 2u) continue;
    uint curve = uint(glyph.start) + j - 2u;
    vec2 p0 = load_curve(3u * curve) - n;
    vec2 p1 = load_curve(3u * curve + 1u) - n;
    vec2 p2 = load_curve(3u * curve + 2u) - n;

    vec2 q0 = line * p0;
    vec2 q1 = line * p1;
    vec2 q2 = line * p2;
    float r[2];
    int count = curve_roots(q0.y, q1.y, q2.y, r[0], r[1]);
    for (int k = 0; k < count; ++k) {
      if (!(r[k] > 0.0 && r[k] < 1.0)) continue;
      float px = curve_at(q0.x, q1.x, q2.x, r[k]);
      if (px > 0.0 && px < abs(mid_closest)) {
        mid_closest = curve_slope(q0.y, q1.y, q2.y, r[k]) < 0.0 ? -px : px;
      }
    }

    vec2 m0 = window * p0;
    vec2 m1 = window * p1;
    vec2 m2 = window * p2;
    for (int s = 0; s < samples; ++s) {
      count = curve_roots(m0.x, m1.x, m2.x, r[0], r[1]);
      for (int k = 0; k < count; ++k) {
        if (!(r[k] > 0.0 && r[k] <= 1.0)) continue;
        float dx = curve_slope(m0.x, m1.x, m2.x, r[k]);
        float py = curve_at(m0.y, m1.y, m2.y, r[k]);
        if (py > -1.0 && py < 1.0) {
          float delta = sign(py) * (0.5 * py * py * py * py - py * py) + 0.5;
          percent += dx < 0.0 ? delta : -delta;
          float d = py + 1.0;
          if (d < abs(first[s])) first[s] = dx < 0.0 ? -d : d;
        }
      }
      m0 = turn * m0;
      m1 = turn * m1;
      m2 = turn * m2;
    }
  }
  bool mid = mid_closest < 0.0;
  for (int s = 0; s < samples; ++s) {
    if ((first[s] >= 2.0 && mid) || (first[s] > 0.0 && first[s] < 2.0)) percent += 1.0;
  }
  return clamp(percent / float(samples), 0.0, 1.0);
}

void main() {
  uint index = uint(floor(v_glyphIndex));
  // Line glyphs (a fractional index) are solid.
  float line_factor = clamp((fract(v_glyphIndex) - 0.25) * 10.0, 0.0, 1.0);
  float k = mix(coverage(index, v_uv), 1.0, line_factor);
  if (uniforms.enableSubpixel > 0.5) {
    float o = dFdx(v_uv).x / 3.0;
    float left = mix(coverage(index, v_uv - vec2(o, 0.0)), 1.0, line_factor);
    float right = mix(coverage(index, v_uv + vec2(o, 0.0)), 1.0, line_factor);
    frag_color = vec4(v_color.rgb * v_color.a * vec3(left, k, right), max(k, max(left, right)));
  } else {
    frag_color = vec4(v_color.rgb * v_color.a * k, k);
  }
}
#endif
)";

std::string camera_and_transform_struct() {
  // The camera block comes first because both vertex stages read camera.zoom or camera.view_proj,
  // and GLSL needs a declaration before its use. ElementTransform follows, ahead of the loader
  // that returns it.
  std::string text(renderer::camera_uniform_glsl);
  text += element_transform_glsl;
  return text;
}

// Replaces each occurrence of the marker in place. The marker must not be empty, or the search
// would match forever. When the marker is absent the text stays unchanged with no error, and the
// loaders it stood for are then undefined when the shader compiles.
void replace_lines(std::string& text, std::string_view marker, std::string_view piece) {
  // The search resumes after the inserted piece, so a piece that itself contained the marker would
  // not be expanded again and again.
  for (auto at = text.find(marker); at != std::string::npos; at = text.find(marker, at + piece.size())) {
    text.replace(at, marker.size(), piece);
  }
}

// The stage text: the version line, the storage-buffer extension in storage mode, the stage macro and
// the assembled source.
std::string stage_text(TextBindingMode mode, std::string_view stage_macro, const std::string& source) {
  // GLSL allows only comments and white space before the version directive, so nothing may be
  // added ahead of this line.
  std::string text = "#version 330 core\n";
  // Version 3.30 has no buffer blocks, so the extension supplies them. The directive must precede
  // any ordinary GLSL code, and "require" makes compilation fail where the driver lacks the
  // extension.
  if (mode == TextBindingMode::storage) text += "#extension GL_ARB_shader_storage_buffer_object : require\n";
  text += "#define ";
  text += stage_macro;
  text += "\n";
  text += source;
  return text;
}

// Fills in what both text shaders share; the callers append their own uniform blocks and textures
// to the result.
gpu::ShaderModuleDescriptor module_of(std::string label, TextBindingMode mode, const std::string& source) {
  gpu::ShaderModuleDescriptor descriptor;
  descriptor.label = std::move(label);
  // Both stages get the full source, which holds two main functions. The macro defined in front
  // keeps one of them, and the shared declarations stay identical in both stages.
  descriptor.entry_points = {{"vs_main", gpu::ShaderStage::vertex, stage_text(mode, "VERTEX_STAGE", source)},
                             {"fs_main", gpu::ShaderStage::fragment, stage_text(mode, "FRAGMENT_STAGE", source)}};
  descriptor.uniform_blocks = {{"CameraUniform", 0, 0}};
  return descriptor;
}

}  // namespace

// Returns the source with its binding markers still in place, so it lacks the load_ functions
// until assemble_vector_source fills them in. The view points at constant data and stays valid for
// the whole program.
std::string_view vector_text_template() { return vector_text; }

// Plain concatenation in dependency order: structs, uniforms, transform loader, then the body that
// calls the loader.
std::string assemble_sdf_source(TextBindingMode mode) {
  std::string text = camera_and_transform_struct();
  text += sdf_declarations;
  if (mode == TextBindingMode::storage) {
    text += storage_transform_piece;
  } else {
    // The prelude goes ahead of the transform piece, which calls data_coord. Storage mode indexes
    // its buffers directly and needs neither.
    text += renderer::data_texture_glsl_prelude;
    text += texture_transform_piece;
  }
  text += sdf_body;
  return text;
}

// Unlike the SDF source, the bindings go into the middle of the template, because the geometry
// loaders need the Glyph struct declared there first.
std::string assemble_vector_source(TextBindingMode mode) {
  std::string text = camera_and_transform_struct();
  text += vector_text;
  if (mode == TextBindingMode::storage) {
    replace_lines(text, geometry_marker, storage_geometry_piece);
    replace_lines(text, transform_marker, storage_transform_piece);
  } else {
    // The prelude is joined to the geometry piece only. The geometry marker stands above the
    // transform marker, so this one copy also serves the transform loader, and a second would
    // define its contents twice.
    std::string geometry(renderer::data_texture_glsl_prelude);
    geometry += texture_geometry_piece;
    replace_lines(text, geometry_marker, geometry);
    replace_lines(text, transform_marker, texture_transform_piece);
  }
  return text;
}

// The names listed here must match the GLSL declarations in the assembled source, so renaming a
// block or sampler means changing both places.
gpu::ShaderModuleDescriptor sdf_shader_descriptor(TextBindingMode mode) {
  auto descriptor = module_of("sdf-text-shader", mode, assemble_sdf_source(mode));
  descriptor.uniform_blocks.push_back({"SdfUniforms", 1, 0});
  descriptor.textures.push_back({"font_tex", 1, 1, 2});
  // Only the data-texture source declares this sampler; in storage mode the transforms come from a
  // buffer block.
  if (mode == TextBindingMode::data_texture) descriptor.textures.push_back({"element_transforms_tex", 2, 0, {}});
  return descriptor;
}

gpu::ShaderModuleDescriptor vector_shader_descriptor(TextBindingMode mode) {
  auto descriptor = module_of("vector-text-shader", mode, assemble_vector_source(mode));
  descriptor.uniform_blocks.push_back({"TextUniforms", 1, 0});
  // These four samplers replace the Glyphs, Curves, GridInfos and ElementTransforms buffers, one
  // for one.
  if (mode == TextBindingMode::data_texture) {
    descriptor.textures.push_back({"glyphs_tex", 1, 1, {}});
    descriptor.textures.push_back({"curves_tex", 1, 2, {}});
    descriptor.textures.push_back({"grid_infos_tex", 1, 3, {}});
    descriptor.textures.push_back({"element_transforms_tex", 2, 0, {}});
  }
  // Stays outside the condition because the template itself declares gridTex and fetches the cell
  // slots from it in both modes.
  descriptor.textures.push_back({"gridTex", 1, 4, {}});
  return descriptor;
}

}  // namespace quillmere::plugins::text_element
