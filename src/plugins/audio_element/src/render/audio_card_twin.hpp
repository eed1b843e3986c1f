#pragma once

// The card shader's geometry and colour on the CPU, from the same constants: what the vertex stage makes of
// a uniform's quad and what the fragment stage paints at a point. Tests and tools read a card's look from
// it without a GPU; the drawn card must agree with it within the smoothing of its edges.

#include <array>

#include "quillmere/core/spatial/vec2.hpp"
#include "quillmere/plugins/audio_element/render/audio_element_renderer.hpp"

namespace quillmere::plugins::audio_element {

// The shapes of a card of the uniform's world size, in card units (origin at the card's top-left, y down).
struct AudioCardShapes {
  float pad = 0.0f;
  float radius = 0.0f;       // of the button
  float bar_half = 0.0f;     // half the track's thickness
  float bar_y = 0.0f;        // the track's centre line
  core::Vec2 button{};       // the button's centre
  float track_start = 0.0f;  // = pad
  float track_end = 0.0f;    // = w − pad
  float fill_end = 0.0f;     // where the fill and the thumb's centre are
  float thumb_radius = 0.0f;
  float ring_half = 0.0f;    // half the ring's width, about the thumb's edge
  bool has_track = false;    // w − pad > pad
  bool has_fill = false;     // the fill reaches more than FILL_MIN_LENGTH past the pad
};

AudioCardShapes audio_card_shapes(const AudioUniform& uniform);

// The quad's four corners in world coordinates, in vertex order: (0,0), (1,0), (1,1), (0,1) of the card.
// Rotations of 0.0001 radians or less are not applied.
std::array<core::Vec2, 4> audio_card_corners(const AudioUniform& uniform);

// The fragment stage's colour (not premultiplied) at the card point `p`, with `pixel` the screen-space
// change of a distance across one pixel (world units per pixel: 1 ÷ zoom).
std::array<float, 4> audio_card_colour(const AudioUniform& uniform, core::Vec2 p, float pixel);

}  // namespace quillmere::plugins::audio_element
