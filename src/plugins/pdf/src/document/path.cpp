#include "document/path.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>
#include <utility>

namespace quillmere::plugins::pdf {

namespace {

// A command letter or a number of the path text.
struct PathToken {
  char command = 0;  // 0 for a number
  double number = 0;
};

bool is_path_separator(char character) {
  return character == ' ' || character == '\t' || character == '\n' || character == '\r' || character == '\f' ||
         character == ',';
}

bool is_ascii_letter(char character) {
  return (character >= 'A' && character <= 'Z') || (character >= 'a' && character <= 'z');
}

bool is_ascii_digit(char character) { return character >= '0' && character <= '9'; }

// Reads tokens one at a time, with one token of look-back for the reader's "is a number next?" question.
class PathTokens {
 public:
  explicit PathTokens(std::string_view text) : text_(text) {}

  std::optional<PathToken> next() {
    if (unread_) return std::exchange(unread_, std::nullopt);
    while (position_ < text_.size()) {
      const char character = text_[position_];
      if (is_path_separator(character)) {
        ++position_;
      } else if (is_ascii_letter(character)) {
        ++position_;
        return PathToken{.command = character};
      } else if (character == '+' || character == '-' || character == '.' || is_ascii_digit(character)) {
        if (const auto number = scan_number()) return PathToken{.number = *number};
      } else {
        ++position_;  // starts no number: "#", a byte of a non-ASCII character
      }
    }
    return std::nullopt;
  }

  void unread(PathToken token) { unread_ = token; }

 private:
  // Sign, digits with at most one ".", then an exponent when an "e" follows. The scanned characters are
  // dropped when they are not one number (a lone sign or ".", an "e" without digits).
  std::optional<double> scan_number() {
    const std::size_t begin = position_;
    if (text_[position_] == '+' || text_[position_] == '-') ++position_;
    bool seen_dot = false;
    while (position_ < text_.size()) {
      const char character = text_[position_];
      if (is_ascii_digit(character)) {
        ++position_;
      } else if (character == '.' && !seen_dot) {
        seen_dot = true;
        ++position_;
      } else {
        break;
      }
    }
    if (position_ < text_.size() && (text_[position_] == 'e' || text_[position_] == 'E')) {
      ++position_;
      if (position_ < text_.size() && (text_[position_] == '+' || text_[position_] == '-')) ++position_;
      while (position_ < text_.size() && is_ascii_digit(text_[position_])) ++position_;
    }
    std::string_view scanned = text_.substr(begin, position_ - begin);
    if (scanned.starts_with('+')) scanned.remove_prefix(1);  // from_chars takes no "+"
    double value = 0;
    const auto [end, error] = std::from_chars(scanned.data(), scanned.data() + scanned.size(), value);
    if (error != std::errc{} || end != scanned.data() + scanned.size()) return std::nullopt;
    return value;
  }

  std::string_view text_;
  std::size_t position_ = 0;
  std::optional<PathToken> unread_;
};

char upper_command(char command) { return command >= 'a' && command <= 'z' ? static_cast<char>(command - 32) : command; }

// How many numbers one use of the command takes; -1 for a letter that is no command.
int path_command_arity(char command) {
  switch (upper_command(command)) {
    case 'M':
    case 'L':
    case 'T':
      return 2;
    case 'H':
    case 'V':
      return 1;
    case 'C':
      return 6;
    case 'S':
    case 'Q':
      return 4;
    case 'A':
      return 7;
    case 'Z':
      return 0;
    default:
      return -1;
  }
}

PathSegment make_segment(PathSegmentKind kind, std::initializer_list<Point2d> points) {
  PathSegment segment{.kind = kind};
  std::size_t index = 0;
  for (const Point2d& point : points) {
    segment.points[index++] = static_cast<float>(point.x);
    segment.points[index++] = static_cast<float>(point.y);
  }
  return segment;
}

Point2d reflect(Point2d control, Point2d about) { return {2 * about.x - control.x, 2 * about.y - control.y}; }

// The command reader: current point, subpath start and the remembered controls, all in 64-bit floats.
class PathReader {
 public:
  explicit PathReader(std::vector<PathSegment>& segments) : segments_(segments) {}

  void execute(char command, const std::array<double, 7>& n) {
    const bool relative = command >= 'a' && command <= 'z';
    const Point2d base = relative ? current_ : Point2d{};
    auto at = [&](std::size_t index) { return Point2d{base.x + n[index], base.y + n[index + 1]}; };
    const char kind = upper_command(command);
    switch (kind) {
      case 'M':
        current_ = start_ = at(0);
        segments_.push_back(make_segment(PathSegmentKind::MoveTo, {current_}));
        break;
      case 'L':
        line_to(at(0));
        break;
      case 'H':
        line_to({base.x + n[0], current_.y});
        break;
      case 'V':
        line_to({current_.x, base.y + n[0]});
        break;
      case 'C':
        cubic_to(at(0), at(2), at(4));
        break;
      case 'S': {
        const bool follows_cubic = previous_ == 'C' || previous_ == 'S';
        cubic_to(follows_cubic ? reflect(cubic_control_, current_) : current_, at(0), at(2));
        break;
      }
      case 'Q':
        quad_to(at(0), at(2));
        break;
      case 'T': {
        const bool follows_quad = previous_ == 'Q' || previous_ == 'T';
        quad_to(follows_quad ? reflect(quad_control_, current_) : current_, at(0));
        break;
      }
      case 'A':
        // Arcs are drawn as straight lines to their end; radii, rotation and flags are read and ignored.
        line_to(at(5));
        break;
      case 'Z':
        segments_.push_back(PathSegment{.kind = PathSegmentKind::Close});
        current_ = start_;
        break;
      default:
        break;
    }
    previous_ = kind;
  }

 private:
  void line_to(Point2d point) {
    segments_.push_back(make_segment(PathSegmentKind::LineTo, {point}));
    current_ = point;
  }
  void cubic_to(Point2d control1, Point2d control2, Point2d point) {
    segments_.push_back(make_segment(PathSegmentKind::CubicTo, {control1, control2, point}));
    cubic_control_ = control2;
    current_ = point;
  }
  void quad_to(Point2d control, Point2d point) {
    segments_.push_back(make_segment(PathSegmentKind::QuadTo, {control, point}));
    quad_control_ = control;
    current_ = point;
  }

  std::vector<PathSegment>& segments_;
  Point2d current_;
  Point2d start_;
  Point2d cubic_control_;
  Point2d quad_control_;
  char previous_ = 0;
};

// Reads the numbers of one use of a command; false when one is missing (the text ends or a letter comes).
bool read_command_numbers(PathTokens& tokens, int count, std::array<double, 7>& numbers) {
  for (int index = 0; index < count; ++index) {
    const auto token = tokens.next();
    if (!token || token->command != 0) return false;
    numbers[static_cast<std::size_t>(index)] = token->number;
  }
  return true;
}

// Exact comparison; NaN makes points different.
bool same_point(Point2f a, Point2f b) { return a.x == b.x && a.y == b.y; }

void include_in_bounds(std::array<float, 4>& bounds, bool& any_x, bool& any_y, float x, float y) {
  if (!std::isnan(x)) {
    bounds[0] = any_x ? std::min(bounds[0], x) : x;
    bounds[2] = any_x ? std::max(bounds[2], x) : x;
    any_x = true;
  }
  if (!std::isnan(y)) {
    bounds[1] = any_y ? std::min(bounds[1], y) : y;
    bounds[3] = any_y ? std::max(bounds[3], y) : y;
    any_y = true;
  }
}

Point2f midpoint(Point2f a, Point2f b) { return {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f}; }

}  // namespace

std::vector<PathSegment> parse_path_data(std::string_view text) {
  std::vector<PathSegment> segments;
  // Mostly one segment per command letter (implicit repeats add more): one allocation up front spares the
  // copies of growing a long list.
  segments.reserve(static_cast<std::size_t>(std::count_if(text.begin(), text.end(), is_ascii_letter)) + 1);
  PathTokens tokens(text);
  PathReader reader(segments);
  char command = 0;
  std::array<double, 7> numbers{};
  while (const auto token = tokens.next()) {
    if (token->command != 0) {
      command = token->command;
    } else {
      // A number repeats the current command; none before the first command, none after a close.
      if (command == 0 || upper_command(command) == 'Z') break;
      tokens.unread(*token);
    }
    const int arity = path_command_arity(command);
    if (arity < 0 || !read_command_numbers(tokens, arity, numbers)) break;
    reader.execute(command, numbers);
    // Coordinates after a move continue as lines.
    if (command == 'M') command = 'L';
    if (command == 'm') command = 'l';
  }
  return segments;
}

void line_as_quad(Point2f start, Point2f end, std::vector<QuadCurve>& curves) {
  curves.push_back({start.x, start.y, end.x, end.y, end.x, end.y});
}

void cubic_to_quadratics(Point2f p0, Point2f p1, Point2f p2, Point2f p3, std::vector<QuadCurve>& curves,
                         int depth) {
  constexpr float flat_enough = 0.06f;
  constexpr int deepest = 4;
  for (;;) {
    // |p0 − 3·p1 + 3·p2 − p3|: how far the cubic is from any one quadratic.
    const float error_x = (p0.x - 2 * p1.x + p2.x) - (p1.x - 2 * p2.x + p3.x);
    const float error_y = (p0.y - 2 * p1.y + p2.y) - (p1.y - 2 * p2.y + p3.y);
    const float error = std::hypot(error_x, error_y);
    const float chord = std::max(std::hypot(p3.x - p0.x, p3.y - p0.y), 0.0001f);
    // A NaN ratio is not below the limit: such a cubic splits down to the depth limit.
    if (depth > deepest || error / chord < flat_enough) {
      const Point2f control{((p1.x + p2.x) * 3 - (p3.x + p0.x)) * 0.25f, ((p1.y + p2.y) * 3 - (p3.y + p0.y)) * 0.25f};
      curves.push_back({p0.x, p0.y, control.x, control.y, p3.x, p3.y});
      return;
    }
    const Point2f a = midpoint(p0, p1);
    const Point2f b = midpoint(p1, p2);
    const Point2f c = midpoint(p2, p3);
    const Point2f ab = midpoint(a, b);
    const Point2f bc = midpoint(b, c);
    const Point2f m = midpoint(ab, bc);
    ++depth;
    cubic_to_quadratics(p0, a, ab, m, curves, depth);
    p0 = m;
    p1 = bc;
    p2 = c;
  }
}

std::optional<QuadOutline> path_outline(std::string_view text) {
  const std::vector<PathSegment> segments = parse_path_data(text);
  QuadOutline outline;
  Point2f current;
  Point2f start;
  bool in_subpath = false;
  auto close_subpath = [&] {
    if (in_subpath && !same_point(current, start)) line_as_quad(current, start, outline.curves);
  };
  for (const PathSegment& segment : segments) {
    switch (segment.kind) {
      case PathSegmentKind::MoveTo:
        close_subpath();
        start = current = segment.point(0);
        in_subpath = true;
        break;
      case PathSegmentKind::LineTo:
        line_as_quad(current, segment.point(0), outline.curves);
        current = segment.point(0);
        break;
      case PathSegmentKind::QuadTo: {
        const Point2f control = segment.point(0);
        const Point2f end = segment.point(1);
        outline.curves.push_back({current.x, current.y, control.x, control.y, end.x, end.y});
        current = end;
        break;
      }
      case PathSegmentKind::CubicTo:
        cubic_to_quadratics(current, segment.point(0), segment.point(1), segment.point(2), outline.curves, 0);
        current = segment.point(2);
        break;
      case PathSegmentKind::Close:
        close_subpath();
        current = start;
        break;
    }
  }
  close_subpath();
  if (outline.curves.empty()) return std::nullopt;
  bool any_x = false;
  bool any_y = false;
  for (const QuadCurve& curve : outline.curves) {
    include_in_bounds(outline.bounds, any_x, any_y, curve.p0x, curve.p0y);
    include_in_bounds(outline.bounds, any_x, any_y, curve.p1x, curve.p1y);
    include_in_bounds(outline.bounds, any_x, any_y, curve.p2x, curve.p2y);
  }
  return outline;
}

std::optional<ClipQuad> clip_quad_from_path(std::string_view text, const Affine& transform) {
  constexpr float distinct = 0.0001f;
  ClipQuad quad;
  std::size_t taken = 0;
  for (const PathSegment& segment : parse_path_data(text)) {
    if (segment.kind != PathSegmentKind::MoveTo && segment.kind != PathSegmentKind::LineTo) continue;
    const Point2f point = affine_apply_f32(transform, segment.points[0], segment.points[1]);
    if (taken > 0) {
      const Point2f last = quad.corners[taken - 1];
      if (!(std::abs(point.x - last.x) > distinct || std::abs(point.y - last.y) > distinct)) continue;
    }
    quad.corners[taken++] = point;
    if (taken == quad.corners.size()) return quad;
  }
  return std::nullopt;
}

void flush_ring(PolygonRing& ring, std::vector<PolygonRing>& rings) {
  if (ring.size() >= 3) rings.push_back(std::move(ring));
  ring.clear();  // a moved-from vector is valid but unspecified: make it empty
}

}  // namespace quillmere::plugins::pdf
