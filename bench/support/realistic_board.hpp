#pragma once

// A board as users make them, for benchmarks that should see what a real board costs rather than a grid
// of bare boxes: shapes (most with a label) at unaligned places, text elements, stickers, connectors (bound
// at both ends to the shapes they join: a quarter elbow, a sixth curved, the rest straight; one in four
// with a label), pen and highlighter strokes, frames around some areas, and groups of labelled shapes, in
// the proportions of a working board. Elements sit in cells of a wide grid, a few rows of cells to an
// area, so any window onto the board holds a mix of every kind. The same count and seed give the same text.
//
// Media elements (images, files, video, audio, PDF pages) are left out: each needs an asset fetched from
// the service before it draws, which a benchmark on the null back end does not have.

#include <cstddef>
#include <cstdint>
#include <string>

namespace kavelo::bench {

// What each kind of element counts in a generated board; `elements` is their sum, the count asked for.
struct RealisticBoardCounts {
  std::size_t elements = 0;
  std::size_t shapes = 0;           // free shapes, labelled or not
  std::size_t labelled_shapes = 0;  // of all shapes, free or grouped, those with a label
  std::size_t texts = 0;
  std::size_t stickers = 0;
  std::size_t connectors = 0;
  std::size_t elbow_connectors = 0;   // of the connectors, orthogonal polylines
  std::size_t curved_connectors = 0;  // of the connectors, lines with control points
  std::size_t labels = 0;             // label texts hung on connectors
  std::size_t strokes = 0;  // pen and highlighter
  std::size_t frames = 0;
  std::size_t groups = 0;
  std::size_t grouped_shapes = 0;
};

// Where the generated board lies: every element's cell is inside [min, max] (board units), and a window
// of `cell_width` × `cell_height` board units holds about one element.
struct RealisticBoardLayout {
  float min_x = 0;
  float min_y = 0;
  float max_x = 0;
  float max_y = 0;
  float cell_width = 0;
  float cell_height = 0;
  std::size_t columns = 0;  // cells to a row
};

struct RealisticBoard {
  std::string snapshot;  // the snapshot JSON text: {"entities": [...]}, wire ids generation 1 from index 1
  RealisticBoardCounts counts;
  RealisticBoardLayout layout;
};

// A board of exactly `element_count` elements (a group and each of its members count one each, and so do a
// connector and its label).
RealisticBoard realistic_board(std::size_t element_count, std::uint64_t seed = 1);

// The snapshot JSON text alone.
std::string realistic_board_snapshot(std::size_t element_count, std::uint64_t seed = 1);

}  // namespace kavelo::bench
