// The video card: the poster stretched over the card's quad, a dark round play button with a white
// triangle in the middle and a dark pill in the bottom-right corner under the duration label.
// GLSL 3.30 core. The program prepends "#version 330 core" and the camera block; the vertex stage is the
// shared card quad's, appended after this file, and VIDEO_FRAGMENT_STAGE picks the fragment stage here.

// 32 bytes under std140, the offsets of the renderer's record: 0, 8, 16, 20, 24.
layout(std140) uniform VideoUniform {
  vec2 world_pos;   // top-left corner of the unturned card, world units
  vec2 world_size;  // negative on an axis the card is mirrored along
  float rotation;   // radians, about the card's centre
  float is_playing; // above 0.5: the bare poster, no overlay
  vec2 _pad;
} card;

#ifdef VIDEO_FRAGMENT_STAGE
uniform sampler2D video_texture;
in vec2 v_uv;
layout(location = 0) out vec4 out_color;

// src composited over dst, both with straight alpha.
vec4 over(vec4 dst, vec4 src) {
  float a = src.a + dst.a * (1.0 - src.a);
  if (a <= 0.0) return vec4(0.0);
  vec3 rgb = (src.rgb * src.a + dst.rgb * dst.a * (1.0 - src.a)) / a;
  return vec4(rgb, a);
}

// Signed distance from p to a box of the given half size with rounded corners of radius r.
float sd_round_rect(vec2 p, vec2 half_size, float r) {
  vec2 q = abs(p) - half_size + vec2(r);
  return length(max(q, vec2(0.0))) + min(max(q.x, q.y), 0.0) - r;
}

float coverage(float distance, float aa) { return 1.0 - smoothstep(-aa, aa, distance); }

void main() {
  // Sampled before any branch: the implicit derivatives are undefined in non-uniform control flow.
  vec4 color = vec4(texture(video_texture, v_uv).rgb, 1.0);
  if (card.is_playing > 0.5) {
    out_color = color;
    return;
  }
  // The overlay lives in the card's own frame, from the card's unsigned size: a mirrored card keeps its pill
  // and button on itself, on the side its duration label (a child, mirrored with it) is placed.
  vec2 size = abs(card.world_size);
  vec2 rel = (v_uv - vec2(0.5)) * size;  // card units from the centre, y down
  float minside = min(size.x, size.y);
  float aa = max(minside, 1.0) / max(camera.zoom * minside, 1.0);

  // min(max(...)) rather than clamp: clamp is undefined when the card is lower than 1.
  float bh = min(max(0.11 * size.y, 1.0), size.y);
  float bw = 2.3 * bh;
  float margin = 0.05 * size.y;
  vec2 pill_centre = vec2(size.x * 0.5 - margin - bw * 0.5, size.y * 0.5 - margin - bh * 0.5);
  float pill = coverage(sd_round_rect(rel - pill_centre, vec2(bw * 0.5, bh * 0.5), 0.32 * bh), aa);
  color = over(color, vec4(0.0, 0.0, 0.0, 0.55 * pill));

  float r = 0.14 * minside;
  float circle = coverage(length(rel) - r, aa);
  color = over(color, vec4(0.0, 0.0, 0.0, 0.45 * circle));

  float base = -0.40 * r;
  float tip = 0.55 * r;
  float half_height = 0.50 * r;
  float t = min(max((rel.x - base) / max(tip - base, 1e-6), 0.0), 1.0);
  float allowed = half_height * (1.0 - t);
  float x_cover = (1.0 - smoothstep(-aa, aa, rel.x - tip)) * smoothstep(-aa, aa, rel.x - base);
  float y_cover = 1.0 - smoothstep(allowed - aa, allowed + aa, abs(rel.y));
  color = over(color, vec4(1.0, 1.0, 1.0, x_cover * y_cover));

  out_color = color;
}
#endif
