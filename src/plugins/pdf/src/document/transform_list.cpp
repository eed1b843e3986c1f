#include "document/transform_list.hpp"

#include <cmath>
#include <numbers>

#include "document/attributes.hpp"
#include "document/paint.hpp"
#include "quillmere/utils/text.hpp"

namespace quillmere::plugins::pdf {
namespace {

bool is_piece_separator(char character) { return character == ',' || utils::ascii_white_space.find(character) != std::string_view::npos; }

double number_or(const std::vector<double>& numbers, std::size_t index, double fallback) {
  return index < numbers.size() ? numbers[index] : fallback;
}

double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

Affine transform_item(std::string_view name, const std::vector<double>& numbers) {
  if (name == "translate") return {1, 0, 0, 1, number_or(numbers, 0, 0), number_or(numbers, 1, 0)};
  if (name == "scale") {
    const double sx = number_or(numbers, 0, 1);
    return {sx, 0, 0, number_or(numbers, 1, sx), 0, 0};
  }
  if (name == "rotate") {
    const double angle = radians(number_or(numbers, 0, 0));
    const double cos = std::cos(angle);
    const double sin = std::sin(angle);
    if (numbers.size() < 3) return {cos, sin, -sin, cos, 0, 0};
    const double cx = numbers[1];
    const double cy = numbers[2];
    // translate(cx, cy) · rotate · translate(−cx, −cy)
    return {cos, sin, -sin, cos, sin * cy + (cx - cos * cx), cy - sin * cx - cos * cy};
  }
  if (name == "matrix") {
    if (numbers.size() < 6) return {};
    return {numbers[0], numbers[1], numbers[2], numbers[3], numbers[4], numbers[5]};
  }
  if (name == "skewX") return {1, 0, std::tan(radians(number_or(numbers, 0, 0))), 1, 0, 0};
  if (name == "skewY") return {1, std::tan(radians(number_or(numbers, 0, 0))), 0, 1, 0, 0};
  return {};
}

}  // namespace

std::vector<std::string_view> split_pieces(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (std::size_t index = 0; index <= text.size(); ++index) {
    if (index == text.size() || is_piece_separator(text[index])) {
      if (index > start) pieces.push_back(text.substr(start, index - start));
      start = index + 1;
    }
  }
  return pieces;
}

std::vector<double> split_numbers(std::string_view text) {
  std::vector<double> numbers;
  for (const std::string_view piece : split_pieces(text)) {
    if (const auto number = parse_f64(piece)) numbers.push_back(*number);
  }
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
    if (open == std::string_view::npos) break;
    const std::size_t close = text.find(')', open + 1);
    if (close == std::string_view::npos) break;
    const std::string_view name = utils::trim_unicode_white_space(text.substr(at, open - at));
    result = affine_multiply(result, transform_item(name, split_numbers(text.substr(open + 1, close - open - 1))));
    at = close + 1;
  }
  return result;
}

Affine element_transform(const Affine& inherited, const pugi::xml_node& element) {
  const auto text = xml_attribute(element, "transform");
  if (!text) return inherited;
  return affine_multiply(inherited, parse_transform_list(*text));
}

}  // namespace quillmere::plugins::pdf
