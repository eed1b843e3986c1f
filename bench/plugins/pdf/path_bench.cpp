// The page reader's path work against its floor, in the same run: filling a 1,000-point star through
// tessellate_svg_path (parse, flatten, sweep, expand) beside the GLU sweep fed the same points directly, and
// parse_path_data over 100 KB of path text beside a bare strtod scan of the same text. Goals: at most 1.3
// and 2 times the floor.

#include <GL/glu.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "document/path.hpp"
#include "document/tessellate.hpp"

namespace {

using namespace quillmere::plugins::pdf;

struct StarPoint {
  double x;
  double y;
};

// Corners alternate between radius 300 (even index) and 120 (odd), one every 0.36 degrees.
// Rounding to thousandths means the six decimals printed by star_text lose nothing, so the path
// text and the direct sweep get the same points. Index 0 gives (300, 0) and index 1 gives
// (119.998, 0.754).
std::vector<StarPoint> star_points() {
  std::vector<StarPoint> points;
  for (int index = 0; index < 1000; ++index) {
    const double radius = index % 2 == 0 ? 300 : 120;
    const double angle = 2 * std::numbers::pi * index / 1000;
    points.push_back({std::round(radius * std::cos(angle) * 1000) / 1000, std::round(radius * std::sin(angle) * 1000) / 1000});
  }
  return points;
}

std::string star_text(const std::vector<StarPoint>& points) {
  std::string text;
  for (std::size_t index = 0; index < points.size(); ++index) {
    text += index == 0 ? "M" : " L";
    text += std::to_string(points[index].x) + " " + std::to_string(points[index].y);
  }
  return text + " Z";
}

void BM_TessellateSvgPathStar(benchmark::State& state) {
  // Built before the loop, so printing the numbers is not timed; parsing them again is, in every
  // iteration.
  const std::string text = star_text(star_points());
  const FillRequest fill{.present = true, .r = 0, .g = 0, .b = 0, .alpha = 1};
  for (auto _ : state) {
    auto mesh = tessellate_svg_path(text, Affine{}, fill, StrokeRequest{});
    benchmark::DoNotOptimize(mesh.data());
  }
}
BENCHMARK(BM_TessellateSvgPathStar);

// As the page walker uses it: appended to one page mesh that keeps its storage.
void BM_AppendSvgPathMeshStar(benchmark::State& state) {
  const std::string text = star_text(star_points());
  const FillRequest fill{.present = true, .r = 0, .g = 0, .b = 0, .alpha = 1};
  std::vector<MeshVertex> mesh;
  for (auto _ : state) {
    // clear() keeps the capacity, so once the vector has grown, later iterations append without
    // allocating for it. The benchmark above gets a new mesh each time.
    mesh.clear();
    append_svg_path_mesh(text, Affine{}, fill, StrokeRequest{}, mesh);
    benchmark::DoNotOptimize(mesh.data());
  }
}
BENCHMARK(BM_AppendSvgPathMeshStar);

// Coordinates are flat x, y pairs, so point n sits at 2n and 2n + 1; indices hold zero-based point
// numbers.
struct DirectSweep {
  std::vector<double> coordinates;
  std::vector<std::uint32_t> indices;
};

void GLAPIENTRY direct_begin(GLenum, void*) {}
// Empty, but it must be registered: with an edge flag callback GLU emits separate triangles only,
// no fans or strips. That is why direct_begin can ignore the primitive type and the indices can be
// read in threes.
void GLAPIENTRY direct_edge(GLboolean, void*) {}
// The vertex pointer is a one-based point number cast to a pointer, never an address to follow.
// Subtracting 1 gives the index.
void GLAPIENTRY direct_vertex(void* vertex, void* sweep) {
  static_cast<DirectSweep*>(sweep)->indices.push_back(
      static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(vertex) - 1));
}
// GLU calls this where edges cross or points merge and needs a handle for the new vertex. The
// point is appended first, so half the size is its one-based number: after 1,000 input points,
// 2002 / 2 = 1001, which direct_vertex stores as 1000.
void GLAPIENTRY direct_combine(GLdouble coordinates[3], void*[4], GLfloat[4], void** made, void* user) {
  auto& sweep = *static_cast<DirectSweep*>(user);
  sweep.coordinates.insert(sweep.coordinates.end(), {coordinates[0], coordinates[1]});
  *made = reinterpret_cast<void*>(static_cast<std::uintptr_t>(sweep.coordinates.size() / 2));
}

void BM_DirectGluStar(benchmark::State& state) {
  const std::vector<StarPoint> points = star_points();
  for (auto _ : state) {
    GLUtesselator* tess = gluNewTess();
    // The _DATA callbacks receive the pointer given to gluTessBeginPolygon, here the sweep, so no
    // global state is needed.
    gluTessCallback(tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<_GLUfuncptr>(direct_begin));
    gluTessCallback(tess, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<_GLUfuncptr>(direct_edge));
    gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<_GLUfuncptr>(direct_vertex));
    gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<_GLUfuncptr>(direct_combine));
    gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_ODD);
    // A given normal spares GLU from working out the plane from the points, which all have z = 0.
    gluTessNormal(tess, 0, 0, 1);
    DirectSweep sweep;
    gluTessBeginPolygon(tess, &sweep);
    gluTessBeginContour(tess);
    for (const StarPoint& point : points) {
      GLdouble coordinates[3] = {point.x, point.y, 0};
      sweep.coordinates.insert(sweep.coordinates.end(), {point.x, point.y});
      // Taken after the insert, so the first point is 2 / 2 = 1 and its handle is not null.
      gluTessVertex(tess, coordinates, reinterpret_cast<void*>(static_cast<std::uintptr_t>(sweep.coordinates.size() / 2)));
    }
    gluTessEndContour(tess);
    gluTessEndPolygon(tess);
    gluDeleteTess(tess);
    benchmark::DoNotOptimize(sweep.indices.data());
  }
}
BENCHMARK(BM_DirectGluStar);

// About 100 KB of the path text a converted page carries: absolute and relative lines and cubics.
std::string page_path_text() {
  std::string text;
  int step = 0;
  // The size is tested before each block, so the text ends on a whole block and may run slightly
  // past 102,400 bytes.
  while (text.size() < 100 * 1024) {
    const double x = (step * 37 % 6120) / 10.0;
    const double y = (step * 53 % 7920) / 10.0;
    text += "M" + std::to_string(x) + " " + std::to_string(y) + " l12.5 -3.25 c1.5 2.75 4.125 6 8.5 6.25 L" +
            std::to_string(x + 20) + "," + std::to_string(y + 9) + " h-4.5 v2 z ";
    ++step;
  }
  return text;
}

void BM_ParsePathData(benchmark::State& state) {
  const std::string text = page_path_text();
  for (auto _ : state) {
    auto segments = parse_path_data(text);
    benchmark::DoNotOptimize(segments.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParsePathData);

void BM_StrtodScan(benchmark::State& state) {
  const std::string text = page_path_text();
  for (auto _ : state) {
    std::vector<double> numbers;
    // A block has 14 numbers in about 90 characters, so a quarter of the length is room enough and
    // the vector does not grow during the scan.
    numbers.reserve(text.size() / 4);
    const char* at = text.c_str();
    while (*at != '\0') {
      // Command letters and separators are stepped over here, so strtod starts at a digit or a
      // sign. The cast matters because isalpha is undefined for negative values.
      if (std::isalpha(static_cast<unsigned char>(*at)) || *at == ' ' || *at == ',') {
        ++at;
        continue;
      }
      char* end = nullptr;
      const double value = std::strtod(at, &end);
      // When strtod reads nothing it leaves end at the start; without this step the loop would
      // never finish.
      if (end == at) {
        ++at;
      } else {
        numbers.push_back(value);
        at = end;
      }
    }
    benchmark::DoNotOptimize(numbers.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_StrtodScan);

}  // namespace
