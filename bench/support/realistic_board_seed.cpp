// realistic_board_seed ELEMENTS DEMO_SEED OUT_SEED [IN_VIEW]
//   Writes a local service seed: the demo seed with its welcome board's content replaced by a generated
//   realistic board of ELEMENTS elements, and every member's view at the board's middle, fitted to the
//   whole board or, with IN_VIEW, zoomed to hold about that many elements. Prints the
//   view ("view X Y ZOOM") and the centre of the free shape nearest the board's middle ("shape X Y"), in
//   board units, so that a driver of the program can find an element to press on.

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <limits>
#include <string>

#include <nlohmann/json.hpp>

#include "support/realistic_board.hpp"

namespace {

using nlohmann::json;

constexpr const char* welcome_board = "demo-welcome";
// The board canvas of the program's 1024 × 768 window below its tab strip.
constexpr double canvas_width = 1024.0;
constexpr double canvas_height = 730.0;

bool has_parent(const json& entity) {
  for (const json& component : entity["components"]) {
    if (component.value("type", "") == "parent") return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::cerr << "usage: realistic_board_seed ELEMENTS DEMO_SEED OUT_SEED [IN_VIEW]\n";
    return 2;
  }
  std::size_t elements = 0;
  std::size_t in_view = 0;
  try {
    elements = std::stoul(argv[1]);
    if (argc == 5) in_view = std::stoul(argv[4]);
  } catch (const std::exception&) {
    std::cerr << "ELEMENTS and IN_VIEW must be numbers\n";
    return 2;
  }
  std::ifstream in(argv[2]);
  json seed = json::parse(in, nullptr, false);
  if (seed.is_discarded() || !seed.contains("boards")) {
    std::cerr << "cannot read the seed " << argv[2] << "\n";
    return 1;
  }

  const auto board = kavelo::bench::realistic_board(elements, 7);
  json state = json::parse(board.snapshot);
  const auto& layout = board.layout;
  const double centre_x = (layout.min_x + layout.max_x) * 0.5;
  const double centre_y = (layout.min_y + layout.max_y) * 0.5;
  const double whole = 0.95 * std::min(canvas_width / (layout.max_x - layout.min_x),
                                       canvas_height / (layout.max_y - layout.min_y));
  // A cell of the layout holds about one element.
  const double zoom =
      in_view == 0 ? whole
                   : std::max(whole, std::sqrt(canvas_width * canvas_height /
                                               (double(in_view) * layout.cell_width * layout.cell_height)));

  double best = std::numeric_limits<double>::infinity();
  double shape_x = 0;
  double shape_y = 0;
  for (const json& entity : state["entities"]) {
    if (has_parent(entity)) continue;
    for (const json& component : entity["components"]) {
      if (component.value("type", "") != "shape" || !component.contains("position")) continue;
      const double x = component["position"][0].get<double>();
      const double y = component["position"][1].get<double>();
      const double distance = std::hypot(x - centre_x, y - centre_y);
      if (distance < best) {
        best = distance;
        shape_x = x;
        shape_y = y;
      }
    }
  }
  if (!std::isfinite(best)) {
    std::cerr << "the generated board has no free shape\n";
    return 1;
  }

  bool replaced = false;
  for (json& entry : seed["boards"]) {
    if (entry.value("id", "") != welcome_board) continue;
    entry["snapshot"] = json{{"seq", 1}, {"state", std::move(state)}};
    entry["events"] = json::array();
    // The owner's and every member's kept view.
    json views = json::object();
    const json view{{"x", centre_x}, {"y", centre_y}, {"zoom", zoom}};
    if (entry.contains("owner_id")) views[entry["owner_id"].get<std::string>()] = view;
    for (const json& member : entry.value("members", json::array())) {
      if (member.contains("user_id")) views[member["user_id"].get<std::string>()] = view;
    }
    entry["views"] = std::move(views);
    replaced = true;
  }
  if (!replaced) {
    std::cerr << "the seed has no board " << welcome_board << "\n";
    return 1;
  }
  std::ofstream out(argv[3]);
  out << seed.dump();
  if (!out) {
    std::cerr << "cannot write " << argv[3] << "\n";
    return 1;
  }
  std::printf("view %.3f %.3f %.6f\nshape %.3f %.3f\n", centre_x, centre_y, zoom, shape_x, shape_y);
  return 0;
}
