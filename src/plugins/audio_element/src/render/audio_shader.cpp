/*
 * Builds the GLSL source of the audio card and describes it as a shader module. prelude writes the
 * layout's proportions and colours as defines and adds both uniform blocks;
 * audio_shader_descriptor puts that text in front of the vertex and the fragment stage. The
 * fragment stage works out a distance for each part of the card, turns each into coverage and
 * blends them from back to front: card, hairline, button, icon, track, fill, thumb and ring. The
 * proportions are multiplied by the card's world width, so the drawing grows with the card.
 */
#include "render/audio_shader.hpp"

#include <iterator>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "layout/audio_card_metrics.hpp"
#include "quillmere/renderer/runtime/camera_glsl.hpp"
#include "quillmere/renderer/runtime/sdf_glsl.hpp"

namespace quillmere::plugins::audio_element {
namespace {

// 64 bytes under std140, the offsets of AudioUniform: 0, 8, 16, 20, 24, 28, 32, 48.
constexpr std::string_view card_block = R"(
layout(std140) uniform AudioUniform {
  vec2 world_pos;    // top-left corner of the unturned card, world units
  vec2 world_size;
  float rotation;    // radians, about the card's centre
  float is_playing;  // 1.0: the pause icon, else the play triangle
  float progress;    // 0..1
  float _pad0;
  vec4 accent;       // button, fill, thumb ring
  vec4 bg;           // the card
} card;
)";

// Everything is a signed distance in card units (negative inside), turned into coverage over about one
// screen pixel by its own screen-space derivative. Every distance and every fwidth is taken before any
// choice, so the derivatives stay in uniform control flow; layers are switched on and off by factors.
constexpr std::string_view fragment_stage = R"(
in vec2 v_uv;
layout(location = 0) out vec4 out_color;

float sd_round_box(vec2 p, vec2 centre, vec2 half_extent, float radius) {
  vec2 q = abs(p - centre) - half_extent + vec2(radius);
  return min(max(q.x, q.y), 0.0) + length(max(q, vec2(0.0))) - radius;
}


float coverage(float d) {
  return clamp(0.5 - d / (0.7 * fwidth(d) + 0.0001), 0.0, 1.0);
}

// Source over destination, neither premultiplied.
vec4 over(vec4 dst, vec3 colour, float alpha) {
  float a = alpha + dst.a * (1.0 - alpha);
  if (a <= 0.0001) return vec4(0.0);
  return vec4((colour * alpha + dst.rgb * dst.a * (1.0 - alpha)) / a, a);
}

void main() {
  float w = card.world_size.x;
  float h = card.world_size.y;
  vec2 p = v_uv * card.world_size;

  float pad = PAD * w;
  float r = R_RATIO * w;
  float t = BAR_HALF * w;
  float by = h - pad - t;
  float content_bottom = by - t - GAP_BAR * w;
  vec2 button = vec2(pad + r, (pad + content_bottom) * 0.5);

  float d_card = sd_round_box(p, card.world_size * 0.5, card.world_size * 0.5, CARD_CORNER * w);
  float hairline = max(HAIRLINE * w, HAIRLINE_MIN);
  float d_hairline = max(d_card, -(d_card + hairline));
  float d_button = length(p - button) - r;

  vec2 q = (p - button) / r;
  float d_pause = min(sd_round_box(q, vec2(-0.26, 0.0), vec2(0.16, 0.42), 0.05),
                      sd_round_box(q, vec2(0.26, 0.0), vec2(0.16, 0.42), 0.05)) * r;
  float d_play = sd_triangle(q, vec2(-0.30, -0.46), vec2(-0.30, 0.46), vec2(0.52, 0.0)) * r;

  float track_length = w - 2.0 * pad;
  float fill_end = pad + track_length * clamp(card.progress, 0.0, 1.0);
  float d_track = sd_round_box(p, vec2(pad + track_length * 0.5, by), vec2(track_length * 0.5, t), t);
  float d_fill = sd_round_box(p, vec2((pad + fill_end) * 0.5, by), vec2((fill_end - pad) * 0.5, t), t);
  float thumb = THUMB_RATIO * t;
  float d_thumb = length(p - vec2(fill_end, by)) - thumb;
  float d_ring = abs(d_thumb) - THUMB_RING * thumb;

  float c_card = coverage(d_card);
  float c_hairline = coverage(d_hairline);
  float c_button = coverage(d_button);
  float c_pause = coverage(d_pause);
  float c_play = coverage(d_play);
  float c_track = coverage(d_track);
  float c_fill = coverage(d_fill);
  float c_thumb = coverage(d_thumb);
  float c_ring = coverage(d_ring);

  float playing = step(0.5, card.is_playing);
  float has_track = 1.0 - step(w - pad, pad);  // w - pad > pad
  float has_fill = has_track * (1.0 - step(fill_end, pad + FILL_MIN_LENGTH));

  vec4 colour = vec4(0.0);
  colour = over(colour, card.bg.rgb, card.bg.a * c_card);
  colour = over(colour, HAIRLINE_COLOR.rgb, HAIRLINE_COLOR.a * c_hairline);
  colour = over(colour, card.accent.rgb, card.accent.a * c_button);
  colour = over(colour, ICON_COLOR.rgb, ICON_COLOR.a * mix(c_play, c_pause, playing));
  colour = over(colour, TRACK_COLOR.rgb, TRACK_COLOR.a * c_track * has_track);
  colour = over(colour, card.accent.rgb, card.accent.a * c_fill * has_fill);
  colour = over(colour, ICON_COLOR.rgb, ICON_COLOR.a * c_thumb * has_track);
  colour = over(colour, card.accent.rgb, card.accent.a * c_ring * has_track);
  out_color = colour;
}
)";

// The # flag keeps the decimal point, so 1 is written as 1.00000000 and GLSL reads a float, not an
// integer. Nine significant digits are enough to bring a float back exactly.
void define_number(std::string& out, std::string_view name, float value) {
  fmt::format_to(std::back_inserter(out), "#define {} {:#.9g}\n", name, value);
}

// The four values become r, g, b and a of a vec4. The shader uses the fourth as the layer's
// opacity, multiplied by its coverage.
void define_colour(std::string& out, std::string_view name, const std::array<float, 4>& colour) {
  fmt::format_to(std::back_inserter(out), "#define {} vec4({:#.9g}, {:#.9g}, {:#.9g}, {:#.9g})\n", name, colour[0],
                 colour[1], colour[2], colour[3]);
}

// The version line, the card's proportions as the layout uses them, and both uniform blocks.
std::string prelude() {
  // GLSL allows only white space and comments before the version line, so it has to open the text.
  std::string out = "#version 330 core\n";
  // These names are the ones the fragment stage spells out, so a name changed here has to change
  // there too, or the shader no longer compiles.
  define_number(out, "PAD", PAD);
  define_number(out, "R_RATIO", R_RATIO);
  define_number(out, "BAR_HALF", BAR_HALF);
  define_number(out, "GAP_BAR", GAP_BAR);
  define_number(out, "CARD_CORNER", CARD_CORNER);
  define_number(out, "HAIRLINE", HAIRLINE);
  define_number(out, "HAIRLINE_MIN", HAIRLINE_MIN);
  define_number(out, "THUMB_RATIO", THUMB_RATIO);
  define_number(out, "THUMB_RING", THUMB_RING);
  define_number(out, "FILL_MIN_LENGTH", FILL_MIN_LENGTH);
  define_colour(out, "HAIRLINE_COLOR", HAIRLINE_COLOR);
  define_colour(out, "TRACK_COLOR", TRACK_COLOR);
  define_colour(out, "ICON_COLOR", ICON_COLOR);
  out.append(renderer::camera_uniform_glsl);
  // The block's member order and padding must stay in step with AudioUniform in C++, since the
  // uniform is uploaded as raw bytes.
  out.append(card_block);
  return out;
}

}  // namespace

gpu::ShaderModuleDescriptor audio_shader_descriptor() {
  // Both stages get the same head, because a uniform block declared in two stages of one program
  // has to be declared alike in both.
  const std::string head = prelude();
  gpu::ShaderModuleDescriptor descriptor;
  descriptor.label = "audio_shader";
  // sd_triangle_glsl comes before fragment_stage because GLSL wants a function declared before it
  // is called. In that stage the fill ends at pad + (w - 2 * pad) * progress: with w 200, a pad of
  // 10 and progress 0.25 that is 10 + 180 * 0.25 = 55. When the width leaves no room between the
  // pads, has_track is 0 and the track, fill, thumb and ring vanish together. At progress 0 the
  // fill is switched off, while the thumb still sits at the left end of the track.
  descriptor.entry_points = {
      {"vs_main", gpu::ShaderStage::vertex, head + std::string(renderer::card_quad_vertex_glsl)},
      {"fs_main", gpu::ShaderStage::fragment, head + std::string(renderer::sd_triangle_glsl) + std::string(fragment_stage)},
  };
  // The block names must match the GLSL text exactly; AudioUniform is the one declared in
  // card_block.
  descriptor.uniform_blocks = {{"CameraUniform", 0, 0}, {"AudioUniform", 1, 0}};
  return descriptor;
}

}  // namespace quillmere::plugins::audio_element
