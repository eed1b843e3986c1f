// "pdf-mesh-shader": the flat-colour triangles of a page (fills, and strokes as centre line plus half-width
// offset) placed by the page affine. A stroke thinner than 0.6 logical pixels of half-width is widened to
// it with its alpha lowered in proportion, so hairlines keep the ink they would have had and never break
// up into dots; fills have a zero offset and pass unchanged.
//
// The program stitches this text after the version line, the stage macro (VERTEX_STAGE or FRAGMENT_STAGE)
// and the camera block.

#ifdef VERTEX_STAGE
layout(std140) uniform MeshUniform {
  vec2 affine_ab;
  vec2 affine_cd;
  vec2 affine_t;
  vec2 _padding;
} mesh;

layout(location = 0) in vec2 position;
layout(location = 2) in vec2 offset;
layout(location = 1) in vec4 color;

out vec4 v_color;

const float MIN_HALF_WIDTH_PX = 0.6;

void main() {
  vec2 centre = mesh.affine_ab * position.x + mesh.affine_cd * position.y + mesh.affine_t;
  vec2 o = mesh.affine_ab * offset.x + mesh.affine_cd * offset.y;
  float pixels = length(o) * max(camera.zoom, 1e-6);
  float alpha = color.a;
  if (pixels > 1e-6 && pixels < MIN_HALF_WIDTH_PX) {
    o *= MIN_HALF_WIDTH_PX / pixels;
    alpha *= pixels / MIN_HALF_WIDTH_PX;
  }
  gl_Position = camera.view_proj * vec4(centre + o, 0.0, 1.0);
  v_color = vec4(color.rgb * alpha, alpha);
}
#endif

#ifdef FRAGMENT_STAGE
in vec4 v_color;
layout(location = 0) out vec4 out_color;

void main() { out_color = v_color; }
#endif
