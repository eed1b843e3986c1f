// The page SVG that cairo writes, rewritten into the vocabulary the board's page reader takes.

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>
#include <pugixml.hpp>
#include <quillmere/utils/text.hpp>

#include "http/pdf.hpp"

namespace kavelo::local_service {

namespace {

// A colour with channels and opacity from 0 to 1. The same type holds the running sums in
// mean_stop_color, where the values may go above 1 until they are divided.
struct Rgba {
  double r = 0;
  double g = 0;
  double b = 0;
  double a = 1;
};

// The range from tab to carriage return also takes in line feed, vertical tab and form feed.
// Unlike std::isspace, the test does not depend on the locale.
bool is_css_space(char character) { return character == ' ' || (character >= '\t' && character <= '\r'); }

std::string_view trim_css(std::string_view text) {
  while (!text.empty() && is_css_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_css_space(text.back())) text.remove_suffix(1);
  return text;
}

// Drops a namespace prefix, so that svg:rect and rect are both handled as rect.
std::string_view local_name(std::string_view name) {
  const auto colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Reads a number that must fill the whole text apart from surrounding space, so "12pt" gives
// nothing.
std::optional<double> parse_number(std::string_view text) {
  text = trim_css(text);
  // std::from_chars does not accept a leading plus sign.
  if (text.starts_with('+')) text.remove_prefix(1);
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // std::from_chars also reads "inf" and "nan", which have no place in the geometry or colours
  // computed from the result.
  if (error != std::errc{} || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// A length's leading number, its unit ignored; nothing when it does not start with one.
std::optional<double> parse_length(std::string_view text) {
  text = trim_css(text);
  std::size_t length = 0;
  // Takes the leading run of digits, points and signs, so "12.5pt" is read as 12.5. Text without
  // such a run leaves an empty piece, for which parse_number returns nothing.
  while (length < text.size() && ((text[length] >= '0' && text[length] <= '9') || text[length] == '.' ||
                                  text[length] == '-' || text[length] == '+')) {
    ++length;
  }
  return parse_number(text.substr(0, length));
}

// "rgb(10%, 20%, 30%)" and "rgb(25, 51, 76)", each channel 0 to 1.
std::optional<Rgba> parse_rgb_function(std::string_view text) {
  text = trim_css(text);
  if (!text.starts_with("rgb(") || !text.ends_with(')')) return std::nullopt;
  text = text.substr(4, text.size() - 5);
  std::array<double, 3> channels{};
  for (std::size_t index = 0; index < 3; ++index) {
    const auto comma = text.find(',');
    // The first two channels must be followed by a comma and the third must not, so both "rgb(1,
    // 2)" and "rgb(1, 2, 3, 4)" are refused.
    if ((index < 2) == (comma == std::string_view::npos)) return std::nullopt;
    std::string_view piece = trim_css(text.substr(0, comma));
    text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
    const bool percent = piece.ends_with('%');
    if (percent) piece.remove_suffix(1);
    const auto number = parse_number(piece);
    if (!number) return std::nullopt;
    // Each channel chooses its own scale: 20% is 20 / 100 = 0.2, and 51 is 51 / 255 = 0.2 as well.
    // Values out of range are clamped rather than refused.
    channels[index] = std::clamp(percent ? *number / 100.0 : *number / 255.0, 0.0, 1.0);
  }
  return Rgba{channels[0], channels[1], channels[2], 1};
}

// Reads #rrggbb and #rgb. In the short form each digit stands for itself doubled: in "#abc" the a
// is 10 * 17 = 170, the same as aa. In the long form "2b" is 2 * 16 + 11 = 43.
std::optional<Rgba> parse_hex_color(std::string_view text) {
  text = trim_css(text);
  if (!text.starts_with('#') || (text.size() != 7 && text.size() != 4)) return std::nullopt;
  const bool short_form = text.size() == 4;
  std::array<double, 3> channels{};
  for (std::size_t index = 0; index < 3; ++index) {
    const int high = quillmere::utils::hex_digit_value(text[1 + (short_form ? index : 2 * index)]);
    const int low = quillmere::utils::hex_digit_value(text[1 + (short_form ? index : 2 * index + 1)]);
    if (high < 0 || low < 0) return std::nullopt;
    channels[index] = (short_form ? high * 17 : high * 16 + low) / 255.0;
  }
  return Rgba{channels[0], channels[1], channels[2], 1};
}

std::optional<Rgba> parse_color(std::string_view text) {
  if (auto rgb = parse_rgb_function(text)) return rgb;
  return parse_hex_color(text);
}

// Writes the colour as #rrggbb and leaves out its opacity, which a caller has to carry separately.
// A channel of 0.2 becomes 51 and is written as 33.
std::string hex_of(const Rgba& color) {
  const auto byte = [](double channel) { return static_cast<int>(std::lround(std::clamp(channel, 0.0, 1.0) * 255.0)); };
  return fmt::format("#{:02x}{:02x}{:02x}", byte(color.r), byte(color.g), byte(color.b));
}

// "url(#id)" and "url('#id') fallback": the id.
std::optional<std::string_view> url_reference(std::string_view text) {
  text = trim_css(text);
  if (!text.starts_with("url(")) return std::nullopt;
  const auto close = text.find(')');
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view inner = trim_css(text.substr(4, close - 4));
  // Quotes are removed when the same kind stands at both ends, and before the # is looked for,
  // because the # is inside them.
  if (inner.size() >= 2 && (inner.front() == '"' || inner.front() == '\'') && inner.back() == inner.front()) {
    inner = inner.substr(1, inner.size() - 2);
  }
  while (inner.starts_with('#')) inner.remove_prefix(1);
  // The result is a view into the caller's text and must be used before that text changes.
  return inner;
}

// Visits root and the elements below it in document order, a parent before its children. It climbs
// through parent links instead of recursing, so deep nesting does not use up the call stack. The
// visitor may change attributes, but must not move or remove the node it is given, since the walk
// goes on from that node.
template <class Visit>
void for_each_element(pugi::xml_node root, Visit&& visit) {
  pugi::xml_node node = root;
  while (node) {
    if (node.type() == pugi::node_element) visit(node);
    if (const pugi::xml_node child = node.first_child()) {
      node = child;
      continue;
    }
    while (node != root && !node.next_sibling()) node = node.parent();
    if (node == root) return;
    node = node.next_sibling();
  }
}

// Plain decimals, the shortest that read back as the same number: page readers need not know exponents.
std::string decimal(double value) {
  // Fixed notation of the largest double takes 309 digits, and the smallest ones need a little
  // over 320 characters, so 400 is enough for every finite value.
  char digits[400];
  const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed);
  return error == std::errc{} ? std::string(digits, end) : std::string("0");
}

// A property that can be an attribute: letters and hyphens, starting with a letter, as an XML name must (a
// vendor property such as "-opacity" cannot be one).
bool is_property_name(std::string_view name) {
  const auto is_letter = [](char character) {
    return (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z');
  };
  return !name.empty() && is_letter(name.front()) &&
         std::ranges::all_of(name, [&](char character) { return is_letter(character) || character == '-'; });
}

// Overwrites the attribute or adds it if missing, so an element does not end up with the name
// twice. The value is copied into a string because pugixml wants a terminated one and a view need
// not be.
void set_attribute(pugi::xml_node element, const char* name, std::string_view value) {
  pugi::xml_attribute attribute = element.attribute(name);
  if (!attribute) attribute = element.append_attribute(name);
  attribute.set_value(std::string(value).c_str());
}

// `style="fill:red; stroke-width:2"` → fill="red" stroke-width="2"; the declarations win over attributes
// already there, as they do in a style sheet. A declaration whose name can't be an attribute stays in the
// style attribute.
void style_to_attributes(pugi::xml_node element) {
  const pugi::xml_attribute style = element.attribute("style");
  if (!style) return;
  // The text is copied because removing the attribute ends the life of the value it points to.
  const std::string declarations = style.value();
  element.remove_attribute(style);
  std::string kept;
  std::string_view rest = declarations;
  while (!rest.empty()) {
    const auto end = rest.find(';');
    const std::string_view declaration = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    const auto colon = declaration.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string name(trim_css(declaration.substr(0, colon)));
    std::string_view value = trim_css(declaration.substr(colon + 1));
    // An attribute has no place for a priority, so the 10 characters of !important are cut off and
    // the space before them is trimmed: "red !important" becomes "red".
    if (value.ends_with("!important")) value = trim_css(value.substr(0, value.size() - 10));
    if (value.empty()) continue;
    if (!is_property_name(name)) {
      if (!kept.empty()) kept += ';';
      kept += name;
      kept += ':';
      kept += value;
      continue;
    }
    // A later declaration of the same property overwrites an earlier one, as in CSS.
    set_attribute(element, name.c_str(), value);
  }
  // The style attribute was removed above, so it comes back with nothing but the declarations that
  // could not be moved.
  if (!kept.empty()) set_attribute(element, "style", kept);
}

// These two may refer to a gradient by url(), so they go through rewrite_paint in a second walk.
// The names below hold plain colours and are rewritten in the first.
constexpr std::array<const char*, 2> paint_attributes = {"fill", "stroke"};
constexpr std::array<const char*, 4> color_attributes = {"stop-color", "flood-color", "lighting-color", "color"};

// The mean of a gradient's stops, colour and opacity; nothing for a gradient without stops.
std::optional<Rgba> mean_stop_color(pugi::xml_node gradient) {
  Rgba sum{0, 0, 0, 0};
  int stops = 0;
  for (const pugi::xml_node stop : gradient.children()) {
    if (stop.type() != pugi::node_element || local_name(stop.name()) != "stop") continue;
    // A stop without a colour counts as opaque black, which is the initial value in SVG.
    Rgba color = parse_color(stop.attribute("stop-color").value()).value_or(Rgba{0, 0, 0, 1});
    if (const pugi::xml_attribute opacity = stop.attribute("stop-opacity")) {
      color.a = std::clamp(parse_number(opacity.value()).value_or(1.0), 0.0, 1.0);
    }
    sum.r += color.r;
    sum.g += color.g;
    sum.b += color.b;
    sum.a += color.a;
    ++stops;
  }
  if (stops == 0) return std::nullopt;
  return Rgba{sum.r / stops, sum.g / stops, sum.b / stops, sum.a / stops};
}

// Rewrites one document in place, as a single call of run. Two walks change attributes, and the
// first also gathers the gradients, symbols, uses and rects. The changes to the tree's structure
// work from those lists after the walks, so that no walk steps over nodes being replaced. The
// members are handles into the document, which must outlive this object.
class Normaliser {
 public:
  explicit Normaliser(pugi::xml_node root) : root_(root) {}

  void run() {
    // Attributes first, everywhere, so that the gradients' stops read as attributes too.
    for_each_element(root_, [this](pugi::xml_node element) {
      style_to_attributes(element);
      for (const char* name : color_attributes) rewrite_color(element, name);
      const std::string_view kind = local_name(element.name());
      if (kind == "linearGradient" || kind == "radialGradient") gradients_.push_back(element);
      if (kind == "symbol") symbols_.push_back(element);
      if (kind == "use") uses_.push_back(element);
      if (kind == "rect") rects_.push_back(element);
    });
    for (const pugi::xml_node gradient : gradients_) {
      // This waits for the end of the first walk because a gradient is visited before its stops,
      // whose colours may still be in style attributes then. If an id occurs twice, the first
      // gradient with stops keeps it.
      if (const auto mean = mean_stop_color(gradient)) {
        gradient_colors_.try_emplace(gradient.attribute("id").value(), *mean);
      }
    }
    // A second walk is needed because an element may refer to a gradient that is defined after it.
    for_each_element(root_, [this](pugi::xml_node element) {
      for (const char* name : paint_attributes) rewrite_paint(element, name);
    });
    for (const pugi::xml_node symbol : symbols_) symbol_to_path(symbol);
    for (const pugi::xml_node use : uses_) {
      // The offset joins the transform of the use itself, which stays on the use when the mask
      // moves out to a group around it.
      move_offset_into_transform(use);
      wrap_mask(use);
    }
    for (const pugi::xml_node rect : rects_) rect_to_path(rect);
  }

 private:
  static void rewrite_color(pugi::xml_node element, const char* name) {
    pugi::xml_attribute attribute = element.attribute(name);
    if (!attribute) return;
    if (const auto rgb = parse_rgb_function(attribute.value())) attribute.set_value(hex_of(*rgb).c_str());
  }

  // Turns a paint into something without a reference: rgb() becomes hex and a gradient becomes its
  // mean colour. Names, hex colours and none are left as they are.
  void rewrite_paint(pugi::xml_node element, const char* name) {
    pugi::xml_attribute attribute = element.attribute(name);
    if (!attribute) return;
    if (const auto rgb = parse_rgb_function(attribute.value())) {
      attribute.set_value(hex_of(*rgb).c_str());
      return;
    }
    const auto reference = url_reference(attribute.value());
    if (!reference) return;
    const auto mean = gradient_colors_.find(std::string(*reference));
    // A reference to anything but a gradient with stops, such as a pattern, is painted as none,
    // and a fallback colour after the url() is not used.
    if (mean == gradient_colors_.end()) {
      attribute.set_value("none");
      return;
    }
    attribute.set_value(hex_of(mean->second).c_str());
    if (mean->second.a < 1) {
      const std::string opacity_name = std::string(name) + "-opacity";
      pugi::xml_attribute opacity = element.attribute(opacity_name.c_str());
      // The gradient's opacity is multiplied into the element's own, because hex has no room for
      // it: a fill-opacity of 0.5 with a mean of 0.75 becomes 0.375.
      const double own = opacity ? std::clamp(parse_number(opacity.value()).value_or(1.0), 0.0, 1.0) : 1.0;
      set_attribute(element, opacity_name.c_str(), decimal(own * mean->second.a));
    }
  }

  // A glyph: <symbol id="g1"><path d="…"/></symbol> becomes <path id="g1" d="…"/>, so the reader takes it
  // as a glyph outline. Symbols of any other content stay symbols.
  static void symbol_to_path(pugi::xml_node symbol) {
    const pugi::xml_attribute id = symbol.attribute("id");
    if (!id) return;
    pugi::xml_node only;
    for (const pugi::xml_node child : symbol.children()) {
      if (child.type() != pugi::node_element) continue;
      // A second element child, or one that is not a path, leaves the symbol untouched.
      if (only || local_name(child.name()) != "path") return;
      only = child;
    }
    if (!only || !only.attribute("d")) return;
    pugi::xml_node parent = symbol.parent();
    pugi::xml_node path = parent.insert_copy_before(only, symbol);
    // The path takes over the symbol's id, since that is the one the uses refer to. The id must be
    // copied before the symbol is removed, as it belongs to the symbol.
    path.remove_attribute("id");
    path.prepend_attribute("id").set_value(id.value());
    parent.remove_child(symbol);
  }

  // x and y of a use translate after its transform (the reader reads a use's transform only).
  static void move_offset_into_transform(pugi::xml_node use) {
    const pugi::xml_attribute x = use.attribute("x");
    const pugi::xml_attribute y = use.attribute("y");
    const double dx = x ? parse_length(x.value()).value_or(0) : 0;
    const double dy = y ? parse_length(y.value()).value_or(0) : 0;
    if (x) use.remove_attribute(x);
    if (y) use.remove_attribute(y);
    if (dx == 0 && dy == 0) return;
    const std::string translate = "translate(" + decimal(dx) + ", " + decimal(dy) + ")";
    pugi::xml_attribute transform = use.attribute("transform");
    const std::string_view before = transform ? trim_css(transform.value()) : std::string_view{};
    // The translation goes last so that it applies inside the existing transform, as x and y do in
    // SVG: transform="scale(2)" with x="3" y="4" becomes "scale(2) translate(3, 4)".
    set_attribute(use, "transform", before.empty() ? translate : std::string(before) + " " + translate);
  }

  // The reader applies masks from groups: <use mask="…"/> becomes <g mask="…"><use/></g>.
  static void wrap_mask(pugi::xml_node use) {
    const pugi::xml_attribute mask = use.attribute("mask");
    if (!mask) return;
    pugi::xml_node parent = use.parent();
    // The group is put in the use's place first and the use moved into it afterwards, which keeps
    // the drawing order among the siblings.
    pugi::xml_node group = parent.insert_child_before("g", use);
    group.append_attribute("mask").set_value(mask.value());
    use.remove_attribute("mask");
    group.append_move(use);
  }

  // Replaces a rect by a path with the same outline, keeping its other attributes such as fill and
  // transform. With x 10, y 20, width 30 and height 40 the data is "M 10 20 H 40 V 60 H 10 Z".
  // Missing values count as 0, and rx and ry are dropped, so corners come out square.
  static void rect_to_path(pugi::xml_node rect) {
    const double x = parse_length(rect.attribute("x").value()).value_or(0);
    const double y = parse_length(rect.attribute("y").value()).value_or(0);
    const double width = parse_length(rect.attribute("width").value()).value_or(0);
    const double height = parse_length(rect.attribute("height").value()).value_or(0);
    for (const char* geometry : {"x", "y", "width", "height", "rx", "ry"}) rect.remove_attribute(geometry);
    rect.set_name("path");
    const std::string data = "M " + decimal(x) + " " + decimal(y) + " H " + decimal(x + width) + " V " +
                             decimal(y + height) + " H " + decimal(x) + " Z";
    rect.append_attribute("d").set_value(data.c_str());
  }

  pugi::xml_node root_;
  std::vector<pugi::xml_node> gradients_;
  std::vector<pugi::xml_node> symbols_;
  std::vector<pugi::xml_node> uses_;
  std::vector<pugi::xml_node> rects_;
  std::unordered_map<std::string, Rgba> gradient_colors_;
};

// pugixml hands over its output in pieces, so each call appends.
struct StringWriter final : pugi::xml_writer {
  std::string text;
  void write(const void* data, std::size_t size) override { text.append(static_cast<const char*>(data), size); }
};

}  // namespace

// Parses the SVG, rewrites the tree and returns it as text, or returns a message if the input is
// not XML or has no root element.
std::expected<std::string, std::string> normalise_page_svg(std::string_view svg) {
  pugi::xml_document xml;
  const pugi::xml_parse_result parsed = xml.load_buffer(svg.data(), svg.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!parsed) return std::unexpected(std::string("the page's SVG is not XML: ") + parsed.description());
  const pugi::xml_node root = xml.document_element();
  if (!root) return std::unexpected("the page's SVG has no root element");
  Normaliser(root).run();
  StringWriter writer;
  // Raw format adds no indentation or line breaks, which keeps the text small and adds no space
  // between elements.
  xml.save(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
  return std::move(writer.text);
}

}  // namespace kavelo::local_service
