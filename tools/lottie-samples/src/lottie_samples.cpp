/*
 * Builds five looping vector animations as Lottie JSON text, with no input and no files touched.
 * Values are first wrapped as properties, either fixed or keyed over time; the properties go into
 * shapes and paints, these into groups, groups into layers, and document() puts the layers under
 * one header and prints them. In layer lists and among groups the first item is painted on top.
 * Layers refer to one another by index number, so an index, a parent and a matte reference must be
 * changed together. builtin_samples() pairs the file names with the functions that produce the
 * text.
 */
#include "lottie_samples.hpp"

#include <array>
#include <cmath>
#include <initializer_list>
#include <numbers>
#include <vector>

#include <nlohmann/json.hpp>

namespace kavelo::lottie_samples {
namespace {

// Keys keep the order written, so a document reads top-down as a person would write it.
using Json = nlohmann::ordered_json;

// At 30 frames a second, 90 frames make a loop of three seconds. A motion joins up at the loop
// only if its value at last_frame looks the same as at frame 0.
constexpr double frame_rate = 30.0;
constexpr double last_frame = 90.0;
// Width and height of the canvas, and of the cat's face composition. Coordinates below are written
// for this 400 by 400 square with y down, so changing the number alone does not rescale the
// drawings.
constexpr double side = 400.0;

struct Point {
  double x = 0.0;
  double y = 0.0;
};

// Starting from an explicit array keeps an empty list as [] rather than null. The items are copied
// because the elements of an initializer_list are const and cannot be moved from.
Json list_of(std::initializer_list<Json> items) {
  Json list = Json::array();
  for (const Json& item : items) list.push_back(item);
  return list;
}

Json point(Point p) { return Json::array({p.x, p.y}); }
// Channels run from 0 to 1. Alpha stays 1 here; transparency is given separately, as an opacity
// property in percent.
Json color(double r, double g, double b) { return Json::array({r, g, b, 1.0}); }

// A property that never changes.
Json fixed(Json value) { return Json{{"a", 0}, {"k", std::move(value)}}; }
Json fixed(Point p) { return fixed(point(p)); }
// The explicit Json(value) selects the Json overload; a plain fixed(value) would call itself
// without end. An int such as polygon's corner count lands here too, because int to double is a
// better match than int to Json, so 3 is written as 3.0.
Json fixed(double value) { return fixed(Json(value)); }

// How a value travels to the next key: at constant speed, slow at both ends, or not at all until
// the next key's time.
enum class Motion { Linear, Eased, Hold };

// One keyframe: its time, its value, and how the segment that starts at it runs.
struct Key {
  double t = 0.0;
  Json value;
  Motion motion = Motion::Eased;
};

// A single number is wrapped in a list because a keyframe's value is a list of components, whereas
// fixed() writes the bare number.
Key key(double t, double value, Motion motion = Motion::Eased) { return {t, Json::array({value}), motion}; }
Key key(double t, Point p, Motion motion = Motion::Eased) { return {t, point(p), motion}; }

// Makes an animated property from keys that must already be in rising time order, since nothing
// sorts them. Timing belongs to the segment between two keys, so the last key gets only a time and
// a value and its motion is ignored.
Json keyed(std::initializer_list<Key> keys) {
  Json list = Json::array();
  std::size_t index = 0;
  for (const Key& k : keys) {
    Json item{{"t", k.t}, {"s", k.value}};
    // The counter is raised before the comparison: with two keys the first gives 1 == 2 and the
    // second 2 == 2, so only the second is last.
    const bool last = ++index == keys.size();
    if (!last && k.motion == Motion::Hold) {
      // A hold key needs no handles: its value stays until the next key's time and then jumps.
      item["h"] = 1;
    } else if (!last) {
      // Out and in handles of the timing curve: a slow start and end, or a straight line.
      const bool eased = k.motion == Motion::Eased;
      // The curve runs from (0, 0) to (1, 1) in time and progress. Eased puts the handles at
      // (0.42, 0) and (0.58, 1); linear puts them on the end points themselves. One pair serves
      // all components, so the x and y of a point advance together.
      item["o"] = Json{{"x", Json::array({eased ? 0.42 : 0.0})}, {"y", Json::array({0.0})}};
      item["i"] = Json{{"x", Json::array({eased ? 0.58 : 1.0})}, {"y", Json::array({1.0})}};
    }
    list.push_back(std::move(item));
  }
  return Json{{"a", 1}, {"k", std::move(list)}};
}

// A Bezier vertex: the point and its handles relative to it.
struct Vertex {
  Point at;
  // Left at zero, the handles on both ends of a segment make it a straight line, which is how
  // corners and polylines are written below.
  Point in{};
  Point out{};
};

// Writes three parallel lists with one entry per vertex, so index n in each belongs to the same
// vertex. When closed, the last segment uses the last vertex's out handle and the first vertex's
// in handle.
Json path_value(const std::vector<Vertex>& vertices, bool closed) {
  Json v = Json::array();
  Json i = Json::array();
  Json o = Json::array();
  for (const Vertex& vertex : vertices) {
    v.push_back(point(vertex.at));
    i.push_back(point(vertex.in));
    o.push_back(point(vertex.out));
  }
  return Json{{"c", closed}, {"v", std::move(v)}, {"i", std::move(i)}, {"o", std::move(o)}};
}

// A path keyframe carries its path in a one-item list.
Key path_key(double t, const std::vector<Vertex>& vertices, bool closed, Motion motion = Motion::Eased) {
  return {t, Json::array({path_value(vertices, closed)}), motion};
}

Json path(const std::vector<Vertex>& vertices, bool closed) {
  return Json{{"ty", "sh"}, {"ks", fixed(path_value(vertices, closed))}};
}
// Expects the finished property from keyed(), not a bare path value. Paths are blended vertex by
// vertex, so the keys of one path need the same number of vertices in the same order; building
// them all with one contour function keeps that true.
Json animated_path(Json keys) { return Json{{"ty", "sh"}, {"ks", std::move(keys)}}; }

// The position is the rectangle's centre, not a corner. Position and size must come already
// wrapped by fixed() or keyed(), while roundness is a plain number wrapped here.
Json rect(Json position, Json size, double roundness) {
  return Json{{"ty", "rc"}, {"p", std::move(position)}, {"s", std::move(size)}, {"r", fixed(roundness)}};
}

// Width and height are full diameters, not radii.
Json ellipse(Point centre, double width, double height) {
  return Json{{"ty", "el"}, {"p", fixed(centre)}, {"s", fixed(Point{width, height})}};
}

// A regular polygon (star type 2) of `corners` corners around `centre`, the first one `rotation` degrees
// clockwise from straight up.
Json polygon(Point centre, int corners, double radius, double rotation) {
  return Json{{"ty", "sr"}, {"sy", 2},           {"p", fixed(centre)}, {"pt", fixed(corners)},
              {"or", fixed(radius)}, {"os", fixed(0.0)}, {"r", fixed(rotation)}};
}

// The numbers are written straight into the fill's "r" entry, so they must keep these values. In
// other items the same key holds a rotation or a corner radius.
enum class FillRule { NonZero = 1, EvenOdd = 2 };

// The color is passed bare and wrapped here, but the opacity must arrive as a property so that it
// can be keyed. Stroke follows the same convention.
Json fill(Json rgba, Json opacity = fixed(100.0), FillRule rule = FillRule::NonZero) {
  return Json{{"ty", "fl"}, {"c", fixed(std::move(rgba))}, {"o", std::move(opacity)}, {"r", static_cast<int>(rule)}};
}

enum class Cap { Butt = 1, Round = 2, Square = 3 };

// Joins are round (2), so corners of a polyline have no spikes; the miter limit would count only
// for mitred joins.
Json stroke(Json rgba, double width, Cap cap, Json opacity = fixed(100.0)) {
  return Json{{"ty", "st"}, {"c", fixed(std::move(rgba))}, {"o", std::move(opacity)}, {"w", fixed(width)},
              {"lc", static_cast<int>(cap)}, {"lj", 2}, {"ml", 4}};
}

// Takes a finished stroke and adds its dash pattern. The offset is a property so that the dashes
// can march; for a seamless loop it must change by a whole number of dash plus gap lengths.
Json dashed(Json stroke_item, double dash, double gap, Json offset) {
  stroke_item["d"] = Json::array({Json{{"n", "d"}, {"v", fixed(dash)}}, Json{{"n", "g"}, {"v", fixed(gap)}},
                                  Json{{"n", "o"}, {"v", std::move(offset)}}});
  return stroke_item;
}

// A group's transform item: where its anchor lands, rotated and scaled about the anchor.
Json group_transform(Point position, Point anchor = {}, double rotation = 0.0, Point scale = {100.0, 100.0}) {
  // Scale and opacity are percentages and rotation is in degrees, so 100 rather than 1 leaves the
  // group as drawn.
  return Json{{"ty", "tr"}, {"p", fixed(position)}, {"a", fixed(anchor)}, {"s", fixed(scale)},
              {"r", fixed(rotation)}, {"o", fixed(100.0)}};
}

// A paint covers the shapes listed before it in its own group, so paths come first, then fill or
// stroke, and the group's transform last.
Json group(const char* name, std::initializer_list<Json> items) {
  return Json{{"ty", "gr"}, {"nm", name}, {"it", list_of(items)}};
}

// A layer transform ("ks"); empty fields keep their defaults.
struct Placement {
  // Each field holds a complete property, fixed or keyed. The anchor is the point in the layer's
  // own coordinates that lands on the position, and rotation and scale turn about it.
  Json position = fixed(Point{});
  Json anchor = fixed(Point{});
  Json scale = fixed(Point{100.0, 100.0});
  Json rotation = fixed(0.0);
  Json opacity = fixed(100.0);
};

Json transform(Placement placement) {
  return Json{{"o", std::move(placement.opacity)}, {"r", std::move(placement.rotation)},
              {"p", std::move(placement.position)}, {"a", std::move(placement.anchor)},
              {"s", std::move(placement.scale)}};
}

// These values go into a layer's "ty" entry as they stand. A null layer paints nothing and serves
// as a parent whose movement other layers follow.
enum LayerType { precomposition_layer = 0, null_layer = 3, shape_layer = 4 };

// Makes the part common to all layer types, shown for the whole loop. The index is what "parent"
// and "tp" refer to, so it must be unique within its layer list. Callers add or overwrite entries
// such as "refId", "td" or "st" on the result.
Json layer(int index, const char* name, LayerType type, Placement placement = {}) {
  return Json{{"ddd", 0},        {"ind", index}, {"ty", static_cast<int>(type)}, {"nm", name}, {"sr", 1},
              {"ks", transform(std::move(placement))}, {"ao", 0}, {"ip", 0}, {"op", last_frame},
              {"st", 0},         {"bm", 0}};
}

Json shape_layer_of(int index, const char* name, std::initializer_list<Json> shapes, Placement placement = {}) {
  Json made = layer(index, name, shape_layer, std::move(placement));
  made["shapes"] = list_of(shapes);
  return made;
}

// Layers must be given front to back. Assets are needed only when a layer refers to a composition
// by id; dump(1) indents by one space a level.
std::string document(const char* name, Json layers, Json assets = Json::array()) {
  const Json text{{"v", "5.7.4"}, {"fr", frame_rate}, {"ip", 0}, {"op", last_frame}, {"w", side}, {"h", side},
                  {"nm", name}, {"ddd", 0}, {"assets", std::move(assets)}, {"layers", std::move(layers)}};
  return text.dump(1) + "\n";
}

// A circular arc of `radius` around `centre` from `from` to `to` degrees (clockwise on screen, 0 pointing
// right), one cubic per quarter turn or less.
std::vector<Vertex> arc(Point centre, double radius, double from, double to) {
  // Rounding up keeps a piece at 90 degrees or less: 225 to 315 gives one piece, 0 to 100 gives
  // two. The two angles must differ, because the step is divided by this count.
  const int pieces = static_cast<int>(std::ceil(std::abs(to - from) / 90.0));
  const double step = (to - from) / pieces * std::numbers::pi / 180.0;
  // Handle length with which a cubic closely follows a circle. For a quarter turn it is about
  // 0.552 times the radius, so 35.3 at radius 64. A negative step makes it negative, which turns
  // the handles to suit an arc drawn the other way.
  const double handle = 4.0 / 3.0 * std::tan(step / 4.0) * radius;
  std::vector<Vertex> vertices;
  for (int i = 0; i <= pieces; ++i) {
    const double angle = from * std::numbers::pi / 180.0 + step * i;
    const Point at{centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle)};
    const Point tangent{-std::sin(angle) * handle, std::cos(angle) * handle};
    Vertex vertex{at};
    // The two open ends get no outer handle; inner vertices get opposite handles of equal length,
    // so pieces meet without a kink.
    if (i > 0) vertex.in = {-tangent.x, -tangent.y};
    if (i < pieces) vertex.out = tangent;
    vertices.push_back(vertex);
  }
  return vertices;
}

// ---- Chemistry --------------------------------------------------------------------------------------------

// The flask's outer and inner contours, both clockwise, with rounded bottom corners.
std::vector<Vertex> flask_contour(double inset) {
  // The inset shifts points by different amounts because the sides slope. At 12 the neck narrows
  // from 168..232 to 180..220 and the floor rises from 350 to 338, while the lower right corner's
  // start moves from (330, 318) to (313.8, 316.2). The corner handles shrink from 20 to 14 to
  // match.
  const double round = 20.0 - inset * 0.5;
  return {
      {{168.0 + inset, 56.0 + inset}},
      {{232.0 - inset, 56.0 + inset}},
      {{232.0 - inset, 150.0 + inset * 0.35}},
      {{330.0 - inset * 1.35, 318.0 - inset * 0.15}, {}, {0.0, round}},
      {{300.0 - inset * 0.5, 350.0 - inset}, {round, 0.0}, {}},
      {{100.0 + inset * 0.5, 350.0 - inset}, {}, {-round, 0.0}},
      {{70.0 + inset * 1.35, 318.0 - inset * 0.15}, {0.0, round}, {}},
      {{168.0 + inset, 150.0 + inset * 0.35}},
  };
}

// The glass wall as one path: the outer contour, a step in to the inner one, the inner contour the same way
// round, and back. Every point inside the inner contour is wound twice, so the even-odd rule leaves it clear.
std::vector<Vertex> flask_wall() {
  std::vector<Vertex> wall = flask_contour(0.0);
  // Returns to the first point so that the outer contour is complete before the step inwards. With
  // the repeated inner point added below, the path has 18 vertices, and its closing side runs back
  // along that same step, which therefore encloses no area.
  wall.push_back({wall.front().at});
  const std::vector<Vertex> inner = flask_contour(12.0);
  wall.insert(wall.end(), inner.begin(), inner.end());
  wall.push_back({inner.front().at});
  return wall;
}

// The liquid's surface, tilted by `tilt` at its ends and waved by `wave` in the middle.
std::vector<Vertex> liquid_surface(double tilt, double wave) {
  // The sheet reaches past the flask on both sides and below, from 40 to 360 and down to 370, so
  // its straight edges stay hidden once it is cut to the flask. As y runs down, a positive tilt
  // raises the left end and lowers the right, and a positive wave lowers the middle. The middle
  // handles are opposite, which keeps the crest smooth.
  return {
      {{40.0, 232.0 - tilt}},
      {{200.0, 232.0 + wave}, {-60.0, -wave * 0.6}, {60.0, wave * 0.6}},
      {{360.0, 232.0 + tilt}},
      {{360.0, 370.0}},
      {{40.0, 370.0}},
  };
}

Json bubble(int index, double x, double drift, double diameter, double start) {
  // A bubble lives for 48 frames and has zero opacity at both ends, so it is unseen before and
  // after its rise. Its start must be at most 42 to finish within the loop; the latest one used,
  // 40, ends at 88. The ellipse is centred on the layer's origin, so it grows from 60 to 120
  // percent about its own middle.
  Placement placement;
  placement.position = keyed({key(start, Point{x, 318.0}), key(start + 48.0, Point{x + drift, 40.0})});
  placement.opacity = keyed({key(start, 0.0), key(start + 10.0, 90.0), key(start + 34.0, 80.0), key(start + 48.0, 0.0)});
  placement.scale = keyed({key(start, Point{60.0, 60.0}), key(start + 48.0, Point{120.0, 120.0})});
  return shape_layer_of(index, "bubble", {group("bubble", {ellipse({}, diameter, diameter),
                                                           fill(color(0.86, 0.97, 0.91)), group_transform({})})},
                        std::move(placement));
}

}  // namespace

std::string chemistry() {
  const Json glass = color(0.22, 0.30, 0.42);
  Json flask = shape_layer_of(
      4, "flask",
      {group("rim", {rect(fixed(Point{200.0, 56.0}), fixed(Point{88.0, 14.0}), 7.0), fill(glass), group_transform({})}),
       group("wall", {path(flask_wall(), true), fill(glass, fixed(100.0), FillRule::EvenOdd), group_transform({})})});
  Json inside = shape_layer_of(5, "flask inside", {group("inside", {path(flask_contour(12.0), true),
                                                                    fill(color(1.0, 1.0, 1.0)), group_transform({})})});
  // Marks the layer as a matte: it is not painted itself but lends its shape to another layer. Its
  // white fill therefore does not show.
  inside["td"] = 1;
  // Tilt and wave are keyed at quarters of the loop, with tilt going 0, 12, 0, -12, 0. The key at
  // 90 repeats the one at 0, so the liquid sways on without a jump.
  Json liquid = shape_layer_of(
      6, "liquid",
      {group("liquid", {animated_path(keyed({path_key(0.0, liquid_surface(0.0, 10.0), true),
                                             path_key(22.5, liquid_surface(12.0, -6.0), true),
                                             path_key(45.0, liquid_surface(0.0, -10.0), true),
                                             path_key(67.5, liquid_surface(-12.0, 6.0), true),
                                             path_key(90.0, liquid_surface(0.0, 10.0), true)})),
                        fill(color(0.30, 0.78, 0.47)), group_transform({})})});
  // Alpha matte: the liquid is seen only where layer 5 is opaque, that is, inside the glass. "tp"
  // must keep matching the index given to the matte layer, which also stands directly before this
  // one in the list.
  liquid["tt"] = 1;
  liquid["tp"] = 5;
  Json backdrop = shape_layer_of(7, "glass tint", {group("tint", {path(flask_contour(12.0), true),
                                                                  fill(color(0.88, 0.93, 0.98)), group_transform({})})});
  return document("Chemistry", Json::array({bubble(1, 192.0, 14.0, 18.0, 4.0), bubble(2, 212.0, -10.0, 13.0, 24.0),
                                            bubble(3, 200.0, 6.0, 22.0, 40.0), std::move(flask), std::move(inside),
                                            std::move(liquid), std::move(backdrop)}));
}

// ---- Management -------------------------------------------------------------------------------------------

namespace {

// The y of the bars' feet. Heights are subtracted from it because y runs down; the axis lies 6
// lower.
constexpr double chart_base = 340.0;

// Bar `i` grows from the base line to `height` in 20 frames, 12 frames after the bar before it.
Json bar(int i, double height, Json rgba) {
  const double x = 110.0 + 62.0 * i;
  const double start = 8.0 + 12.0 * i;
  const double width = 42.0;
  // A rectangle is placed by its centre, so the centre rises by half the height while the size
  // grows by all of it. For height 84 the centre goes from 340 to 298 and the foot stays at 340.
  // Position and size need the same key times and easing, or the foot would leave the base line on
  // the way.
  return group("bar", {rect(keyed({key(start, Point{x, chart_base}), key(start + 20.0, Point{x, chart_base - height / 2.0})}),
                            keyed({key(start, Point{width, 0.0}), key(start + 20.0, Point{width, height})}), 8.0),
                       fill(std::move(rgba)), group_transform({})});
}

}  // namespace

std::string management() {
  // The bars and the trend line both read these heights, so the line follows when one changes. The
  // arrow head's angle does not.
  constexpr std::array<double, 4> heights{84.0, 136.0, 118.0, 214.0};
  Json axis = shape_layer_of(
      5, "axis",
      {group("axis", {path({{{60.0, chart_base + 6.0}}, {{360.0, chart_base + 6.0}}}, false),
                      path({{{60.0, 70.0}}, {{60.0, chart_base + 6.0}}}, false),
                      stroke(color(0.45, 0.49, 0.56), 5.0, Cap::Butt), group_transform({})})});
  Json bars = shape_layer_of(4, "bars", {bar(3, heights[3], color(0.16, 0.45, 0.85)), bar(2, heights[2], color(0.27, 0.56, 0.91)),
                                         bar(1, heights[1], color(0.38, 0.65, 0.95)), bar(0, heights[0], color(0.50, 0.74, 0.98))});
  std::vector<Vertex> trend;
  for (std::size_t i = 0; i < heights.size(); ++i) {
    // Uses the same x spacing as bar() and sits 26 above the bar's final top: the first point is
    // (110, 230), from 340 - 84 - 26.
    trend.push_back({{110.0 + 62.0 * static_cast<double>(i), chart_base - heights[i] - 26.0}});
  }
  Placement fade;
  fade.opacity = keyed({key(56.0, 0.0), key(72.0, 100.0)});
  // The offset runs to -46, two full periods of 14 + 9, so the pattern at frame 90 matches frame
  // 0. The linear first key keeps the march at an even speed.
  Json line = shape_layer_of(
      2, "trend",
      {group("trend", {path(trend, false),
                       dashed(stroke(color(0.93, 0.42, 0.20), 6.0, Cap::Butt), 14.0, 9.0,
                              keyed({key(0.0, 0.0, Motion::Linear), key(last_frame, -46.0)})),
                       group_transform({})})},
      std::move(fade));
  Placement arrow_fade;
  arrow_fade.opacity = keyed({key(60.0, 0.0), key(76.0, 100.0)});
  // The arrow head points along the last leg of the trend line.
  const Point tip{trend.back().at.x + 8.0, trend.back().at.y - 12.0};
  // The last leg goes 62 right and 96 up, about 33 degrees clockwise from straight up, hence the
  // rotation. It is a fixed number and needs working out again if the last two heights change. The
  // triangle's centre lands on the tip point, so its front corner reaches 14 further.
  Json arrow = shape_layer_of(
      1, "arrow head",
      {group("arrow", {polygon({}, 3, 14.0, 0.0), fill(color(0.93, 0.42, 0.20)), group_transform(tip, {}, 33.0)})},
      std::move(arrow_fade));
  return document("Management", Json::array({std::move(arrow), std::move(line), std::move(bars), std::move(axis)}));
}

// ---- Paper plane ------------------------------------------------------------------------------------------

namespace {

// Used both for the plane's position keys and for the trail, so the plane stays on the dotted
// line.
constexpr std::array<Point, 4> route{{{64.0, 300.0}, {160.0, 176.0}, {262.0, 236.0}, {346.0, 104.0}}};

Json cloud(Point at, double scale) {
  // The three overlapping ellipses share one fill and read as a single outline. They are drawn
  // about the origin, and scale is in percent.
  return group("cloud", {ellipse({-26.0, 6.0}, 44.0, 30.0), ellipse({0.0, -6.0}, 52.0, 44.0), ellipse({28.0, 6.0}, 40.0, 28.0),
                         fill(color(0.90, 0.94, 0.98)), group_transform(at, {}, 0.0, {scale, scale})});
}

}  // namespace

std::string paper_plane() {
  const Json ink = color(0.20, 0.30, 0.46);
  // The plane is drawn with its nose at (40, 0), pointing right at rotation 0, so the mover's
  // rotation is directly the heading.
  Json plane = shape_layer_of(
      1, "plane",
      {group("fold", {path({{{40.0, 0.0}}, {{-12.0, 4.0}}, {{-22.0, 22.0}}}, false), stroke(ink, 3.0, Cap::Round),
                      group_transform({})}),
       group("wings", {path({{{40.0, 0.0}}, {{-30.0, -24.0}}, {{-12.0, 4.0}}, {{-30.0, 26.0}}}, true),
                       fill(color(0.97, 0.98, 1.0)), stroke(ink, 3.0, Cap::Round), group_transform({})})});
  // Takes position and rotation from layer 2, the null layer below, which carries the whole
  // flight.
  plane["parent"] = 2;
  Placement flight;
  flight.position = keyed({key(0.0, route[0]), key(30.0, route[1]), key(60.0, route[2]), key(90.0, route[3])});
  // Headings roughly follow the legs of the route: the second drops 60 over 102, about 30 degrees,
  // and is flown at 26 to 28. The turns are spread around frames 30 and 60, where the position
  // reaches a corner. New route points need new angles.
  flight.rotation = keyed({key(0.0, -50.0), key(22.0, -46.0), key(38.0, 26.0), key(54.0, 28.0), key(68.0, -52.0), key(90.0, -56.0)});
  Json mover = layer(2, "mover", null_layer, std::move(flight));
  std::vector<Vertex> trail;
  for (const Point& at : route) trail.push_back({at});
  // Three periods of 2 + 13 make the offset of 45, so the dots line up again when the loop
  // restarts.
  Json line = shape_layer_of(
      3, "trail",
      {group("trail", {path(trail, false),
                       dashed(stroke(color(0.55, 0.64, 0.78), 4.0, Cap::Round), 2.0, 13.0,
                              keyed({key(0.0, 0.0, Motion::Linear), key(last_frame, 45.0)})),
                       group_transform({})})});
  Json clouds = shape_layer_of(4, "clouds", {cloud({300.0, 310.0}, 110.0), cloud({110.0, 96.0}, 80.0)});
  return document("Paper Plane", Json::array({std::move(plane), std::move(mover), std::move(line), std::move(clouds)}));
}

// ---- Laughing cat -----------------------------------------------------------------------------------------

namespace {

// The face runs ahead of the document: its layers' own time is the document's plus this.
constexpr double face_lead = 15.0;

// An eye as a lens around `centre`: open it is round, squinted a thin arc bowed upwards.
std::vector<Vertex> eye(Point centre, bool squinted) {
  // Squinting puts both edges above the corners, at -10 and -5 against +4, which leaves an arc 5
  // thick in the middle. Both states have four vertices in the same order, so one can blend into
  // the other.
  const double top = squinted ? -10.0 : -15.0;
  const double bottom = squinted ? -5.0 : 15.0;
  const double corner = squinted ? 4.0 : 0.0;
  return {
      {{centre.x - 22.0, centre.y + corner}},
      {{centre.x, centre.y + top}, {-13.0, 0.0}, {13.0, 0.0}},
      {{centre.x + 22.0, centre.y + corner}},
      {{centre.x, centre.y + bottom}, {12.0, 0.0}, {-12.0, 0.0}},
  };
}

// Only the lowest vertex depends on the depth; the upper lip and the corners stay put. A depth of
// 34 puts the bottom at y 296, and 20 at 282.
std::vector<Vertex> mouth(double depth) {
  return {
      {{166.0, 262.0}, {}, {10.0, -6.0}},
      {{200.0, 258.0}, {-12.0, 0.0}, {12.0, 0.0}},
      {{234.0, 262.0}, {-10.0, -6.0}, {}},
      {{200.0, 262.0 + depth}, {22.0, 0.0}, {-22.0, 0.0}},
  };
}

// Open at the face's times 15, 45, 75 and 105, squinted between: the loop ends as it starts.
Json eye_path(Point centre) {
  return animated_path(keyed({path_key(face_lead, eye(centre, false), true), path_key(30.0, eye(centre, true), true),
                              path_key(45.0, eye(centre, false), true), path_key(60.0, eye(centre, true), true),
                              path_key(75.0, eye(centre, false), true), path_key(90.0, eye(centre, true), true),
                              path_key(105.0, eye(centre, false), true)}));
}

Json face_layer(int index, const char* name, std::initializer_list<Json> shapes) {
  Json made = shape_layer_of(index, name, shapes);
  // Replaces the default span of 0 to 90 by 15 to 105, in the face's own time. With the default
  // end the face would vanish at the document's frame 75.
  made["ip"] = face_lead;
  made["op"] = face_lead + last_frame;
  return made;
}

// A composition with its own layer list, so its indices 1 to 4 do not clash with those of the
// document. Its id must equal the "refId" of the layer that shows it.
Json face_asset() {
  const Json dark = color(0.24, 0.15, 0.11);
  Json eyes = face_layer(1, "eyes", {group("eyes", {eye_path({156.0, 206.0}), eye_path({244.0, 206.0}), fill(dark),
                                                    group_transform({})})});
  // Keys every 7.5 frames at first make quick chuckles, then every 15 frames slower ones. The
  // first and last depths are both 34, which closes the loop.
  Json laugh = face_layer(
      2, "mouth",
      {group("mouth", {animated_path(keyed({path_key(face_lead, mouth(34.0), true), path_key(22.5, mouth(20.0), true),
                                            path_key(30.0, mouth(34.0), true), path_key(37.5, mouth(20.0), true),
                                            path_key(45.0, mouth(34.0), true), path_key(60.0, mouth(22.0), true),
                                            path_key(75.0, mouth(34.0), true), path_key(90.0, mouth(20.0), true),
                                            path_key(105.0, mouth(34.0), true)})),
                       fill(color(0.58, 0.13, 0.17)), group_transform({})})});
  Json nose = face_layer(3, "nose", {group("nose", {polygon({200.0, 238.0}, 3, 11.0, 180.0), fill(color(0.93, 0.47, 0.55)),
                                                    group_transform({})})});
  // The right whiskers mirror the left about x = 200, as 148 and 252 do. All six lines share one
  // stroke.
  Json whiskers = face_layer(
      4, "whiskers",
      {group("whiskers", {path({{{148.0, 242.0}}, {{92.0, 232.0}}}, false), path({{{148.0, 254.0}}, {{88.0, 258.0}}}, false),
                          path({{{150.0, 266.0}}, {{96.0, 284.0}}}, false), path({{{252.0, 242.0}}, {{308.0, 232.0}}}, false),
                          path({{{252.0, 254.0}}, {{312.0, 258.0}}}, false), path({{{250.0, 266.0}}, {{304.0, 284.0}}}, false),
                          stroke(dark, 4.0, Cap::Square), group_transform({})})});
  return Json{{"id", "face"},
              {"layers", Json::array({std::move(eyes), std::move(laugh), std::move(nose), std::move(whiskers)})}};
}

// The triangle is centred on the origin and points up before the tilt, so a positive tilt leans it
// to the right and a negative one to the left.
Json ear(Point at, double tilt, Json rgba, double radius) {
  return group("ear", {polygon({}, 3, radius, 0.0), fill(std::move(rgba)), group_transform(at, {}, tilt)});
}

}  // namespace

std::string laughing_cat() {
  const Json fur = color(0.96, 0.62, 0.26);
  Json face = layer(1, "face", precomposition_layer);
  face["refId"] = "face";
  // Starts the composition 15 frames early, so the document's frame 0 shows the face's frame 15
  // and frame 90 its frame 105. This must stay the negative of the lead used for the face's keys.
  face["st"] = -face_lead;
  face["w"] = side;
  face["h"] = side;
  face["parent"] = 3;
  // The head comes first to cover the lower parts of the ears, and the inner ears precede the ears
  // to lie on them. Like the face, this layer has layer 3 as parent, so both shake as one.
  Json head = shape_layer_of(
      2, "head",
      {group("head", {ellipse({200.0, 222.0}, 236.0, 196.0), fill(fur), group_transform({})}),
       group("inner ears", {ear({136.0, 128.0}, -18.0, color(0.98, 0.74, 0.76), 30.0),
                            ear({264.0, 128.0}, 18.0, color(0.98, 0.74, 0.76), 30.0), group_transform({})}),
       group("ears", {ear({132.0, 122.0}, -18.0, fur, 52.0), ear({268.0, 122.0}, 18.0, fur, 52.0), group_transform({})})});
  head["parent"] = 3;
  // The whole head shakes with the laugh, about the chin.
  Placement shake;
  // Anchor and position are the same point, so at rest the children stay where they were drawn, in
  // document coordinates. The point is the bottom of the head's ellipse: 222 + 98 = 320.
  shake.anchor = fixed(Point{200.0, 320.0});
  shake.position = fixed(Point{200.0, 320.0});
  shake.rotation = keyed({key(0.0, -4.0), key(15.0, 4.0), key(30.0, -4.0), key(45.0, 4.0), key(60.0, -4.0),
                          key(75.0, 4.0), key(90.0, -4.0)});
  shake.scale = keyed({key(0.0, Point{100.0, 100.0}), key(7.5, Point{103.0, 97.0}), key(15.0, Point{100.0, 100.0}),
                       key(45.0, Point{100.0, 100.0}), key(52.5, Point{103.0, 97.0}), key(60.0, Point{100.0, 100.0})});
  Json shaker = layer(3, "laugh", null_layer, std::move(shake));
  return document("Laughing Cat", Json::array({std::move(face), std::move(head), std::move(shaker)}),
                  Json::array({face_asset()}));
}

// ---- No Internet ------------------------------------------------------------------------------------------

namespace {

constexpr Point signal_centre{200.0, 312.0};

// Arc `i` (0 innermost) shows from its frame on and all go dark together, each switch a hold keyframe.
Json signal_arc(int i) {
  // The radii are 64, 118 and 172; with a stroke of 24 this leaves 30 between arcs. They appear at
  // frames 15, 30 and 45, which must stay below the common switch at 72 to keep the keys in order.
  // Angles 225 to 315 are centred on 270, straight up.
  const double radius = 64.0 + 54.0 * i;
  const double shown = 15.0 + 15.0 * i;
  return group("arc", {path(arc(signal_centre, radius, 225.0, 315.0), false),
                       stroke(color(0.24, 0.33, 0.45), 24.0, Cap::Round,
                              keyed({key(0.0, 25.0, Motion::Hold), key(shown, 100.0, Motion::Hold),
                                     key(72.0, 25.0, Motion::Hold), key(last_frame, 25.0)})),
                       group_transform({})});
}

// The red bar and the wider gap share this line, which keeps the gap even on both sides. The
// vector is built at start-up rather than at compile time, so no_internet() must not be called
// from another file's static initialiser.
const std::vector<Vertex> slash{{{112.0, 96.0}}, {{300.0, 340.0}}};

}  // namespace

std::string no_internet() {
  Json cross = shape_layer_of(1, "slash", {group("slash", {path(slash, false), stroke(color(0.89, 0.19, 0.19), 18.0, Cap::Round),
                                                           group_transform({})})});
  // At 46 wide against 18 for the red bar, it clears 14 on each side. As a matte it removes part
  // of the signal instead of painting white, so whatever lies behind the animation shows through.
  Json gap = shape_layer_of(2, "slash gap", {group("gap", {path(slash, false), stroke(color(1.0, 1.0, 1.0), 46.0, Cap::Round),
                                                           group_transform({})})});
  gap["td"] = 1;
  Json signal = shape_layer_of(3, "signal", {signal_arc(2), signal_arc(1), signal_arc(0),
                                             group("dot", {ellipse(signal_centre, 30.0, 30.0), fill(color(0.24, 0.33, 0.45)),
                                                           group_transform({})})});
  // Inverted alpha matte: the signal is seen where layer 2 is not opaque, the opposite of the
  // liquid's matte in the flask.
  signal["tt"] = 2;
  signal["tp"] = 2;
  return document("No Internet", Json::array({std::move(cross), std::move(gap), std::move(signal)}));
}

std::span<const Sample> builtin_samples() {
  // Static storage keeps the returned span valid after the call. The table holds the functions,
  // not their text, so a document is built only when its function is called. The array size must
  // be raised along with a new entry.
  static constexpr std::array<Sample, 5> samples{{{"Chemistry.json", chemistry},
                                                  {"Management.json", management},
                                                  {"Paper_plane.json", paper_plane},
                                                  {"laughing cat.json", laughing_cat},
                                                  {"No Internet.json", no_internet}}};
  return samples;
}

}  // namespace kavelo::lottie_samples
