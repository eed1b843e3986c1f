// "pdf-vector-shader": every glyph of a page is one instanced quad whose fragments compute the exact
// anti-aliased coverage of the glyph's quadratic outline (non-zero winding). Each curve crossing the pixel's
// footprint adds or takes away a windowed integral, averaged over rotated directions and a 2 × 2
// supersample; the glyph's 32 × 32 curve grid limits the curves a pixel looks at to those of its cell.
//
// The program stitches this text after the version line, the stage macro (VERTEX_STAGE or FRAGMENT_STAGE)
// and the camera block, and replaces the marker line with the geometry bindings.

struct Glyph {
  int start;
  int count;
  int line_like;
  int padding;
};

layout(std140) uniform VectorUniforms {
  float aa_window;
  float multi_sample;
  float early_exit;
  float _padding;
} uniforms;
//__PDF_GEOM_BINDINGS__
uniform usampler2D grid_tex;

const int GRID_CELLS = 32;
const int GRID_SLOTS = 32;
const int GRID_BLOCKS = 8;
const int MAX_DIRECTIONS = 8;
// Glyphs with at most this many curves are walked whole when their cells are smaller than the window.
const int SMALL_GLYPH_CURVES = 256;

#ifdef VERTEX_STAGE
layout(location = 0) in vec2 affine_ab;
layout(location = 1) in vec2 affine_cd;
layout(location = 2) in vec2 affine_t;
layout(location = 3) in uint glyph_index;
layout(location = 4) in vec4 color;

out vec2 v_uv;
flat out uint v_glyph;
out vec4 v_color;
flat out vec2 v_basis_x;
flat out vec2 v_basis_y;
flat out vec2 v_raster_scale;

const vec2 corners[6] = vec2[6](vec2(0.0, 0.0), vec2(1.0, 0.0), vec2(1.0, 1.0), vec2(0.0, 0.0), vec2(1.0, 1.0),
                                vec2(0.0, 1.0));

void main() {
  vec2 uv = corners[gl_VertexID % 6];
  float zoom = max(camera.zoom, 1e-6);
  vec2 basis_x = affine_ab;
  vec2 basis_y = affine_cd;
  // A thin horizontal rule keeps about three quarters of a pixel of height instead of vanishing.
  if (load_glyph(glyph_index).line_like != 0) {
    float h = length(basis_y) * zoom / 1.2;
    basis_y *= max(1.0, 0.75 / max(h, 1e-6));
  }
  // Tiny glyphs are rasterised at least 3 pixels per axis so they never fall between pixel centres; the
  // fragment stage undoes the enlargement.
  vec2 raster_scale = vec2(max(1.0, 3.0 / max(length(basis_x) * zoom, 1e-6)),
                           max(1.0, 3.0 / max(length(basis_y) * zoom, 1e-6)));
  vec2 centre = affine_t + 0.5 * affine_ab + 0.5 * affine_cd;
  vec2 world = centre + basis_x * raster_scale.x * (uv.x - 0.5) + basis_y * raster_scale.y * (uv.y - 0.5);
  gl_Position = camera.view_proj * vec4(world, 0.0, 1.0);
  v_uv = uv;
  v_glyph = glyph_index;
  v_color = color;
  v_basis_x = basis_x;
  v_basis_y = basis_y;
  v_raster_scale = raster_scale;
}
#endif

#ifdef FRAGMENT_STAGE
in vec2 v_uv;
flat in uint v_glyph;
in vec4 v_color;
flat in vec2 v_basis_x;
flat in vec2 v_basis_y;
flat in vec2 v_raster_scale;
layout(location = 0) out vec4 frag_color;

// A degenerate matrix gives the identity rather than infinities.
mat2 inverse2x2(mat2 m) {
  float det = m[0][0] * m[1][1] - m[1][0] * m[0][1];
  if (abs(det) < 1e-12) return mat2(1.0);
  return mat2(m[1][1], -m[0][1], -m[1][0], m[0][0]) / det;
}

float positionAt(float p0, float p1, float p2, float t) {
  float u = 1.0 - t;
  return u * u * p0 + 2.0 * t * u * p1 + t * t * p2;
}

float tangentAt(float p0, float p1, float p2, float t) {
  return 2.0 * (1.0 - t) * (p1 - p0) + 2.0 * t * (p2 - p1);
}

// Roots of B(t) = 0 on one axis, the smaller-numerator one first; returns how many.
int getAxisIntersections(float p0, float p1, float p2, out vec2 roots) {
  const float eps = 1e-7;
  float a = p0 - 2.0 * p1 + p2;
  float b = 2.0 * (p1 - p0);
  float c = p0;
  roots = vec2(0.0);
  if (abs(a) < eps) {
    if (abs(b) < eps) return 0;
    roots.x = -c / b;
    return 1;
  }
  float discriminant = b * b - 4.0 * a * c;
  if (discriminant < -eps) return 0;
  float root = sqrt(max(discriminant, 0.0));
  roots = vec2((-b - root) / (2.0 * a), (-b + root) / (2.0 * a));
  return 2;
}

// The antiderivative of the smooth window over [-1, 1]: the share of the window above x.
float integrateWindow(float x) {
  return sign(x) * (0.5 * x * x * x * x - x * x) + 0.5;
}

// Maps the segment from the origin to d onto [0, 1] of the positive x axis.
mat2 getUnitLineMatrix(vec2 d) {
  float len2 = dot(d, d);
  if (len2 < 1e-12) return mat2(1.0);
  vec2 v = d / len2;
  return mat2(v.x, -v.y, v.y, v.x);
}

// The nearest crossing of the segment towards the cell midpoint, signed by the direction of the curve. A
// segment through the point where one curve ends and the next begins meets it once, as the next curve's
// t = 0, like the ray that set the cell's inside flag.
void updateClosestCrossing(vec2 p0, vec2 p1, vec2 p2, inout float mid_closest) {
  vec2 roots;
  int count = getAxisIntersections(p0.y, p1.y, p2.y, roots);
  for (int k = 0; k < 2; ++k) {
    if (k >= count) break;
    float t = roots[k];
    if (!(t >= 0.0 && t < 1.0)) continue;
    float x = positionAt(p0.x, p1.x, p2.x, t);
    if (x > 0.0 && x < abs(mid_closest)) mid_closest = tangentAt(p0.y, p1.y, p2.y, t) < 0.0 ? -x : x;
  }
}

void loadCurve(uint i, out vec2 p0, out vec2 p1, out vec2 p2) {
  p0 = load_curve(3u * i);
  p1 = load_curve(3u * i + 1u);
  p2 = load_curve(3u * i + 2u);
}

int direction_count(float multi_sample) {
  if (multi_sample >= 64.0) return 8;
  if (multi_sample >= 32.0) return 6;
  if (multi_sample >= 16.0) return 4;
  if (multi_sample >= 8.0) return 3;
  if (multi_sample >= 4.0) return 2;
  return 1;
}

// Coverage in [0, 1] at p (padded glyph uv); the window basis spans one pixel's footprint in uv.
float computePercent(uint glyph_index, vec2 p, mat2 window_basis) {
  vec2 q = p * 1.2 - 0.1;
  Glyph glyph = load_glyph(glyph_index);
  uvec4 info = load_grid_info(glyph_index);
  vec2 cell = floor(clamp(q * float(GRID_CELLS), vec2(0.5), vec2(float(GRID_CELLS) - 0.5)));
  vec2 middle = (cell + 0.5) / float(GRID_CELLS);
  ivec2 base = ivec2(int(info.x) + int(cell.x), int(info.y) + int(cell.y));

  mat2 window = inverse2x2(window_basis * uniforms.aa_window);
  // Normalised outlines all wind one way in glyph space, so the side a crossing enters from follows from the
  // sign of its slope; a window map that mirrors (as the y-down page does against the y-up glyph space)
  // mirrors that side too.
  float handedness = determinant(window) < 0.0 ? -1.0 : 1.0;
  // A cell lists the curves within one cell of it. Once a cell is smaller than the window on screen, curves
  // that the window reaches are missing from its list and a curve-free cell is no longer all ink or all
  // paper: small glyphs walk all their curves instead.
  float cell_extent = min(length(window * vec2(1.0 / float(GRID_CELLS), 0.0)),
                          length(window * vec2(0.0, 1.0 / float(GRID_CELLS))));
  bool walk_all = cell_extent < 1.0 && glyph.count <= SMALL_GLYPH_CURVES;

  uvec4 texels[GRID_BLOCKS];
  texels[0] = texelFetch(grid_tex, base, 0);
  bool inside = texels[0].b < texels[0].a;
  if (texels[0].r < 2u && !walk_all) return inside ? 1.0 : 0.0;
  int last_block = 0;
  for (int k = 1; k < GRID_BLOCKS; ++k) {
    if (walk_all) break;
    texels[k] = texelFetch(grid_tex, base + ivec2(GRID_CELLS * k, 0), 0);
    if (any(greaterThanEqual(texels[k], uvec4(2u)))) last_block = k;
  }
  int slot_count = walk_all ? glyph.count : uniforms.early_exit > 0.5 ? 4 * (last_block + 1) : GRID_SLOTS;

  int directions = direction_count(uniforms.multi_sample);
  float theta = 3.14159265358979 / float(directions);
  mat2 turn = mat2(cos(theta), sin(theta), -sin(theta), cos(theta));

  float mid_closest = inside ? -2.0 : 2.0;
  float first[MAX_DIRECTIONS];
  for (int k = 0; k < MAX_DIRECTIONS; ++k) first[k] = 2.0;
  mat2 to_middle = getUnitLineMatrix(middle - q);
  float coverage = 0.0;

  for (int s = 0; s < SMALL_GLYPH_CURVES; ++s) {
    if (s >= slot_count) break;
    uint value = walk_all ? uint(s) + 2u : texels[s / 4][s % 4];
    if (value < 2u) continue;
    vec2 p0;
    vec2 p1;
    vec2 p2;
    loadCurve(uint(glyph.start) + value - 2u, p0, p1, p2);
    p0 -= q;
    p1 -= q;
    p2 -= q;
    // A curve lies inside the hull of its three points: one whose hull misses the segment to the cell
    // midpoint, or the window's square, crosses neither and costs no root solving.
    vec2 l0 = to_middle * p0;
    vec2 l1 = to_middle * p1;
    vec2 l2 = to_middle * p2;
    vec2 l_min = min(l0, min(l1, l2));
    vec2 l_max = max(l0, max(l1, l2));
    if (l_min.y <= 0.0 && l_max.y >= 0.0 && l_max.x > 0.0 && l_min.x < abs(mid_closest)) {
      updateClosestCrossing(l0, l1, l2, mid_closest);
    }

    vec2 m0 = window * p0;
    vec2 m1 = window * p1;
    vec2 m2 = window * p2;
    vec2 m_min = min(m0, min(m1, m2));
    vec2 m_max = max(m0, max(m1, m2));
    if (any(greaterThan(m_min, vec2(1.0))) || any(lessThan(m_max, vec2(-1.0)))) continue;
    for (int k = 0; k < MAX_DIRECTIONS; ++k) {
      if (k >= directions) break;
      vec2 roots;
      int count = getAxisIntersections(m0.x, m1.x, m2.x, roots);
      for (int r = 0; r < 2; ++r) {
        if (r >= count) break;
        float t = roots[r];
        if (!(t > 0.0 && t <= 1.0)) continue;
        float y = positionAt(m0.y, m1.y, m2.y, t);
        if (!(y > -1.0 && y < 1.0)) continue;
        float slope = handedness * tangentAt(m0.x, m1.x, m2.x, t);
        float share = integrateWindow(y);
        coverage += slope < 0.0 ? share : -share;
        if (y + 1.0 < abs(first[k])) first[k] = slope < 0.0 ? -(y + 1.0) : y + 1.0;
      }
      m0 = turn * m0;
      m1 = turn * m1;
      m2 = turn * m2;
    }
  }
  for (int k = 0; k < MAX_DIRECTIONS; ++k) {
    if (k >= directions) break;
    if (first[k] >= 2.0 && mid_closest < 0.0) coverage += 1.0;
    if (first[k] > 0.0 && first[k] < 2.0) coverage += 1.0;
  }
  return clamp(coverage / float(directions), 0.0, 1.0);
}

void main() {
  float zoom = max(camera.zoom, 1e-6);
  mat2 world_to_uv = inverse2x2(mat2(v_basis_x, v_basis_y));
  float pixel = 1.0 / zoom;
  vec2 uv_dx = world_to_uv * vec2(pixel, 0.0);
  vec2 uv_dy = world_to_uv * vec2(0.0, pixel);
  mat2 window_basis = mat2(1.2 * uv_dx, 1.2 * uv_dy);
  vec2 sample_uv = 0.5 + (v_uv - 0.5) * v_raster_scale;
  vec2 ex = 0.25 * uv_dx;
  vec2 ey = 0.25 * uv_dy;
  float c = 0.25 * (computePercent(v_glyph, sample_uv - ex - ey, window_basis) +
                    computePercent(v_glyph, sample_uv + ex - ey, window_basis) +
                    computePercent(v_glyph, sample_uv - ex + ey, window_basis) +
                    computePercent(v_glyph, sample_uv + ex + ey, window_basis));
  // Edge darkening: lifts partial coverage a little, leaves 0 and 1 alone.
  c = clamp(c + 0.08 * c * (1.0 - c), 0.0, 1.0);
  float alpha = v_color.a * c;
  frag_color = vec4(v_color.rgb * alpha, alpha);
}
#endif
