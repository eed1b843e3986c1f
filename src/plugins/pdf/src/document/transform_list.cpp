/*
 * Turns the text of an SVG transform attribute into one matrix. The parser cuts the list into
 * items, reads the numbers between the parentheses into a fixed buffer, builds a matrix per item
 * and multiplies it onto the right of the result so far. The element overloads then put that
 * product to the right of the inherited matrix.
 */
#include "document/transform_list.hpp"

#include <array>
#include <cmath>
#include <numbers>

#include "document/attributes.hpp"
#include "quillmere/utils/text.hpp"

namespace quillmere::plugins::pdf {
namespace {

// The numbers of one transform item: only the first six are ever used, so none is allocated.
struct ItemNumbers {
  std::array<double, 6> values{};
  // Counts past six too, so it can exceed values.size(); at_or therefore checks both bounds.
  std::size_t count = 0;

  double at_or(std::size_t index, double fallback) const { return index < count && index < 6 ? values[index] : fallback; }
};

ItemNumbers item_numbers(std::string_view text) {
  ItemNumbers numbers;
  for_each_number(text, [&numbers](double number) {
    if (numbers.count < numbers.values.size()) numbers.values[numbers.count] = number;
    ++numbers.count;
  });
  return numbers;
}

double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

Affine transform_item(std::string_view name, const ItemNumbers& numbers) {
  if (name == "translate") return {1, 0, 0, 1, numbers.at_or(0, 0), numbers.at_or(1, 0)};
  if (name == "scale") {
    // A lone factor serves both axes: scale(2) gives sx = sy = 2.
    const double sx = numbers.at_or(0, 1);
    return {sx, 0, 0, numbers.at_or(1, sx), 0, 0};
  }
  if (name == "rotate") {
    const double angle = radians(numbers.at_or(0, 0));
    const double cos = std::cos(angle);
    const double sin = std::sin(angle);
    if (numbers.count < 3) return {cos, sin, -sin, cos, 0, 0};
    // With fewer than three numbers the turn is about the origin. For rotate(90 10 20), cos = 0
    // and sin = 1 give the offsets 20 + 10 = 30 and 20 - 10 = 10, which leave (10, 20) where it
    // was.
    const double cx = numbers.values[1];
    const double cy = numbers.values[2];
    // translate(cx, cy) · rotate · translate(−cx, −cy)
    return {cos, sin, -sin, cos, sin * cy + (cx - cos * cx), cy - sin * cx - cos * cy};
  }
  if (name == "matrix") {
    if (numbers.count < 6) return {};
    const auto& v = numbers.values;
    return {v[0], v[1], v[2], v[3], v[4], v[5]};
  }
  if (name == "skewX") return {1, 0, std::tan(radians(numbers.at_or(0, 0))), 1, 0, 0};
  if (name == "skewY") return {1, std::tan(radians(numbers.at_or(0, 0))), 0, 1, 0, 0};
  return {};
}

}  // namespace

// The pieces are views into text, so they must not outlive it.
std::vector<std::string_view> split_pieces(std::string_view text) {
  std::vector<std::string_view> pieces;
  for_each_piece(text, [&pieces](std::string_view piece) { pieces.push_back(piece); });
  return pieces;
}

std::vector<double> split_numbers(std::string_view text) {
  std::vector<double> numbers;
  for_each_number(text, [&numbers](double number) { numbers.push_back(number); });
  return numbers;
}

Affine parse_transform_list(std::string_view text) {
  Affine result;
  std::size_t at = 0;
  while (true) {
    while (at < text.size() && (text[at] == '\t' || text[at] == '\n' || text[at] == '\r' || text[at] == ' ' ||
                                text[at] == ',')) {
      ++at;
    }
    if (at >= text.size()) break;
    const std::size_t open = text.find('(', at);
    // Breaking keeps the product of the items already read.
    if (open == std::string_view::npos) break;
    const std::size_t close = text.find(')', open + 1);
    if (close == std::string_view::npos) break;
    // The name is everything up to the "(", so stray words in front make it unknown and the item
    // an identity.
    const std::string_view name = trim_attribute_text(text.substr(at, open - at));
    // The new item goes on the right: "translate(10) scale(2)" takes x = 1 to 2 and then to 12.
    result = affine_multiply(result, transform_item(name, item_numbers(text.substr(open + 1, close - open - 1))));
    at = close + 1;
  }
  return result;
}

Affine element_transform(const Affine& inherited, const pugi::xml_node& element) {
  return element_transform(inherited, xml_attribute(element, "transform"));
}

Affine element_transform(const Affine& inherited, std::optional<std::string_view> transform) {
  if (!transform) return inherited;
  return affine_multiply(inherited, parse_transform_list(*transform));
}

}  // namespace quillmere::plugins::pdf
