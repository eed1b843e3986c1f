/*
 * Flattens drawn glyphs into the binary icon atlas, and renders the same glyphs as SVG text and
 * their names as JSON. The atlas writer first turns the nested shapes into flat lists of path
 * ranges, path records, curves and gradients that refer to each other by index, then serialises
 * those lists through one byte buffer. No section offsets are stored, so a reader locates each
 * section from the header counts and the sections before it, and the order of the writes is the
 * format. The SVG side walks the shapes on its own and narrows coordinates to float first, as the
 * atlas does.
 */
#include "atlas_writer.hpp"

#include <bit>
#include <cmath>
#include <map>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace kavelo::icon_atlas {
namespace {

constexpr std::uint32_t atlas_magic = 0x49434F4E;
constexpr std::uint32_t atlas_version = 4;

// Growing output buffer. Numbers take four bytes, low byte first whatever the host's byte order,
// so 4 becomes 04 00 00 00. Nothing is padded or aligned.
class Bytes {
 public:
  void u32(std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out_.push_back(static_cast<std::uint8_t>(value >> shift));
  }
  // Narrows to float and writes the bit pattern: 1.0 is 0x3F800000 and lands as 00 00 80 3F.
  void f32(double value) { u32(std::bit_cast<std::uint32_t>(static_cast<float>(value))); }
  // The closing zero byte is what separates one name from the next, as no length is stored.
  void text(const std::string& value) {
    out_.insert(out_.end(), value.begin(), value.end());
    out_.push_back(0);
  }
  // Moves the buffer out, so it belongs after the last write.
  std::vector<std::uint8_t> take() { return std::move(out_); }

 private:
  std::vector<std::uint8_t> out_;
};

// One path with its fields in the order they are written, eight four-byte words. curve_start
// indexes the curve list shared by all glyphs. The gradient fields count from 1, so 0 means no
// gradient.
struct PathRecord {
  std::uint32_t curve_start = 0;
  std::uint32_t curve_count = 0;
  std::uint32_t fill_rule = 0;
  std::uint32_t fill_color = 0;
  std::uint32_t stroke_color = 0;
  double stroke_width = 0.0;
  std::uint32_t fill_gradient = 0;
  std::uint32_t stroke_gradient = 0;
};

// A record is 24 words whatever the number of stops: 2 for kind and stop count, 6 for the
// transform, 8 offsets and 8 colours. The gradient must have at least one stop, because size() - 1
// picks the one to repeat.
void write_gradient(Bytes& out, const ShapeGradient& gradient) {
  out.u32(gradient.radial ? 1 : 0);
  out.u32(static_cast<std::uint32_t>(gradient.stops.size()));  // carried along unread; the stops in use
  const Affine& m = gradient.transform;
  for (double value : {m.a, m.b, m.c, m.d, m.e, m.f}) out.f32(value);
  // Slots past the last stop repeat it, so the shader's ramp stays flat after it.
  for (std::size_t i = 0; i < 8; ++i) out.f32(gradient.stops[std::min(i, gradient.stops.size() - 1)].offset);
  // Clamped like the offsets: with three stops, slots 3 to 7 take stop 2 again.
  for (std::size_t i = 0; i < 8; ++i) out.u32(gradient.stops[std::min(i, gradient.stops.size() - 1)].color);
}

// Compact decimal text of a coordinate as the atlas stores it (a float).
std::string number(double value) {
  const float stored = static_cast<float>(value);
  // 0.5 goes from "0.500000" to "0.5", and 10 from "10.000000" to "10". The decimal point halts
  // the loop before it can eat zeros of the whole part, so it must be removed afterwards.
  std::string text = fmt::format("{:.6f}", static_cast<double>(stored));
  while (!text.empty() && text.back() == '0') text.pop_back();
  if (!text.empty() && text.back() == '.') text.pop_back();
  // A tiny negative such as -0.0000001 prints as "-0.000000" and is trimmed to "-0".
  if (text == "-0") text = "0";
  return text;
}

// Red sits in the low byte, so 0xFF443D3A gives "#3A3D44". Alpha is dropped here and goes out
// through alpha_text.
std::string color_text(std::uint32_t color) {
  return fmt::format("#{:02X}{:02X}{:02X}", color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

// A top byte of 0x80 is 128 / 255 and gives "0.501961".
std::string alpha_text(std::uint32_t color) { return number(((color >> 24) & 0xFF) / 255.0); }

// Rebuilds contours from the flat curve list, which has no contour marks: a curve that does not
// start where the previous one ended begins a new subpath. Two curves from (0,0) to (1,0) and back
// give one M, two Q and a Z.
std::string path_data(const std::vector<Quad>& curves) {
  std::string d;
  Point start{}, at{};
  bool open = false;
  // Compared as floats, so points that differ only beyond the stored precision still join.
  const auto same = [](Point a, Point b) { return static_cast<float>(a.x) == static_cast<float>(b.x) &&
                                                   static_cast<float>(a.y) == static_cast<float>(b.y); };
  for (const Quad& q : curves) {
    if (!open || !same(q.p0, at)) {
      // Z is written only for a contour that returned to its start. It matters for strokes, where
      // it joins the two ends instead of capping them.
      if (open && same(at, start)) d += "Z";
      d += fmt::format("M{} {}", number(q.p0.x), number(q.p0.y));
      start = q.p0;
      open = true;
    }
    d += fmt::format("Q{} {} {} {}", number(q.p1.x), number(q.p1.y), number(q.p2.x), number(q.p2.y));
    at = q.p2;
  }
  // The last contour has no following curve to trigger its closing, so it is closed here.
  if (open && same(at, start)) d += "Z";
  return d;
}

// The element describes the gradient in its own space, x from 0 to 1 or a circle of radius 1 about
// the origin, and leaves all placement to gradientTransform. If the transform has no inverse, the
// identity stands in.
std::string gradient_element(const ShapeGradient& gradient, const std::string& id) {
  // The record maps glyph points into the gradient's space; the document maps that space back.
  const Affine m = gradient.transform.inverse().value_or(Affine{});
  std::string out = gradient.radial
                        ? fmt::format(R"x(<radialGradient id="{}" gradientUnits="userSpaceOnUse" cx="0" cy="0" r="1")x", id)
                        : fmt::format(R"x(<linearGradient id="{}" gradientUnits="userSpaceOnUse" x1="0" y1="0" x2="1" y2="0")x", id);
  out += fmt::format(R"x( gradientTransform="matrix({} {} {} {} {} {})">)x", number(m.a), number(m.b), number(m.c),
                     number(m.d), number(m.e), number(m.f));
  for (const GradientStop& stop : gradient.stops) {
    out += fmt::format(R"x(<stop offset="{}" stop-color="{}" stop-opacity="{}"/>)x", number(stop.offset),
                       color_text(stop.color), alpha_text(stop.color));
  }
  out += gradient.radial ? "</radialGradient>" : "</linearGradient>";
  return out;
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> write_icon_atlas(const std::vector<IconGlyph>& glyphs,
                                                                       const std::vector<GlyphAlias>& aliases) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;
  std::vector<PathRecord> paths;
  std::vector<const ShapeGradient*> gradients;
  std::vector<const Quad*> curves;
  std::map<std::string, std::size_t, std::less<>> glyph_of_name;
  for (const IconGlyph& glyph : glyphs) {
    ranges.emplace_back(static_cast<std::uint32_t>(paths.size()), static_cast<std::uint32_t>(glyph.shapes.size()));
    // ranges and names share one index. For a repeated glyph name, emplace keeps the first, so
    // aliases resolve to that one.
    glyph_of_name.emplace(glyph.name, ranges.size() - 1);
    for (const Shape& shape : glyph.shapes) {
      PathRecord record;
      record.curve_start = static_cast<std::uint32_t>(curves.size());
      record.curve_count = static_cast<std::uint32_t>(shape.curves.size());
      // These pointers, like the gradient ones, point into `glyphs`, which stays unchanged until
      // the bytes are written.
      for (const Quad& q : shape.curves) curves.push_back(&q);
      record.fill_rule = shape.fill_rule;
      record.fill_color = shape.fill.gradient ? 0 : shape.fill.color;
      record.stroke_color = shape.stroke.gradient ? 0 : shape.stroke.color;
      record.stroke_width = shape.stroke_width;
      if (shape.fill.gradient) {
        gradients.push_back(&*shape.fill.gradient);
        // Taken after the push, so the first gradient gets number 1 and 0 stays free for "none".
        record.fill_gradient = static_cast<std::uint32_t>(gradients.size());
      }
      if (shape.stroke.gradient) {
        gradients.push_back(&*shape.stroke.gradient);
        record.stroke_gradient = static_cast<std::uint32_t>(gradients.size());
      }
      paths.push_back(record);
    }
  }
  std::vector<std::string> names;
  for (const IconGlyph& glyph : glyphs) names.push_back(glyph.name);
  for (const GlyphAlias& alias : aliases) {
    // Only glyph names are in the map, so an alias of another alias fails.
    const auto target = glyph_of_name.find(alias.target);
    if (target == glyph_of_name.end())
      return std::unexpected(fmt::format("alias \"{}\" names the missing glyph \"{}\"", alias.name, alias.target));
    // Copying the range lets the alias share its target's path records instead of storing them
    // again.
    ranges.push_back(ranges[target->second]);
    names.push_back(alias.name);
  }

  Bytes out;
  // Eight header words. The name count includes the aliases, and it also sets the length of the
  // glyph records and the ranges.
  out.u32(atlas_magic);
  out.u32(atlas_version);
  out.u32(static_cast<std::uint32_t>(curves.size()));
  out.u32(static_cast<std::uint32_t>(names.size()));
  out.u32(0);  // the cell grid is built by the renderer on first use
  out.u32(0);
  out.u32(static_cast<std::uint32_t>(paths.size()));
  out.u32(static_cast<std::uint32_t>(gradients.size()));
  for (const std::string& name : names) out.text(name);
  for (const Quad* q : curves) {
    for (double value : {q->p0.x, q->p0.y, q->p1.x, q->p1.y, q->p2.x, q->p2.y}) out.f32(value);
  }
  // Six zero words for each name keep the later sections at the place the name count implies.
  for (std::size_t i = 0; i < names.size() * 6; ++i) out.u32(0);
  for (const auto& [first, count] : ranges) {
    out.u32(first);
    out.u32(count);
  }
  for (const PathRecord& record : paths) {
    out.u32(record.curve_start);
    out.u32(record.curve_count);
    out.u32(record.fill_rule);
    out.u32(record.fill_color);
    out.u32(record.stroke_color);
    out.f32(record.stroke_width);
    out.u32(record.fill_gradient);
    out.u32(record.stroke_gradient);
  }
  for (const ShapeGradient* gradient : gradients) write_gradient(out, *gradient);
  return out.take();
}

// The body and the gradient definitions grow side by side, because an id is handed out just when a
// paint needs it. They are joined at the end with the definitions in front.
std::string glyph_svg(const IconGlyph& glyph) {
  std::string defs, body;
  int gradient_number = 0;
  const auto paint = [&](const Paint& p, std::string_view role) {
    if (p.gradient) {
      const std::string id = fmt::format("g{}", ++gradient_number);
      defs += gradient_element(*p.gradient, id);
      // The raw strings use the delimiter x because this text contains a parenthesis followed by a
      // quote, which would end a plain raw string.
      return fmt::format(R"x( {}="url(#{})")x", role, id);
    }
    // "none" has to be spelled out for a fill, since SVG paints an unspecified fill black.
    if (!p.painted()) return fmt::format(R"x( {}="none")x", role);
    std::string text = fmt::format(R"x( {}="{}")x", role, color_text(p.color));
    if ((p.color >> 24) != 0xFF) text += fmt::format(R"x( {}-opacity="{}")x", role, alpha_text(p.color));
    return text;
  };
  for (const Shape& shape : glyph.shapes) {
    body += fmt::format(R"x(<path d="{}")x", path_data(shape.curves));
    body += paint(shape.fill, "fill");
    if (shape.fill_rule == 1) body += R"x( fill-rule="evenodd")x";
    // An omitted stroke already means none in SVG, so nothing is written for it.
    if (shape.stroke.painted() && shape.stroke_width > 0) {
      body += paint(shape.stroke, "stroke");
      body += fmt::format(R"x( stroke-width="{}" stroke-linecap="round" stroke-linejoin="round")x",
                          number(shape.stroke_width));
    }
    body += "/>";
  }
  std::string out = R"x(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 1 1">)x";
  if (!defs.empty()) out += "<defs>" + defs + "</defs>";
  out += body;
  out += "</svg>\n";
  return out;
}

std::string manifest_json(const std::vector<std::string>& names) { return nlohmann::json(names).dump() + "\n"; }

}  // namespace kavelo::icon_atlas
