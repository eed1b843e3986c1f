#include "quillmere/core/components/json_decode.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace quillmere::core::json_decode {

std::string display_float(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";

  // The shortest round-trip digits come in scientific form ("d.ddde+XX"); lay them out positionally.
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  const std::string_view scientific(buffer, static_cast<std::size_t>(result.ptr - buffer));
  const auto exponent_at = scientific.find('e');
  std::string_view mantissa = scientific.substr(0, exponent_at);
  int exponent = 0;
  std::from_chars(scientific.data() + exponent_at + 1 + (scientific[exponent_at + 1] == '+' ? 1 : 0),
                  scientific.data() + scientific.size(), exponent);

  std::string out;
  if (!mantissa.empty() && mantissa.front() == '-') {
    out.push_back('-');
    mantissa.remove_prefix(1);
  }
  std::string digits;
  for (const char c : mantissa) {
    if (c != '.') digits.push_back(c);
  }
  const int digit_count = static_cast<int>(digits.size());
  if (exponent >= digit_count - 1) {
    out += digits;
    out.append(static_cast<std::size_t>(exponent - (digit_count - 1)), '0');
    out += ".0";
  } else if (exponent >= 0) {
    out += digits.substr(0, static_cast<std::size_t>(exponent + 1));
    out.push_back('.');
    out += digits.substr(static_cast<std::size_t>(exponent + 1));
  } else {
    out += "0.";
    out.append(static_cast<std::size_t>(-exponent - 1), '0');
    out += digits;
  }
  return out;
}

std::string quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
          out += fmt::format("\\u{{{:x}}}", static_cast<unsigned>(static_cast<unsigned char>(c)));
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
  return out;
}

std::string describe(const nlohmann::json& value) {
  using Type = nlohmann::json::value_t;
  switch (value.type()) {
    case Type::null: return "null";
    case Type::boolean: return fmt::format("boolean `{}`", value.get<bool>());
    case Type::number_unsigned: return fmt::format("integer `{}`", value.get<std::uint64_t>());
    case Type::number_integer: return fmt::format("integer `{}`", value.get<std::int64_t>());
    case Type::number_float: return fmt::format("floating point `{}`", display_float(value.get<double>()));
    case Type::string: return "string " + json_decode::quoted(value.get_ref<const std::string&>());
    case Type::array: return "sequence";
    case Type::object: return "map";
    case Type::binary: return "byte array";
    case Type::discarded: break;
  }
  return "unit value";
}

std::string missing_field(std::string_view field) { return fmt::format("missing field `{}`", field); }

std::string duplicate_field(std::string_view field) { return fmt::format("duplicate field `{}`", field); }

std::string invalid_type(const nlohmann::json& value, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", describe(value), expected);
}

std::string invalid_value(const nlohmann::json& value, std::string_view expected) {
  return fmt::format("invalid value: {}, expected {}", describe(value), expected);
}

std::string unknown_variant(std::string_view given, std::span<const std::string_view> variants) {
  std::string out = fmt::format("unknown variant `{}`, expected one of ", given);
  for (std::size_t i = 0; i < variants.size(); ++i) {
    if (i > 0) out += ", ";
    out += fmt::format("`{}`", variants[i]);
  }
  return out;
}

std::expected<std::size_t, std::string> decode_variant_tag(const nlohmann::json& tag,
                                                           std::span<const std::string_view> variants) {
  if (!tag.is_string()) return std::unexpected(invalid_type(tag, "variant identifier"));
  const auto& name = tag.get_ref<const std::string&>();
  for (std::size_t kind = 0; kind < variants.size(); ++kind) {
    if (variants[kind] == name) return kind;
  }
  return std::unexpected(unknown_variant(name, variants));
}

std::string invalid_length(std::size_t length, std::string_view expected) {
  return fmt::format("invalid length {}, expected {}", length, expected);
}

std::string elements_in_sequence(std::size_t fields) {
  return fields == 1 ? std::string("1 element in sequence") : fmt::format("{} elements in sequence", fields);
}

std::expected<std::uint64_t, std::string> decode_u64(const nlohmann::json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer()) {
    const auto signed_value = value.get<std::int64_t>();
    if (signed_value >= 0) return static_cast<std::uint64_t>(signed_value);
    return std::unexpected(invalid_value(value, "u64"));
  }
  return std::unexpected(invalid_type(value, "u64"));
}

namespace {

// What a byte means to the nesting count, outside strings and inside them.
enum ByteRole : std::uint8_t { Plain, Quote, Backslash, Open, Close };

constexpr std::array<std::uint8_t, 256> byte_roles(bool in_string) {
  std::array<std::uint8_t, 256> roles{};
  roles['"'] = Quote;
  if (in_string) {
    roles['\\'] = Backslash;
  } else {
    roles['['] = roles['{'] = Open;
    roles[']'] = roles['}'] = Close;
  }
  return roles;
}

constexpr auto outside_roles = byte_roles(false);
constexpr auto inside_roles = byte_roles(true);

}  // namespace

std::optional<std::string> text_nesting_fault(std::string_view text) {
  const auto* byte = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = byte + text.size();
  std::size_t depth = 0;
  while (byte < end) {
    while (byte < end && outside_roles[*byte] == Plain) ++byte;
    if (byte == end) break;
    switch (outside_roles[*byte++]) {
      case Open:
        if (++depth > max_nesting) return std::string("recursion limit exceeded");
        break;
      case Close:
        if (depth > 0) --depth;
        break;
      default:  // a string: up to its closing quote, escapes skipped
        for (;;) {
          while (byte < end && inside_roles[*byte] == Plain) ++byte;
          if (byte == end) return std::nullopt;
          if (inside_roles[*byte++] == Quote) break;
          if (byte < end) ++byte;
        }
        break;
    }
  }
  return std::nullopt;
}

std::expected<nlohmann::json, std::string> parse_outside_json(std::string_view text) {
  if (auto fault = text_nesting_fault(text)) return std::unexpected(std::move(*fault));
  try {
    return nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& error) {
    return std::unexpected(std::string(error.what()));
  }
}

namespace {

// The tree builder of a parse with the nesting counted on the way: refusing a container past the limit
// ends the parse there, before anything deeper is built.
class BoundedDomBuilder {
 public:
  using json = nlohmann::json;
  using number_integer_t = json::number_integer_t;
  using number_unsigned_t = json::number_unsigned_t;
  using number_float_t = json::number_float_t;
  using string_t = json::string_t;
  using binary_t = json::binary_t;

  explicit BoundedDomBuilder(json& result) : builder_(result, true) {}

  bool null() { return builder_.null(); }
  bool boolean(bool value) { return builder_.boolean(value); }
  bool number_integer(number_integer_t value) { return builder_.number_integer(value); }
  bool number_unsigned(number_unsigned_t value) { return builder_.number_unsigned(value); }
  bool number_float(number_float_t value, const string_t& text) { return builder_.number_float(value, text); }
  bool string(string_t& value) { return builder_.string(value); }
  bool binary(binary_t& value) { return builder_.binary(value); }
  bool start_object(std::size_t size) { return open() && builder_.start_object(size); }
  bool key(string_t& value) { return builder_.key(value); }
  bool end_object() {
    --depth_;
    return builder_.end_object();
  }
  bool start_array(std::size_t size) { return open() && builder_.start_array(size); }
  bool end_array() {
    --depth_;
    return builder_.end_array();
  }
  template <class Exception>
  bool parse_error(std::size_t position, const std::string& token, const Exception& error) {
    return builder_.parse_error(position, token, error);
  }

  bool too_deep() const { return too_deep_; }

 private:
  bool open() {
    if (++depth_ <= max_nesting) return true;
    too_deep_ = true;
    return false;
  }

  nlohmann::detail::json_sax_dom_parser<json> builder_;
  std::size_t depth_ = 0;
  bool too_deep_ = false;
};

}  // namespace

std::expected<nlohmann::json, std::string> parse_nested_json(std::string_view text) {
  nlohmann::json value;
  BoundedDomBuilder builder(value);
  try {
    const bool parsed = nlohmann::json::sax_parse(text, &builder);
    if (builder.too_deep()) return std::unexpected(std::string("recursion limit exceeded"));
    // The builder throws on every syntax fault, so a parse that stopped otherwise was refused above.
    if (!parsed) return std::unexpected(std::string("parse error"));
  } catch (const nlohmann::json::exception& error) {
    return std::unexpected(std::string(error.what()));
  }
  return value;
}

std::optional<std::string> nesting_fault(const nlohmann::json& value) {
  std::vector<std::pair<const nlohmann::json*, std::size_t>> pending{{&value, 1}};
  while (!pending.empty()) {
    const auto [node, depth] = pending.back();
    pending.pop_back();
    if (!node->is_structured()) continue;
    if (depth > max_nesting) return std::string("recursion limit exceeded");
    for (const auto& child : *node) {
      if (child.is_structured()) pending.emplace_back(&child, depth + 1);
    }
  }
  return std::nullopt;
}

}  // namespace quillmere::core::json_decode
