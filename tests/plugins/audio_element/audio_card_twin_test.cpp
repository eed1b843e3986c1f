// The CPU twin of the card shader: where the quad goes, which parts are drawn, and the colours they paint.

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "quillmere/plugins/audio_element/render/audio_element_renderer.hpp"
#include "render/audio_card_twin.hpp"

namespace quillmere::plugins::audio_element {
namespace {

using core::Vec2;

constexpr std::array<float, 4> accent{0.42f, 0.36f, 0.91f, 1.0f};
constexpr std::array<float, 4> white{1.0f, 1.0f, 1.0f, 1.0f};
constexpr std::array<float, 4> track{0.86f, 0.87f, 0.92f, 1.0f};
constexpr float pixel = 1.0f;

// Centring the card on half its size puts its top-left corner at the origin, so world and card
// coordinates agree for an unturned card. The last two arguments stay 0 and progress is written
// afterwards, which lets a test choose a value such as 0.4 directly.
AudioUniform card(float width, float height, float progress = 0.0f, bool playing = false, float rotation = 0.0f) {
  AudioUniform uniform = audio_uniform_for(width / 2, height / 2, 1, 1, rotation, width, height, playing, 0, 0);
  uniform.progress = progress;
  return uniform;
}

void expect_colour(const std::array<float, 4>& got, const std::array<float, 4>& want, float tolerance = 0.01f) {
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], tolerance) << "channel " << i;
}

// Exact equality is intended: within the threshold the corners must come out as though no rotation
// were set, while 0.0002 already has to change them.
TEST(AudioCardTwin, RotationsOfAtMostATenThousandthAreNotApplied) {
  const AudioUniform flat = card(300, 95);
  for (const float rotation : {0.0001f, -0.0001f}) {
    AudioUniform nearly = flat;
    nearly.rotation = rotation;
    EXPECT_EQ(audio_card_corners(nearly), audio_card_corners(flat)) << rotation;
  }
  AudioUniform turned = flat;
  turned.rotation = 0.0002f;
  EXPECT_NE(audio_card_corners(turned), audio_card_corners(flat));
  turned.rotation = static_cast<float>(M_PI / 2);
  const auto corners = audio_card_corners(turned);
  // Turned a quarter about the centre (150, 47.5): the top-left corner goes to the top-right of the turned
  // box.
  EXPECT_NEAR(corners[0].x, 150 + 47.5f, 1e-3f);
  // The corner's offset from the centre, (-150, -47.5), becomes (47.5, -150) after a quarter turn,
  // so it lands on (197.5, -102.5).
  EXPECT_NEAR(corners[0].y, 47.5f - 150, 1e-3f);
}

// The shapes are measured from the card's top-left corner, the layout from its centre. Progress
// 0.4 along a track of 300 - 36 = 264 ends the fill at 18 + 105.6 = 123.6. If the proportions
// drift apart, the click areas stop lying over what is drawn.
TEST(AudioCardTwin, TheLayoutMatchesTheCardLayoutsProportions) {
  const AudioCardShapes s = audio_card_shapes(card(300, 95.178f, 0.4f));
  EXPECT_NEAR(s.pad, 18, 1e-3f);
  EXPECT_NEAR(s.radius, 17.4f, 1e-3f);
  EXPECT_NEAR(s.bar_half, 4.2f, 1e-3f);
  EXPECT_NEAR(s.bar_y, 95.178f - 22.2f, 1e-3f);
  // The layout's button centre, (-114.6, -11.7) from the centre of a card of 300 × 95.178.
  EXPECT_NEAR(s.button.x, 150 - 114.6f, 1e-3f);
  EXPECT_NEAR(s.button.y, 95.178f / 2 - 11.7f, 1e-3f);
  EXPECT_NEAR(s.fill_end, 18 + 264 * 0.4f, 1e-3f);
  EXPECT_NEAR(s.thumb_radius, 1.35f * 4.2f, 1e-4f);
  EXPECT_NEAR(s.ring_half, 0.42f * 1.35f * 4.2f, 1e-4f);
}

// Progress is 0.5 in all three, so a missing fill comes from the missing track and not from the
// position.
TEST(AudioCardTwin, AWidthOfZeroHasNoTrack) {
  EXPECT_FALSE(audio_card_shapes(card(0, 0, 0.5f)).has_track);
  EXPECT_FALSE(audio_card_shapes(card(-10, 5, 0.5f)).has_fill);
  EXPECT_TRUE(audio_card_shapes(card(1, 1, 0.5f)).has_track);
}

TEST(AudioCardTwin, TheFillStartsOnlyHalfAUnitBeyondThePad) {
  // A track of 264: 0.4 / 264 of it is not drawn, 0.6 / 264 is.
  EXPECT_FALSE(audio_card_shapes(card(300, 95, 0.0f)).has_fill);
  // The threshold is a length, not a fraction: at this progress the fill would be 0.4 units long,
  // under the half unit.
  EXPECT_FALSE(audio_card_shapes(card(300, 95, 0.4f / 264)).has_fill);
  EXPECT_TRUE(audio_card_shapes(card(300, 95, 0.6f / 264)).has_fill);
  // At zero progress the thumb is centred on the pad with a radius of 5.67 and a ring reaching
  // 2.38 further, so a probe 12 units along is clear of both.
  const AudioUniform empty = card(300, 95, 0.0f);
  const AudioCardShapes s = audio_card_shapes(empty);
  // With no fill, the track shows beside the thumb.
  expect_colour(audio_card_colour(empty, {s.pad + 12, s.bar_y}, pixel), track);
}

TEST(AudioCardTwin, PaintsTheCardButtonIconTrackFillAndThumb) {
  const AudioUniform paused = card(300, 95.178f, 0.4f, false);
  const AudioCardShapes s = audio_card_shapes(paused);
  expect_colour(audio_card_colour(paused, {250, 20}, pixel), white);
  expect_colour(audio_card_colour(paused, {s.button.x, s.button.y + 0.8f * s.radius}, pixel), accent);
  expect_colour(audio_card_colour(paused, s.button, pixel), white);  // the play triangle
  // Up and to the left of the centre, where the play triangle is wide enough to cover the point.
  expect_colour(audio_card_colour(paused, {s.button.x - 0.26f * s.radius, s.button.y - 0.3f * s.radius}, pixel),
                white);
  expect_colour(audio_card_colour(paused, {s.pad + 20, s.bar_y}, pixel), accent);  // the fill
  // x = 272, well beyond the fill's end at 123.6.
  expect_colour(audio_card_colour(paused, {s.track_end - 10, s.bar_y}, pixel), track);  // past the fill
  expect_colour(audio_card_colour(paused, {s.fill_end, s.bar_y}, pixel), white);  // the thumb
  // The ring is centred on the thumb's radius, so a point at exactly that distance lies in the
  // middle of the ring.
  expect_colour(audio_card_colour(paused, {s.fill_end + s.thumb_radius, s.bar_y}, pixel), accent);  // its ring
  EXPECT_EQ(audio_card_colour(paused, {-5, -5}, pixel)[3], 0.0f) << "clear outside";

  // The pause icon's gap lies where the triangle is.
  const AudioUniform playing = card(300, 95.178f, 0.4f, true);
  // The same point as the triangle probe above, now in the button's colour. It is the probe that
  // tells the two icons apart.
  expect_colour(audio_card_colour(playing, s.button, pixel), accent);
  expect_colour(audio_card_colour(playing, {s.button.x + 0.26f * s.radius, s.button.y}, pixel), white);
  expect_colour(audio_card_colour(playing, {s.button.x - 0.26f * s.radius, s.button.y + 0.3f * s.radius}, pixel),
                white);
}

TEST(AudioCardTwin, TheHairlineDarkensOnlyTheEdge) {
  const AudioUniform plain = card(300, 95.178f);
  // Half a unit inside the top edge is the centre of the first pixel row. White must be slightly
  // darkened there, between 0.85 and 0.95, and plain again 5 units in.
  const auto edge = audio_card_colour(plain, {150, 0.5f}, pixel);
  EXPECT_LT(edge[0], 0.95f);
  EXPECT_GT(edge[0], 0.85f);
  expect_colour(audio_card_colour(plain, {150, 5}, pixel), white);
}

}  // namespace
}  // namespace quillmere::plugins::audio_element
