/*
 * Turns SVG text into Shape records: quadratic curves scaled so that the document's longer side is
 * 1, with resolved fill and stroke paints. read_svg_document parses the XML and hands it to a
 * DocumentReader, which indexes ids and derives the scaling before it walks the elements. For a
 * drawn element the walk derives a Style from its parent's, builds a Geometry in the element's own
 * user space and passes both to add_shapes. The text helpers return an empty optional on
 * unreadable input, and callers choose between a default and an error. An error ends the read with
 * a message and no shapes.
 */
#include "svg_reader.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <map>
#include <numbers>
#include <optional>

#include <fmt/format.h>
#include <pugixml.hpp>

namespace kavelo::icon_atlas {
namespace {

using Failure = std::unexpected<std::string>;

// ---- text helpers ------------------------------------------------------------------------------------

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// The result is a view into the same characters, so it lives no longer than the text passed in.
std::string_view trim(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

// Reads a number at the start of `text` (SVG number syntax, which may run into the next one: "1.5.5" is 1.5
// and .5), skipping white space and one comma before it.
std::optional<double> take_number(std::string_view& text) {
  while (!text.empty() && (is_space(text.front()) || text.front() == ',')) text.remove_prefix(1);
  // `i` scans ahead without consuming, so on failure `text` keeps its unread part and has lost
  // just the leading separators. Callers rely on that: parse_transform calls this until it fails
  // and then checks that nothing but white space is left.
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  bool digits = false;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, digits = true;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, digits = true;
  }
  // At least one digit is needed before or after the point: "5." and ".5" pass, while "-", "." and
  // an empty text fail here.
  if (!digits) return std::nullopt;
  // The exponent is taken only when a digit follows it. In "1em" the character after "e" is "m",
  // so the number ends at "1" and "em" is left for parse_length to read as a unit.
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    if (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) {
      while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
      i = j;
    }
  }
  std::string token(text.substr(0, i));
  // std::from_chars does not accept a leading plus sign, though SVG allows one. `token` cannot be
  // empty here, because a digit was seen.
  if (token.front() == '+') token.erase(0, 1);
  double value = 0.0;
  const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
  // A value outside the range of double, such as 1e999, makes from_chars report an error, so
  // callers get finite numbers or nothing.
  if (error != std::errc() || end != token.data() + token.size() || !std::isfinite(value)) return std::nullopt;
  // `i` still counts the plus sign that was erased from the copy, so the right number of
  // characters is consumed.
  text.remove_prefix(i);
  return value;
}

// A length or coordinate: a number with an optional unit; "%" is a fraction of `percent_of`. Units other
// than px are read as user units, as icon documents use them.
std::optional<double> parse_length(std::string_view text, double percent_of = 1.0) {
  text = trim(text);
  auto value = take_number(text);
  if (!value) return std::nullopt;
  text = trim(text);
  // With the default `percent_of` of 1, "50%" gives 0.5, the form in which gradient offsets and
  // bounding box coordinates are used.
  if (text == "%") return *value / 100.0 * percent_of;
  if (text.empty() || text == "px" || text == "pt" || text == "em") return *value;
  // Any other text after the number makes the whole length unreadable; "12abc" is not read as 12.
  return std::nullopt;
}

// ---- colours -----------------------------------------------------------------------------------------

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
};

// Gives -1 for a character that is not a hexadecimal digit, which parse_rgb uses to reject the
// whole colour.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads #rgb, #rrggbb, rgb(...) and a fixed set of names. Other forms give an empty optional,
// which parse_paint turns into an error while the `color` and `stop-color` properties fall back to
// a default.
std::optional<Rgb> parse_rgb(std::string_view text) {
  text = trim(text);
  if (text.starts_with('#')) {
    const std::string_view digits = text.substr(1);
    if (digits.size() != 3 && digits.size() != 6) return std::nullopt;
    int values[6] = {};
    for (std::size_t i = 0; i < digits.size(); ++i) {
      values[i] = hex_digit(digits[i]);
      if (values[i] < 0) return std::nullopt;
    }
    if (digits.size() == 3) {
      // Multiplying by 17 repeats the digit, as the short form means: "a" is 10, and 10 * 17 = 170
      // = 0xaa.
      return Rgb{static_cast<std::uint8_t>(values[0] * 17), static_cast<std::uint8_t>(values[1] * 17),
                 static_cast<std::uint8_t>(values[2] * 17)};
    }
    return Rgb{static_cast<std::uint8_t>(values[0] * 16 + values[1]), static_cast<std::uint8_t>(values[2] * 16 + values[3]),
               static_cast<std::uint8_t>(values[4] * 16 + values[5])};
  }
  if (text.starts_with("rgb(") && text.ends_with(')')) {
    // Drops the four characters of "rgb(" and the closing parenthesis. Both were just matched, so
    // the size is at least 5 and the subtraction cannot wrap.
    std::string_view inner = text.substr(4, text.size() - 5);
    std::uint8_t channels[3] = {};
    for (auto& channel : channels) {
      auto value = take_number(inner);
      if (!value) return std::nullopt;
      double v = *value;
      inner = trim(inner);
      // take_number stops before the percent sign, so it has to be removed here or the next
      // channel would fail to parse. 20% becomes 20 * 2.55 = 51.
      if (inner.starts_with('%')) {
        v = v * 2.55;
        inner.remove_prefix(1);
      }
      // Clamping comes before the narrowing cast, so 300 becomes 255 instead of wrapping round to
      // 44.
      channel = static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 255.0)));
    }
    return Rgb{channels[0], channels[1], channels[2]};
  }
  // Built once, on the first call that gets this far. The keys are views of string literals, so
  // they stay valid for the life of the program.
  static const std::map<std::string_view, Rgb> names{
      {"black", {0, 0, 0}},       {"white", {255, 255, 255}},  {"red", {255, 0, 0}},     {"lime", {0, 255, 0}},
      {"green", {0, 128, 0}},     {"blue", {0, 0, 255}},       {"yellow", {255, 255, 0}}, {"cyan", {0, 255, 255}},
      {"magenta", {255, 0, 255}}, {"gray", {128, 128, 128}},   {"grey", {128, 128, 128}}, {"orange", {255, 165, 0}},
      {"purple", {128, 0, 128}},  {"silver", {192, 192, 192}}, {"maroon", {128, 0, 0}},   {"navy", {0, 0, 128}},
      {"teal", {0, 128, 128}},    {"olive", {128, 128, 0}}};
  if (auto it = names.find(text); it != names.end()) return it->second;
  return std::nullopt;
}

// Takes alpha as a fraction and stores it as a byte: 0.5 * 255 = 127.5, which rounds to 128.
// Clamping keeps products of opacities within the byte.
std::uint32_t with_alpha(Rgb rgb, double alpha) {
  const auto a = static_cast<std::uint32_t>(std::lround(std::clamp(alpha, 0.0, 1.0) * 255.0));
  return pack_rgba(rgb.r, rgb.g, rgb.b, a);
}

// ---- transforms --------------------------------------------------------------------------------------

std::optional<Affine> parse_transform(std::string_view text) {
  // A list is the product of its functions in written order, starting from the identity, so an
  // empty text leaves points where they are.
  Affine total;
  text = trim(text);
  while (!text.empty()) {
    const std::size_t open = text.find('(');
    // The functions do not nest, so the first closing parenthesis ends the first function.
    const std::size_t close = text.find(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::nullopt;
    const std::string_view name = trim(text.substr(0, open));
    std::string_view arguments = text.substr(open + 1, close - open - 1);
    std::vector<double> values;
    while (auto value = take_number(arguments)) values.push_back(*value);
    // The loop above stops at the first thing that is not a number. If something is left, an
    // argument was malformed and the whole list is refused.
    if (!trim(arguments).empty()) return std::nullopt;
    // Starts as the identity, so the branches below set just the members that their function
    // changes.
    Affine step;
    const std::size_t n = values.size();
    if (name == "matrix" && n == 6) {
      step = {values[0], values[1], values[2], values[3], values[4], values[5]};
    } else if (name == "translate" && (n == 1 || n == 2)) {
      step.e = values[0];
      step.f = n == 2 ? values[1] : 0.0;
    } else if (name == "scale" && (n == 1 || n == 2)) {
      step.a = values[0];
      step.d = n == 2 ? values[1] : values[0];
    } else if (name == "rotate" && (n == 1 || n == 3)) {
      const double angle = values[0] * std::numbers::pi / 180.0;
      const Affine rotation{std::cos(angle), std::sin(angle), -std::sin(angle), std::cos(angle), 0.0, 0.0};
      if (n == 3) {
        const Affine to{1, 0, 0, 1, values[1], values[2]};
        const Affine back{1, 0, 0, 1, -values[1], -values[2]};
        // Rotation about a point: the rightmost map acts first, moving the centre to the origin,
        // and `to` moves it back at the end. For rotate(90, 10, 10) the point (20, 10) goes to
        // (10, 0), then (0, 10), then (10, 20).
        step = to.then_after(rotation).then_after(back);
      } else {
        step = rotation;
      }
    } else if (name == "skewX" && n == 1) {
      step.c = std::tan(values[0] * std::numbers::pi / 180.0);
    } else if (name == "skewY" && n == 1) {
      step.b = std::tan(values[0] * std::numbers::pi / 180.0);
    } else {
      return std::nullopt;
    }
    // The step joins on the inner side, so the last function written acts on a point first. With
    // "translate(10) scale(2)", x = 3 becomes 6 and then 16.
    total = total.then_after(step);
    text = trim(text.substr(close + 1));
    if (text.starts_with(',')) text = trim(text.substr(1));
  }
  return total;
}

// ---- styles ------------------------------------------------------------------------------------------

// A paint as written: none, a colour, or a gradient reference.
struct PaintSpec {
  // `rgb` has meaning only for `color`, and `reference`, an id without its "#", only for
  // `reference`. A default PaintSpec paints nothing.
  enum class Kind { none, color, reference } kind = Kind::none;
  Rgb rgb;
  std::string reference;
};

// The inherited drawing state. The walk passes a parent's Style by const reference and child_style
// changes a copy, so siblings do not affect one another.
struct Style {
  PaintSpec fill{PaintSpec::Kind::color, {}, {}};  // black by default
  PaintSpec stroke;
  double fill_opacity = 1.0;
  double stroke_opacity = 1.0;
  double opacity = 1.0;  // the product of the element's and its ancestors' opacities
  double stroke_width = 1.0;
  // 1 selects the even-odd rule and 0 the nonzero rule.
  std::uint32_t fill_rule = 0;
  Rgb current_color;
  Affine transform;  // user space of the element → the document's root space
};

// The element's presentation properties: attributes, then the declarations of its style attribute.
std::map<std::string, std::string, std::less<>> properties_of(const pugi::xml_node& node) {
  // Holds all the attributes, not just the presentation ones, so that geometry such as "d" or
  // "width" and styling are looked up in the same map.
  std::map<std::string, std::string, std::less<>> properties;
  for (const auto& attribute : node.attributes()) properties[attribute.name()] = attribute.value();
  // Read after the attributes so that its declarations overwrite them: fill="red" with
  // style="fill:blue" gives blue. Without a style attribute the value is an empty string and the
  // loop does not run.
  std::string_view style = node.attribute("style").value();
  while (!style.empty()) {
    const std::size_t end = style.find(';');
    const std::string_view declaration = style.substr(0, end);
    style = end == std::string_view::npos ? std::string_view{} : style.substr(end + 1);
    const std::size_t colon = declaration.find(':');
    // Skips pieces that are not declarations, such as the white space after a final semicolon.
    if (colon == std::string_view::npos) continue;
    properties[std::string(trim(declaration.substr(0, colon)))] = std::string(trim(declaration.substr(colon + 1)));
  }
  return properties;
}

// Accepts "0.5" and "50%" alike and clamps to 0..1. Text left over after the number or percent
// sign makes it unreadable, and the callers then use 1.
std::optional<double> parse_opacity(std::string_view text) {
  text = trim(text);
  auto value = take_number(text);
  if (!value) return std::nullopt;
  if (trim(text) == "%") *value /= 100.0;
  else if (!trim(text).empty()) return std::nullopt;
  return std::clamp(*value, 0.0, 1.0);
}

// `style` supplies the current colour, so it must already have the element's own `color` applied;
// child_style sees to that order.
std::expected<PaintSpec, std::string> parse_paint(std::string_view text, const Style& style) {
  text = trim(text);
  if (text == "none" || text == "transparent") return PaintSpec{};
  if (text == "currentColor") return PaintSpec{PaintSpec::Kind::color, style.current_color, {}};
  if (text.starts_with("url(")) {
    const std::size_t close = text.find(')');
    std::string_view inner = trim(text.substr(4, close == std::string_view::npos ? 0 : close - 4));
    if (inner.size() >= 2 && (inner.front() == '\'' || inner.front() == '"')) inner = inner.substr(1, inner.size() - 2);
    if (!inner.starts_with('#')) return Failure(fmt::format("paint \"{}\" is not a local reference", text));
    // The id is only recorded here. resolve_paint looks it up once the shape's bounds are known,
    // because a gradient may be laid out relative to them.
    return PaintSpec{PaintSpec::Kind::reference, {}, std::string(inner.substr(1))};
  }
  if (auto rgb = parse_rgb(text)) return PaintSpec{PaintSpec::Kind::color, *rgb, {}};
  return Failure(fmt::format("paint \"{}\" is not understood", text));
}

// ---- path geometry in user space ---------------------------------------------------------------------

// One subpath of lines, quadratics and cubics (each segment as its points after the start).
struct Segment {
  // Also tells where the segment ends: its end point is p[order - 1], and later entries are
  // unused.
  int order = 1;  // 1 line, 2 quadratic, 3 cubic
  Point p[3];
};

struct Subpath {
  Point start;
  std::vector<Segment> segments;
  bool closed = false;
  // Where drawing stopped, which differs from `start` when the subpath is open. A subpath without
  // segments ends where it starts.
  Point end() const {
    if (segments.empty()) return start;
    const Segment& last = segments.back();
    return last.p[last.order - 1];
  }
};

using Geometry = std::vector<Subpath>;

// Collects subpaths from drawing commands. `point_` is the current point and outlives each
// subpath; `open_` tells whether `current_` is being built. The drawing methods open a subpath
// themselves when none is open.
class GeometryBuilder {
 public:
  void move_to(Point p) {
    // Stores the subpath before it, still open, since no close() was called for it.
    flush();
    current_ = Subpath{p, {}, false};
    open_ = true;
    point_ = p;
  }
  void line_to(Point p) {
    ensure_open();
    current_.segments.push_back({1, {p, {}, {}}});
    point_ = p;
  }
  void quad_to(Point c, Point p) {
    ensure_open();
    current_.segments.push_back({2, {c, p, {}}});
    point_ = p;
  }
  void cubic_to(Point c1, Point c2, Point p) {
    ensure_open();
    current_.segments.push_back({3, {c1, c2, p}});
    point_ = p;
  }
  void close() {
    // With no subpath open there is nothing to close. This covers a repeated "z" and an empty
    // points list.
    if (!open_) return;
    current_.closed = true;
    // Copied before flush(), which resets `current_`.
    const Point start = current_.start;
    flush();
    // A command after "z" starts at the closed subpath's start.
    point_ = start;
    current_ = Subpath{start, {}, false};
  }
  Point point() const { return point_; }
  // Moves the geometry out, so it ends the use of the builder.
  Geometry finish() {
    flush();
    return std::move(geometry_);
  }

 private:
  // Lets drawing go on after close() without a move: in "M0 0 H4 V4 z L9 9" the last line opens a
  // second subpath at (0, 0), because close() put `point_` there.
  void ensure_open() {
    if (!open_) {
      current_ = Subpath{point_, {}, false};
      open_ = true;
    }
  }
  void flush() {
    // A subpath with no segments is dropped, so a lone "M5 5" or "M5 5 z" adds nothing to the
    // geometry.
    if (open_ && !current_.segments.empty()) geometry_.push_back(std::move(current_));
    open_ = false;
    current_ = {};
  }
  Geometry geometry_;
  Subpath current_;
  Point point_;
  bool open_ = false;
};

// An elliptical arc as cubics, by the endpoint-to-centre conversion of the SVG implementation notes, in
// pieces of at most a quarter turn.
void arc_to(GeometryBuilder& out, Point from, double rx, double ry, double rotation_degrees, bool large_arc, bool sweep,
            Point to) {
  // Equal end points leave out the arc. Past this line the points differ, which also keeps
  // `denominator` below from being zero.
  if (from.x == to.x && from.y == to.y) return;
  rx = std::abs(rx);
  ry = std::abs(ry);
  // An arc with a zero radius is a straight line, and going on would divide by zero.
  if (rx == 0.0 || ry == 0.0) {
    out.line_to(to);
    return;
  }
  const double phi = rotation_degrees * std::numbers::pi / 180.0;
  const double cos_phi = std::cos(phi), sin_phi = std::sin(phi);
  // Half the chord, then turned by -phi, so that the ellipse's axes lie along x and y and its
  // centre can be found in that frame.
  const double dx = (from.x - to.x) / 2.0, dy = (from.y - to.y) / 2.0;
  const double x1 = cos_phi * dx + sin_phi * dy;
  const double y1 = -sin_phi * dx + cos_phi * dy;
  const double lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
  // The radii are too small to reach both points, so both are scaled until they just do. From (0,
  // 0) to (4, 0) with radii of 1, x1 is -2 and lambda is 4, so the radii become 2 and the centre
  // falls on the midpoint (2, 0).
  if (lambda > 1.0) {
    rx *= std::sqrt(lambda);
    ry *= std::sqrt(lambda);
  }
  const double numerator = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
  const double denominator = rx * rx * y1 * y1 + ry * ry * x1 * x1;
  // After the scaling above the numerator is zero in theory but may come out slightly negative,
  // and the square root would then be NaN.
  double factor = std::sqrt(std::max(0.0, numerator / denominator));
  // Two ellipses of this size pass through both points. The two flags pick between them through
  // the sign of the centre's offset from the midpoint.
  if (large_arc == sweep) factor = -factor;
  const double cx1 = factor * rx * y1 / ry;
  const double cy1 = -factor * ry * x1 / rx;
  const double cx = cos_phi * cx1 - sin_phi * cy1 + (from.x + to.x) / 2.0;
  const double cy = sin_phi * cx1 + cos_phi * cy1 + (from.y + to.y) / 2.0;
  // The signed angle from u to v, between -pi and pi, taken from the cross and dot products, so
  // the vectors need not have unit length.
  const auto angle = [](double ux, double uy, double vx, double vy) {
    return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
  };
  const double theta = angle(1.0, 0.0, (x1 - cx1) / rx, (y1 - cy1) / ry);
  double delta = angle((x1 - cx1) / rx, (y1 - cy1) / ry, (-x1 - cx1) / rx, (-y1 - cy1) / ry);
  // The raw angle ignores direction, so a full turn is added or taken off when its sign disagrees
  // with `sweep`. A raw -90 degrees with `sweep` set becomes 270 degrees.
  if (!sweep && delta > 0) delta -= 2.0 * std::numbers::pi;
  if (sweep && delta < 0) delta += 2.0 * std::numbers::pi;
  // The small subtraction keeps a quarter turn that rounding pushed just above 1 from being split
  // in two. 270 degrees gives 3 pieces.
  const int pieces = std::max(1, static_cast<int>(std::ceil(std::abs(delta) / (std::numbers::pi / 2.0) - 1e-9)));
  const double step = delta / pieces;
  // Handle length, as a share of the derivative, for a cubic that follows `step` radians of the
  // ellipse. A quarter turn gives about 0.5523. For a negative step k is negative too, which
  // points the handles the right way.
  const double k = 4.0 / 3.0 * std::tan(step / 4.0);
  const auto on_ellipse = [&](double t) {
    return Point{cx + rx * std::cos(t) * cos_phi - ry * std::sin(t) * sin_phi,
                 cy + rx * std::cos(t) * sin_phi + ry * std::sin(t) * cos_phi};
  };
  const auto derivative = [&](double t) {
    return Point{-rx * std::sin(t) * cos_phi - ry * std::cos(t) * sin_phi,
                 -rx * std::sin(t) * sin_phi + ry * std::cos(t) * cos_phi};
  };
  double t0 = theta;
  for (int i = 0; i < pieces; ++i) {
    const double t1 = t0 + step;
    const Point a = on_ellipse(t0), b = on_ellipse(t1);
    const Point da = derivative(t0), db = derivative(t1);
    // The last piece ends exactly at the requested point instead of a rounded one.
    // has_open_subpath and to_quadratics compare coordinates exactly, so a tiny difference would
    // make a closed outline look open.
    const Point end = i + 1 == pieces ? to : b;
    out.cubic_to({a.x + k * da.x, a.y + k * da.y}, {b.x - k * db.x, b.y - k * db.y}, end);
    t0 = t1;
  }
}

// Arc flags are single characters that may run into what follows, so take_number cannot read them.
// In "0110 10" the flags are 0 and 1 and the end point is (10, 10).
std::optional<bool> take_flag(std::string_view& text) {
  while (!text.empty() && (is_space(text.front()) || text.front() == ',')) text.remove_prefix(1);
  if (text.empty() || (text.front() != '0' && text.front() != '1')) return std::nullopt;
  const bool flag = text.front() == '1';
  text.remove_prefix(1);
  return flag;
}

std::expected<Geometry, std::string> parse_path_data(std::string_view d) {
  GeometryBuilder out;
  // The command in force, kept across rounds so that further argument sets may leave out the
  // letter. 0 means that a letter must come next.
  char command = 0;
  Point last_control;  // reflected by S and T
  // Tells S and T whether `last_control` may be reflected. It holds the kind of curve drawn, so S
  // is stored as C, and T as Q.
  char last_command = 0;
  // Captures `d` by reference, so the message quotes the text from where reading stopped.
  const auto fail = [&] { return Failure(fmt::format("path data is malformed near \"{}\"", d.substr(0, 24))); };
  while (true) {
    while (!d.empty() && (is_space(d.front()) || d.front() == ',')) d.remove_prefix(1);
    if (d.empty()) break;
    if (std::isalpha(static_cast<unsigned char>(d.front()))) {
      command = d.front();
      d.remove_prefix(1);
    } else if (command == 0) {
      return fail();
    }
    const bool relative = std::islower(static_cast<unsigned char>(command));
    // Taken before anything is drawn, so in a relative command the control points and the end
    // point are all measured from the same start.
    const Point base = out.point();
    const auto at = [&](double x, double y) { return relative ? Point{base.x + x, base.y + y} : Point{x, y}; };
    const auto numbers = [&](int count, double* values) {
      for (int i = 0; i < count; ++i) {
        auto value = take_number(d);
        if (!value) return false;
        values[i] = *value;
      }
      return true;
    };
    // Room for the longest argument list read here: C takes six numbers, and A takes five besides
    // its two flags.
    double v[7];
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(command)));
    switch (upper) {
      case 'M':
        if (!numbers(2, v)) return fail();
        out.move_to(at(v[0], v[1]));
        // Keeps the case of the letter: "m1 1 2 2" moves by (1, 1) and then draws a line by (2,
        // 2), ending at (3, 3) from the origin.
        command = relative ? 'l' : 'L';  // further pairs are lines
        last_command = 'M';
        continue;
      case 'Z':
        out.close();
        last_command = 'Z';
        // "z" takes no arguments, so a number right after it has no command to belong to and is an
        // error.
        command = 0;
        continue;
      case 'L':
        if (!numbers(2, v)) return fail();
        out.line_to(at(v[0], v[1]));
        break;
      case 'H':
        if (!numbers(1, v)) return fail();
        out.line_to({relative ? base.x + v[0] : v[0], base.y});
        break;
      case 'V':
        if (!numbers(1, v)) return fail();
        out.line_to({base.x, relative ? base.y + v[0] : v[0]});
        break;
      case 'C': {
        if (!numbers(6, v)) return fail();
        const Point c2 = at(v[2], v[3]);
        out.cubic_to(at(v[0], v[1]), c2, at(v[4], v[5]));
        last_control = c2;
        last_command = 'C';
        continue;
      }
      case 'S': {
        if (!numbers(4, v)) return fail();
        // Mirrors the previous cubic's second control point in the current point, for a smooth
        // join: control (8, 4) and current point (10, 4) give (12, 4). After anything but a cubic
        // the current point itself is used.
        const Point c1 = last_command == 'C' ? Point{2 * base.x - last_control.x, 2 * base.y - last_control.y} : base;
        const Point c2 = at(v[0], v[1]);
        out.cubic_to(c1, c2, at(v[2], v[3]));
        last_control = c2;
        // Recorded as a cubic so that a following S reflects this control point.
        last_command = 'C';
        continue;
      }
      case 'Q': {
        if (!numbers(4, v)) return fail();
        const Point c = at(v[0], v[1]);
        out.quad_to(c, at(v[2], v[3]));
        last_control = c;
        last_command = 'Q';
        continue;
      }
      case 'T': {
        if (!numbers(2, v)) return fail();
        const Point c = last_command == 'Q' ? Point{2 * base.x - last_control.x, 2 * base.y - last_control.y} : base;
        out.quad_to(c, at(v[0], v[1]));
        // Stores the reflected point although the text did not contain it, because a chain of T
        // commands reflects from one to the next.
        last_control = c;
        last_command = 'Q';
        continue;
      }
      case 'A': {
        if (!numbers(3, v)) return fail();
        const auto large = take_flag(d);
        const auto sweep = take_flag(d);
        // The end point goes into v[3] and v[4], behind the radii and rotation already read.
        if (!large || !sweep || !numbers(2, v + 3)) return fail();
        arc_to(out, base, v[0], v[1], v[2], *large, *sweep, at(v[3], v[4]));
        break;
      }
      default:
        return fail();
    }
    // Reached by lines and arcs, but not by the cases that `continue`. It clears the curve memory,
    // so an S or T after a line starts from the current point.
    last_command = upper;
  }
  return out.finish();
}

// ---- element geometry --------------------------------------------------------------------------------

double number_attribute(const std::map<std::string, std::string, std::less<>>& p, std::string_view name,
                        double fallback = 0.0) {
  // A missing attribute and an unreadable one both give the fallback, so neither is an error.
  const auto it = p.find(name);
  if (it == p.end()) return fallback;
  return parse_length(it->second).value_or(fallback);
}

// Equals 4/3 * tan(pi / 8), the value that arc_to works out as `k` for a quarter turn.
constexpr double kappa = 0.5522847498307936;  // cubic control distance of a quarter circle of radius 1

// Four quarter curves from the rightmost point towards larger y. The last one ends on the starting
// coordinates, so closing adds no line. The caller has already excluded radii that are zero or
// negative.
void ellipse_geometry(GeometryBuilder& out, double cx, double cy, double rx, double ry) {
  out.move_to({cx + rx, cy});
  out.cubic_to({cx + rx, cy + kappa * ry}, {cx + kappa * rx, cy + ry}, {cx, cy + ry});
  out.cubic_to({cx - kappa * rx, cy + ry}, {cx - rx, cy + kappa * ry}, {cx - rx, cy});
  out.cubic_to({cx - rx, cy - kappa * ry}, {cx - kappa * rx, cy - ry}, {cx, cy - ry});
  out.cubic_to({cx + kappa * rx, cy - ry}, {cx + rx, cy - kappa * ry}, {cx + rx, cy});
  out.close();
}

// Reads pairs until no further number is found; an x without its y is an error. An empty list
// gives empty geometry, even with `close` set.
std::expected<Geometry, std::string> points_geometry(std::string_view text, bool close) {
  GeometryBuilder out;
  bool first = true;
  while (true) {
    auto x = take_number(text);
    if (!x) break;
    auto y = take_number(text);
    if (!y) return Failure(std::string("points list has an odd number of values"));
    if (first) out.move_to({*x, *y});
    else out.line_to({*x, *y});
    first = false;
  }
  if (close) out.close();
  return out.finish();
}

std::expected<Geometry, std::string> element_geometry(std::string_view tag,
                                                      const std::map<std::string, std::string, std::less<>>& p) {
  GeometryBuilder out;
  if (tag == "path") {
    const auto it = p.find("d");
    return parse_path_data(it == p.end() ? std::string_view{} : std::string_view(it->second));
  }
  if (tag == "rect") {
    const double x = number_attribute(p, "x"), y = number_attribute(p, "y");
    const double w = number_attribute(p, "width"), h = number_attribute(p, "height");
    // A rectangle without area draws nothing. The check also makes w / 2 and h / 2 positive, as
    // the clamps below need an upper limit that is not below zero.
    if (w <= 0 || h <= 0) return Geometry{};
    const bool has_rx = p.contains("rx"), has_ry = p.contains("ry");
    double rx = number_attribute(p, "rx"), ry = number_attribute(p, "ry");
    // A radius given for one axis serves for both.
    if (has_rx && !has_ry) ry = rx;
    if (has_ry && !has_rx) rx = ry;
    // At most half the side, so that opposite corners do not overlap: a width of 10 with rx = 8
    // gives 5. The straight edge between them then has no length, and to_quadratics drops it.
    rx = std::clamp(rx, 0.0, w / 2);
    ry = std::clamp(ry, 0.0, h / 2);
    if (rx <= 0 || ry <= 0) {
      out.move_to({x, y});
      out.line_to({x + w, y});
      out.line_to({x + w, y + h});
      out.line_to({x, y + h});
      out.close();
      return out.finish();
    }
    out.move_to({x + rx, y});
    out.line_to({x + w - rx, y});
    // The corners are quarter arcs that start at the builder's current point, so each depends on
    // the edge drawn just before it.
    arc_to(out, out.point(), rx, ry, 0, false, true, {x + w, y + ry});
    out.line_to({x + w, y + h - ry});
    arc_to(out, out.point(), rx, ry, 0, false, true, {x + w - rx, y + h});
    out.line_to({x + rx, y + h});
    arc_to(out, out.point(), rx, ry, 0, false, true, {x, y + h - ry});
    out.line_to({x, y + ry});
    arc_to(out, out.point(), rx, ry, 0, false, true, {x + rx, y});
    out.close();
    return out.finish();
  }
  if (tag == "circle" || tag == "ellipse") {
    const double cx = number_attribute(p, "cx"), cy = number_attribute(p, "cy");
    const double rx = tag == "circle" ? number_attribute(p, "r") : number_attribute(p, "rx");
    const double ry = tag == "circle" ? rx : number_attribute(p, "ry");
    // As with rect, a shape without size gives empty geometry, which add_shapes skips without an
    // error.
    if (rx <= 0 || ry <= 0) return Geometry{};
    ellipse_geometry(out, cx, cy, rx, ry);
    return out.finish();
  }
  if (tag == "line") {
    out.move_to({number_attribute(p, "x1"), number_attribute(p, "y1")});
    out.line_to({number_attribute(p, "x2"), number_attribute(p, "y2")});
    return out.finish();
  }
  if (tag == "polyline" || tag == "polygon") {
    const auto it = p.find("points");
    return points_geometry(it == p.end() ? std::string_view{} : std::string_view(it->second), tag == "polygon");
  }
  return Geometry{};
}

// Converts geometry to quadratics in user space; `tolerance` is in user units.
std::vector<Quad> to_quadratics(const Geometry& geometry, bool close_all, double tolerance) {
  std::vector<Quad> curves;
  const auto line = [&](Point a, Point b) {
    // A line becomes a quadratic with its control point at the middle: (0, 0) to (4, 2) gets (2,
    // 1). Lines of no length are dropped, so closing a subpath that already ended at its start
    // adds nothing.
    if (a.x != b.x || a.y != b.y) curves.push_back({a, {(a.x + b.x) / 2, (a.y + b.y) / 2}, b});
  };
  for (const Subpath& subpath : geometry) {
    Point at = subpath.start;
    for (const Segment& s : subpath.segments) {
      if (s.order == 1) line(at, s.p[0]);
      else if (s.order == 2) curves.push_back({at, s.p[0], s.p[1]});
      else font_atlas::cubic_to_quadratics(at, s.p[0], s.p[1], s.p[2], tolerance, curves);
      at = s.p[s.order - 1];
    }
    // `close_all` is for filling, where an open subpath counts as closed; stroking passes false to
    // keep the gap.
    if (subpath.closed || close_all) line(at, subpath.start);
  }
  return curves;
}

// True when closing would add a line that was not drawn. A subpath that returns exactly to its
// start does not count, even without a close command.
bool has_open_subpath(const Geometry& geometry) {
  return std::ranges::any_of(geometry, [](const Subpath& s) {
    const Point end = s.end();
    return !s.closed && (end.x != s.start.x || end.y != s.start.y);
  });
}

// The largest factor by which the map stretches a length.
double max_stretch(const Affine& m) {
  // p, q and r are the entries of the matrix times its transpose partner, and mean + spread is
  // their larger eigenvalue. For a scale of 2 by 3, p = 4, q = 0 and r = 9, so 6.5 + 2.5 = 9 and
  // the result is 3.
  const double p = m.a * m.a + m.b * m.b, q = m.a * m.c + m.b * m.d, r = m.c * m.c + m.d * m.d;
  const double mean = (p + r) / 2, spread = std::sqrt((p - r) * (p - r) / 4 + q * q);
  return std::sqrt(mean + spread);
}

// An affine map of a quadratic is the quadratic of its mapped points, so this step adds no error
// of its own.
Quad mapped(const Affine& m, const Quad& q) { return {m.apply(q.p0), m.apply(q.p1), m.apply(q.p2)}; }

// ---- the document ------------------------------------------------------------------------------------

class DocumentReader {
 public:
  // Keeps a reference, so the document must outlive the reader; the nodes in `ids_` point into it
  // as well.
  explicit DocumentReader(const pugi::xml_document& document) : document_(document) {}

  std::expected<std::vector<Shape>, std::string> read() {
    const pugi::xml_node root = document_.child("svg");
    if (!root) return Failure(std::string("the document has no svg root element"));
    // The whole tree is indexed up front because a shape may refer to a gradient that comes later
    // in the document.
    if (auto index = index_ids(root); !index) return Failure(index.error());
    if (auto mapping = unit_mapping(root); !mapping) return Failure(mapping.error());
    Style style;
    if (auto walked = walk(root, style); !walked) return Failure(walked.error());
    // Moves the shapes out of the member, so a reader serves for one call.
    return std::move(shapes_);
  }

 private:
  std::expected<void, std::string> index_ids(const pugi::xml_node& node) {
    for (const auto& child : node.children()) {
      if (child.type() != pugi::node_element) continue;
      // emplace keeps the entry it already has, so of several elements with the same id the first
      // in document order wins. An empty id is not indexed.
      if (const char* id = child.attribute("id").value(); *id != 0) ids_.emplace(id, child);
      if (auto nested = index_ids(child); !nested) return nested;
    }
    return {};
  }

  std::expected<void, std::string> unit_mapping(const pugi::xml_node& root) {
    double x = 0, y = 0, w = 0, h = 0;
    std::string_view view_box = root.attribute("viewBox").value();
    if (!trim(view_box).empty()) {
      double values[4];
      for (double& value : values) {
        auto number = take_number(view_box);
        if (!number) return std::unexpected(std::string("viewBox is malformed"));
        value = *number;
      }
      x = values[0], y = values[1], w = values[2], h = values[3];
    } else {
      w = parse_length(root.attribute("width").value()).value_or(0.0);
      h = parse_length(root.attribute("height").value()).value_or(0.0);
    }
    // Written as a negated comparison so that NaN would be refused along with zero and negative
    // sizes, before the divisions below.
    if (!(w > 0) || !(h > 0)) return std::unexpected(std::string("the document has no size"));
    const double side = std::max(w, h);
    // The longer side becomes the unit; the shorter one is centred.
    unit_ = {1.0 / side, 0, 0, 1.0 / side, (side - w) / (2 * side) - x / side, (side - h) / (2 * side) - y / side};
    return {};
  }

  std::expected<void, std::string> walk(const pugi::xml_node& node, const Style& inherited) {
    for (const auto& child : node.children()) {
      if (child.type() != pugi::node_element) continue;
      const std::string_view tag = local_name(child.name());
      // Refusing the document is preferred to drawing it without these elements. Those inside
      // <defs> do not come this far, because the walk does not enter <defs>.
      if (tag == "mask" || tag == "clipPath" || tag == "image" || tag == "filter" || tag == "use" || tag == "text" ||
          tag == "pattern" || tag == "symbol" || tag == "switch" || tag == "foreignObject" || tag == "marker") {
        return std::unexpected(fmt::format("it uses <{}>", tag));
      }
      if (tag == "defs" || tag == "linearGradient" || tag == "radialGradient" || tag == "title" || tag == "desc" ||
          tag == "metadata" || tag == "style" || child.name() != tag) {
        // An empty style element changes nothing and is let through. One with content could
        // restyle the shapes, and its rules are not read here.
        if (tag == "style" && !trim(child.text().get()).empty())
          return std::unexpected(std::string("it uses a style sheet"));
        continue;  // definitions are reached by reference; foreign-namespace elements carry editor data
      }
      const auto properties = properties_of(child);
      // Tested before the checks below, so a hidden element, along with its children, is skipped
      // even if it uses a mask or filter.
      if (const auto it = properties.find("display"); it != properties.end() && trim(it->second) == "none") continue;
      if (const auto it = properties.find("mask"); it != properties.end() && trim(it->second) != "none")
        return std::unexpected(std::string("it uses a mask"));
      if (const auto it = properties.find("clip-path"); it != properties.end() && trim(it->second) != "none")
        return std::unexpected(std::string("it uses a clip path"));
      if (const auto it = properties.find("filter"); it != properties.end() && trim(it->second) != "none")
        return std::unexpected(std::string("it uses a filter"));
      auto style = child_style(inherited, properties);
      if (!style) return std::unexpected(style.error());
      if (tag == "g" || tag == "svg" || tag == "a") {
        // Containers draw nothing themselves; their style reaches the children through the
        // recursion. Shapes are appended in document order, so later ones are meant to lie on top.
        if (auto nested = walk(child, *style); !nested) return nested;
        continue;
      }
      if (tag != "path" && tag != "rect" && tag != "circle" && tag != "ellipse" && tag != "line" && tag != "polyline" &&
          tag != "polygon") {
        return std::unexpected(fmt::format("it uses <{}>", tag));
      }
      auto geometry = element_geometry(tag, properties);
      if (!geometry) return std::unexpected(geometry.error());
      if (auto drawn = add_shapes(*geometry, *style); !drawn) return drawn;
    }
    return {};
  }

  static std::string_view local_name(std::string_view name) {
    const std::size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
  }

  // Starts from a copy of the parent's style and applies the element's own properties. The order
  // matters for `color`, which must come before the paints that may refer to it as currentColor.
  std::expected<Style, std::string> child_style(const Style& parent,
                                                const std::map<std::string, std::string, std::less<>>& p) const {
    Style style = parent;
    style.opacity = parent.opacity;
    if (const auto it = p.find("color"); it != p.end()) {
      // An unreadable colour keeps the inherited one, unlike fill and stroke, where it is an
      // error.
      if (auto rgb = parse_rgb(it->second)) style.current_color = *rgb;
    }
    if (const auto it = p.find("transform"); it != p.end()) {
      auto transform = parse_transform(it->second);
      if (!transform) return std::unexpected(fmt::format("transform \"{}\" is not understood", it->second));
      // The element's own transform acts on its points first and the ancestors' follow.
      style.transform = parent.transform.then_after(*transform);
    }
    if (const auto it = p.find("fill"); it != p.end()) {
      auto paint = parse_paint(it->second, style);
      if (!paint) return std::unexpected(paint.error());
      style.fill = *paint;
    }
    if (const auto it = p.find("stroke"); it != p.end()) {
      auto paint = parse_paint(it->second, style);
      if (!paint) return std::unexpected(paint.error());
      style.stroke = *paint;
    }
    if (const auto it = p.find("fill-opacity"); it != p.end()) style.fill_opacity = parse_opacity(it->second).value_or(1.0);
    if (const auto it = p.find("stroke-opacity"); it != p.end())
      style.stroke_opacity = parse_opacity(it->second).value_or(1.0);
    // Multiplied instead of replaced, so nested values add up: 0.5 inside 0.5 gives 0.25.
    if (const auto it = p.find("opacity"); it != p.end()) style.opacity *= parse_opacity(it->second).value_or(1.0);
    if (const auto it = p.find("stroke-width"); it != p.end()) {
      // An unreadable width keeps the inherited one. A negative width becomes 0, which add_shapes
      // treats as no stroke.
      if (auto width = parse_length(it->second)) style.stroke_width = std::max(0.0, *width);
    }
    if (const auto it = p.find("fill-rule"); it != p.end()) style.fill_rule = trim(it->second) == "evenodd" ? 1 : 0;
    return style;
  }

  // The gradient element's attribute, looked up along its href chain.
  std::string_view gradient_attribute(pugi::xml_node gradient, const char* name) const {
    // The depth limit ends the search when gradients refer to each other in a circle.
    for (int depth = 0; gradient && depth < 8; ++depth) {
      if (auto attribute = gradient.attribute(name)) return attribute.value();
      gradient = referenced(gradient);
    }
    return {};
  }

  // Follows one link, with plain `href` taking precedence over `xlink:href`. A link that is not
  // local or names no known id gives a null node, which ends the callers' loops.
  pugi::xml_node referenced(const pugi::xml_node& node) const {
    std::string_view href = node.attribute("href").value();
    if (href.empty()) href = node.attribute("xlink:href").value();
    if (!href.starts_with('#')) return {};
    const auto it = ids_.find(href.substr(1));
    return it == ids_.end() ? pugi::xml_node{} : it->second;
  }

  // Uses the stops of the first gradient in the href chain that has some, without merging lists.
  // The shape's opacity is multiplied into each stop, since a gradient paint has no separate
  // opacity here.
  std::vector<GradientStop> gradient_stops(pugi::xml_node gradient, double opacity) const {
    for (int depth = 0; gradient && depth < 8; ++depth) {
      std::vector<GradientStop> stops;
      for (const auto& stop : gradient.children()) {
        if (local_name(stop.name()) != "stop") continue;
        const auto p = properties_of(stop);
        double offset = 0.0;
        if (const auto it = p.find("offset"); it != p.end()) offset = parse_length(it->second).value_or(0.0);
        // Offsets may not go backwards: after a stop at 0.6, one at 0.4 is moved to 0.6. fit_eight
        // relies on this order.
        offset = std::clamp(offset, stops.empty() ? 0.0 : stops.back().offset, 1.0);
        Rgb rgb;
        if (const auto it = p.find("stop-color"); it != p.end()) rgb = parse_rgb(it->second).value_or(Rgb{});
        double alpha = opacity;
        if (const auto it = p.find("stop-opacity"); it != p.end()) alpha *= parse_opacity(it->second).value_or(1.0);
        stops.push_back({offset, with_alpha(rgb, alpha)});
      }
      if (!stops.empty()) return stops;
      gradient = referenced(gradient);
    }
    return {};
  }

  static std::uint32_t lerp_color(std::uint32_t a, std::uint32_t b, double t) {
    std::uint32_t out = 0;
    // Blends byte by byte, alpha included, so it works for whatever order the channels are packed
    // in.
    for (int shift = 0; shift < 32; shift += 8) {
      const double x = static_cast<double>((a >> shift) & 0xFF), y = static_cast<double>((b >> shift) & 0xFF);
      out |= static_cast<std::uint32_t>(std::lround(x + (y - x) * t)) << shift;
    }
    return out;
  }

  // More than eight stops are sampled at eight even offsets of the same ramp.
  static std::vector<GradientStop> fit_eight(const std::vector<GradientStop>& stops) {
    if (stops.size() <= 8) return stops;
    std::vector<GradientStop> out;
    for (int i = 0; i < 8; ++i) {
      const double t = i / 7.0;
      // Finds the last stop at or before `t`. When `t` lies before the first stop, k stays 0 and
      // that stop's colour is used as it is.
      std::size_t k = 0;
      while (k + 1 < stops.size() && stops[k + 1].offset <= t) ++k;
      std::uint32_t color = stops[k].color;
      if (k + 1 < stops.size() && t > stops[k].offset) {
        const double span = stops[k + 1].offset - stops[k].offset;
        // Between stops at 0 and 0.2, the sample at 1/7 lies about 0.714 of the way from the first
        // colour to the second.
        color = lerp_color(stops[k].color, stops[k + 1].color, span > 0 ? (t - stops[k].offset) / span : 1.0);
      }
      out.push_back({t, color});
    }
    return out;
  }

  // `user_bounds` are the shape's bounds in its user space, for objectBoundingBox units.
  std::expected<Paint, std::string> resolve_paint(const PaintSpec& spec, double opacity, const Affine& to_unit,
                                                  const font_atlas::Box& user_bounds) const {
    if (spec.kind == PaintSpec::Kind::none) return Paint{};
    if (spec.kind == PaintSpec::Kind::color) return Paint{with_alpha(spec.rgb, opacity), std::nullopt};
    const auto it = ids_.find(spec.reference);
    if (it == ids_.end()) return Failure(fmt::format("paint reference \"#{}\" names nothing", spec.reference));
    const pugi::xml_node gradient = it->second;
    const std::string_view tag = local_name(gradient.name());
    if (tag != "linearGradient" && tag != "radialGradient")
      return Failure(fmt::format("paint reference \"#{}\" is a <{}>", spec.reference, tag));
    const bool radial = tag == "radialGradient";
    const std::vector<GradientStop> stops = gradient_stops(gradient, opacity);
    // A gradient without stops paints nothing, and one with a single stop is a flat colour.
    if (stops.empty()) return Paint{};
    if (stops.size() == 1) return Paint{stops[0].color, std::nullopt};

    const bool user_units = trim(gradient_attribute(gradient, "gradientUnits")) == "userSpaceOnUse";
    Affine units;
    if (!user_units) {
      // Bounds without width or height cannot be scaled to, so the last stop's colour is used
      // flat. A zero radius, equal line ends and a map without inverse are handled in the same way
      // below.
      if (user_bounds.width() <= 0 || user_bounds.height() <= 0) return Paint{stops.back().color, std::nullopt};
      // Maps the unit square onto the shape's bounds, so coordinates such as 0.5 become positions
      // inside the shape.
      units = {user_bounds.width(), 0, 0, user_bounds.height(), user_bounds.x_min, user_bounds.y_min};
    }
    Affine gradient_transform;
    if (auto text = gradient_attribute(gradient, "gradientTransform"); !trim(text).empty()) {
      auto parsed = parse_transform(text);
      if (!parsed) return Failure(fmt::format("gradientTransform \"{}\" is not understood", text));
      gradient_transform = *parsed;
    }
    const auto coordinate = [&](const char* name, double fallback) {
      const std::string_view text = gradient_attribute(gradient, name);
      if (trim(text).empty()) return fallback;
      return parse_length(text).value_or(fallback);
    };
    // Gradient space: the parameter is x (linear) or the length (radial).
    Affine to_parameter;
    if (radial) {
      const double cx = coordinate("cx", 0.5), cy = coordinate("cy", 0.5), r = coordinate("r", 0.5);
      if (!(r > 0)) return Paint{stops.back().color, std::nullopt};
      // Moves the centre to the origin and scales the radius to 1. With cx = 0.5 and r = 0.5, x =
      // 1 maps to 2 * 1 - 1 = 1, the edge.
      to_parameter = {1 / r, 0, 0, 1 / r, -cx / r, -cy / r};
    } else {
      const double x1 = coordinate("x1", 0.0), y1 = coordinate("y1", 0.0);
      const double x2 = coordinate("x2", 1.0), y2 = coordinate("y2", 0.0);
      const double dx = x2 - x1, dy = y2 - y1, length2 = dx * dx + dy * dy;
      if (!(length2 > 0)) return Paint{stops.back().color, std::nullopt};
      // Projects onto the line from start to end, so x is 0 at the first point and 1 at the
      // second. With x1 = 2, x2 = 6 and equal y, dx / length2 = 0.25 and the offset is -0.5, so 4
      // maps to 0.5. The second row measures across the line.
      to_parameter = {dx / length2, -dy / length2, dy / length2, dx / length2, -(x1 * dx + y1 * dy) / length2,
                      (x1 * dy - y1 * dx) / length2};
    }
    // The chain leads from gradient space through the bounds to the unit space of the curves. Its
    // inverse takes a point of the finished shape back to the gradient, where `to_parameter`
    // applies.
    const auto to_glyph = to_unit.then_after(units).then_after(gradient_transform).inverse();
    if (!to_glyph) return Paint{stops.back().color, std::nullopt};
    ShapeGradient mapped_gradient{radial, to_parameter.then_after(*to_glyph), fit_eight(stops)};
    return Paint{0, std::move(mapped_gradient)};
  }

  std::expected<void, std::string> add_shapes(const Geometry& geometry, const Style& style) {
    if (geometry.empty()) return {};
    const Affine to_unit = unit_.then_after(style.transform);
    const double stretch = max_stretch(to_unit);
    // A transform that collapses the shape to a point leaves nothing to draw, and dividing by the
    // stretch would fail.
    if (!(stretch > 0)) return {};
    // curve_tolerance applies to the final unit space, but curves are converted in user space.
    // Dividing by the largest stretch keeps the error within it after mapping: at a scale of 1/24
    // the user space tolerance is 24 times larger.
    const double tolerance = curve_tolerance / stretch;
    const std::vector<Quad> closed = to_quadratics(geometry, true, tolerance);
    // The bounds are taken before mapping, because gradients relative to the shape use its own
    // user space. The stroke's width is not part of them.
    const font_atlas::Box bounds = font_atlas::curve_bounds(closed);
    auto fill = resolve_paint(style.fill, style.opacity * style.fill_opacity, to_unit, bounds);
    if (!fill) return std::unexpected(fill.error());
    auto stroke = resolve_paint(style.stroke, style.opacity * style.stroke_opacity, to_unit, bounds);
    if (!stroke) return std::unexpected(stroke.error());
    // One width has to stand for both directions, so it is scaled by the square root of the area
    // factor. Under a scale of 2 by 8 a width of 1 becomes 4.
    const double width = style.stroke_width * std::sqrt(std::abs(to_unit.determinant()));
    const bool stroked = stroke->painted() && width > 0;
    const auto make = [&](const std::vector<Quad>& user_curves) {
      Shape shape;
      shape.curves.reserve(user_curves.size());
      for (const Quad& q : user_curves) shape.curves.push_back(mapped(to_unit, q));
      shape.fill_rule = style.fill_rule;
      return shape;
    };
    // With no open subpath the filled and the stroked outline are the same curves, so one record
    // further down can carry both paints.
    if (fill->painted() && stroked && has_open_subpath(geometry)) {
      // An open subpath is filled as if closed but stroked as drawn: two records, fill first.
      Shape filled = make(closed);
      filled.fill = std::move(*fill);
      shapes_.push_back(std::move(filled));
      Shape outline = make(to_quadratics(geometry, false, tolerance));
      outline.stroke = std::move(*stroke);
      outline.stroke_width = width;
      shapes_.push_back(std::move(outline));
      return {};
    }
    if (!fill->painted() && !stroked) return {};
    // Reached with both paints only when nothing is open, so the closed curves suit both. With a
    // stroke alone the curves stay as drawn, without closing lines.
    Shape shape = make(fill->painted() ? closed : to_quadratics(geometry, false, tolerance));
    if (shape.curves.empty()) return {};
    shape.fill = std::move(*fill);
    if (stroked) {
      shape.stroke = std::move(*stroke);
      shape.stroke_width = width;
    }
    shapes_.push_back(std::move(shape));
    return {};
  }

  const pugi::xml_document& document_;
  std::map<std::string, pugi::xml_node, std::less<>> ids_;
  Affine unit_;
  std::vector<Shape> shapes_;
};

}  // namespace

std::optional<Affine> Affine::inverse() const {
  const double det = determinant();
  // A determinant this close to zero means the map flattens the plane and cannot be undone, and
  // dividing by it could overflow.
  if (!std::isfinite(det) || std::abs(det) < 1e-300) return std::nullopt;
  const double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
  // The new offset is the old one sent through the inverted matrix and negated. For scales 2 and 4
  // with offsets 6 and 8, the inverse has scales 0.5 and 0.25 and offsets -3 and -2.
  return Affine{ia, ib, ic, id, -(ia * e + ic * f), -(ib * e + id * f)};
}

std::expected<std::vector<Shape>, std::string> read_svg_document(std::string_view text) {
  pugi::xml_document document;
  // A document type declaration is kept as a node so that it can be refused rather than read past.
  const pugi::xml_parse_result parsed =
      document.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_doctype);
  if (!parsed) return Failure(fmt::format("it is not well-formed XML ({})", parsed.description()));
  // A document type declaration stands outside the root element, so looking through the document's
  // direct children is enough.
  for (const auto& node : document.children()) {
    if (node.type() == pugi::node_doctype) return Failure(std::string("it has a document type declaration"));
  }
  // `document` is a local that the reader refers to, so the read has to finish before this
  // function returns.
  return DocumentReader(document).read();
}

}  // namespace kavelo::icon_atlas
