#include "quillmere/core/components/component_text.hpp"

#include <array>
#include <charconv>
#include <cmath>

#include <nlohmann/json.hpp>

namespace quillmere::core {

// Strings that are not plain printable ASCII go through the JSON serializer itself, which knows every escape
// and replacement; building it costs more than a short string, so it is built once and only when needed.
struct ComponentTextOut::Escaper {
  explicit Escaper(std::string& out)
      : serializer(nlohmann::detail::output_adapter<char, std::string>(out), ' ', nlohmann::json::error_handler_t::replace) {}
  nlohmann::detail::serializer<nlohmann::json> serializer;
};

ComponentTextOut::ComponentTextOut(std::string& out) : out_(out) {}

ComponentTextOut::~ComponentTextOut() = default;

void ComponentTextOut::key(std::string_view name) {
  out_.push_back('"');
  out_.append(name);
  out_.append("\":");
}

void ComponentTextOut::number(double value) {
  if (!std::isfinite(value)) {
    out_.append("null");
    return;
  }
  std::array<char, 64> buffer;
  char* end = nlohmann::detail::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  out_.append(buffer.data(), end);
}

void ComponentTextOut::f32_pair(Vec2 pair) {
  out_.push_back('[');
  f32(pair.x);
  out_.push_back(',');
  f32(pair.y);
  out_.push_back(']');
}

void ComponentTextOut::number(std::uint64_t value) {
  std::array<char, 24> buffer;
  const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  (void)ec;  // 24 characters hold every 64-bit value
  out_.append(buffer.data(), end);
}

void ComponentTextOut::string(std::string_view value) {
  bool plain = true;
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7F || c == '"' || c == '\\') {
      plain = false;
      break;
    }
  }
  if (plain) {
    out_.push_back('"');
    out_.append(value);
    out_.push_back('"');
    return;
  }
  if (!escaper_) escaper_ = std::make_unique<Escaper>(out_);
  escaper_->serializer.dump(nlohmann::json(std::string(value)), false, false, 0);
}

}  // namespace quillmere::core
