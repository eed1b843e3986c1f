// "pdf-image-shader": one textured quad of a page (the white page, an embedded image, a grey placeholder)
// whose six corners come from the vertex index; no vertex buffer. The quad's uniform places its local
// space in world units and may carry a clip parallelogram, outside of which fragments are discarded.
// Flat grey quads get screen-space edge anti-aliasing, and one thinner than 1.25 pixels is drawn 1.25
// pixels wide at proportionally lower alpha, so it neither vanishes nor flickers.
//
// The program stitches this text after the version line, the stage macro (VERTEX_STAGE or FRAGMENT_STAGE)
// and the camera block.

layout(std140) uniform ImageUniform {
  vec2 affine_ab;
  vec2 affine_cd;
  vec2 affine_t;
  vec2 quad_size;
  vec2 clip_o;
  vec2 clip_e1;
  vec2 clip_e2;
  float clip_on;
  float aa_edges;
} quad;

#ifdef VERTEX_STAGE
out vec2 v_uv;
out vec2 v_clip;
flat out float v_ink;

const vec2 CORNERS[6] = vec2[6](vec2(0.0, 0.0), vec2(1.0, 0.0), vec2(1.0, 1.0), vec2(0.0, 0.0), vec2(1.0, 1.0),
                                vec2(0.0, 1.0));

void main() {
  vec2 c = CORNERS[gl_VertexID % 6];
  vec2 basis_x = quad.affine_ab * quad.quad_size.x;
  vec2 basis_y = quad.affine_cd * quad.quad_size.y;
  vec2 r = vec2(1.0);
  float ink = 1.0;
  if (quad.aa_edges > 0.5) {
    vec2 s = vec2(length(basis_x), length(basis_y)) * max(camera.zoom, 1e-6);
    r = max(vec2(1.0), 1.25 / max(s, vec2(1e-6)));
    ink = 1.0 / (r.x * r.y);
  }
  vec2 world = quad.affine_t + 0.5 * (basis_x + basis_y) + basis_x * r.x * (c.x - 0.5) + basis_y * r.y * (c.y - 0.5);
  gl_Position = camera.view_proj * vec4(world, 0.0, 1.0);
  v_uv = c;
  if (quad.clip_on > 0.5) {
    vec2 v = world - quad.clip_o;
    v_clip = vec2(dot(v, quad.clip_e1) / max(dot(quad.clip_e1, quad.clip_e1), 1e-6),
                  dot(v, quad.clip_e2) / max(dot(quad.clip_e2, quad.clip_e2), 1e-6));
  } else {
    v_clip = vec2(0.5);
  }
  v_ink = ink;
}
#endif

#ifdef FRAGMENT_STAGE
uniform sampler2D image_tex;

in vec2 v_uv;
in vec2 v_clip;
flat in float v_ink;
layout(location = 0) out vec4 out_color;

void main() {
  // The parallelogram's edges themselves are inside.
  if (v_clip.x < 0.0 || v_clip.x > 1.0 || v_clip.y < 0.0 || v_clip.y > 1.0) discard;
  vec4 color = texture(image_tex, v_uv);
  if (quad.aa_edges > 0.5) {
    vec2 fw = max(fwidth(v_uv), vec2(1e-5));
    vec2 e = min(v_uv, 1.0 - v_uv);
    // + 0.5: a sub-pixel quad keeps proportional alpha instead of vanishing.
    vec2 coverage = clamp(e / fw + 0.5, 0.0, 1.0);
    color *= coverage.x * coverage.y * v_ink;
  }
  out_color = color;  // premultiplied: blended with One, One minus source alpha
}
#endif
