// Fill tessellation through the GLU sweep. It needs no GL context: it only calls back with triangles.
#include <GL/glu.h>

#include <cstdint>
#include <memory>

#include "document/flatten.hpp"
#include "document/tessellate.hpp"

namespace quillmere::plugins::pdf {

namespace {

// What the sweep's callbacks write into.
struct FillSweep {
  FillGeometry geometry;
  bool failed = false;
};

// The sweep hands vertex data back as opaque pointers, and a null one from the combine callback counts as
// "no vertex made": positions are carried as index + 1.
void* fill_vertex_handle(std::size_t index) { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(index + 1)); }
std::uint32_t fill_vertex_index(void* handle) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(handle) - 1);
}

void GLAPIENTRY fill_sweep_begin(GLenum, void*) {}
void GLAPIENTRY fill_sweep_end(void*) {}
// Asking for edge flags makes the sweep give plain triangles only: no fans, no strips.
void GLAPIENTRY fill_sweep_edge_flag(GLboolean, void*) {}

void GLAPIENTRY fill_sweep_vertex(void* vertex, void* sweep) {
  static_cast<FillSweep*>(sweep)->geometry.indices.push_back(fill_vertex_index(vertex));
}

// Crossing edges meet in a new vertex.
void GLAPIENTRY fill_sweep_combine(GLdouble coordinates[3], void*[4], GLfloat[4], void** made, void* sweep) {
  auto& positions = static_cast<FillSweep*>(sweep)->geometry.positions;
  positions.push_back({coordinates[0], coordinates[1]});
  *made = fill_vertex_handle(positions.size() - 1);
}

void GLAPIENTRY fill_sweep_error(GLenum, void* sweep) { static_cast<FillSweep*>(sweep)->failed = true; }

struct TessellatorDeleter {
  void operator()(GLUtesselator* tessellator) const { gluDeleteTess(tessellator); }
};

template <class Callback>
void set_fill_callback(GLUtesselator* tessellator, GLenum which, Callback callback) {
  gluTessCallback(tessellator, which, reinterpret_cast<_GLUfuncptr>(callback));
}

}  // namespace

std::expected<FillGeometry, TessError> fill_path(const TessPath& path, float tolerance, FillRule rule) {
  if (!path_within_limits(path)) return std::unexpected(TessError::OutOfRange);
  const std::unique_ptr<GLUtesselator, TessellatorDeleter> tessellator(gluNewTess());
  if (!tessellator) return std::unexpected(TessError::Failed);
  GLUtesselator* const tess = tessellator.get();
  set_fill_callback(tess, GLU_TESS_BEGIN_DATA, fill_sweep_begin);
  set_fill_callback(tess, GLU_TESS_END_DATA, fill_sweep_end);
  set_fill_callback(tess, GLU_TESS_EDGE_FLAG_DATA, fill_sweep_edge_flag);
  set_fill_callback(tess, GLU_TESS_VERTEX_DATA, fill_sweep_vertex);
  set_fill_callback(tess, GLU_TESS_COMBINE_DATA, fill_sweep_combine);
  set_fill_callback(tess, GLU_TESS_ERROR_DATA, fill_sweep_error);
  gluTessProperty(tess, GLU_TESS_WINDING_RULE,
                  rule == FillRule::EvenOdd ? GLU_TESS_WINDING_ODD : GLU_TESS_WINDING_NONZERO);
  gluTessProperty(tess, GLU_TESS_BOUNDARY_ONLY, GL_FALSE);
  // The contours lie in the plane z = 0; naming the normal spares the sweep from guessing it.
  gluTessNormal(tess, 0, 0, 1);

  FillSweep sweep;
  sweep.geometry.positions.reserve(512);
  sweep.geometry.indices.reserve(1024);
  // Every contour is flattened before the sweep, whose combine callback appends to the same positions.
  auto& positions = sweep.geometry.positions;
  std::vector<std::size_t> contour_ends;
  contour_ends.reserve(path.subpaths.size());
  for (const TessSubpath& subpath : path.subpaths) {
    flatten_subpath(subpath, tolerance, positions);
    contour_ends.push_back(positions.size());
  }
  gluTessBeginPolygon(tess, &sweep);
  std::size_t index = 0;
  for (const std::size_t contour_end : contour_ends) {
    gluTessBeginContour(tess);
    for (; index < contour_end; ++index) {
      GLdouble coordinates[3] = {positions[index].x, positions[index].y, 0};
      gluTessVertex(tess, coordinates, fill_vertex_handle(index));
    }
    gluTessEndContour(tess);
  }
  gluTessEndPolygon(tess);
  if (sweep.failed) return std::unexpected(TessError::Failed);
  // Only whole triangles count.
  sweep.geometry.indices.resize(sweep.geometry.indices.size() / 3 * 3);
  return std::move(sweep.geometry);
}

}  // namespace quillmere::plugins::pdf
