/*
 * Wraps one JSON value behind an owning pointer, and an empty pointer reads as JSON null. Copies
 * clone the whole document, while moves pass the pointer on and leave the source reading as null.
 */
#include "kavelo/app/state/json_value.hpp"

#include <nlohmann/json.hpp>

namespace kavelo::app {

namespace {
// A single shared null lets get() return a reference for an empty object without allocating.
const nlohmann::json& null_json() {
  static const nlohmann::json null_value;
  return null_value;
}
}  // namespace

JsonValue::JsonValue() = default;
JsonValue::JsonValue(nlohmann::json value) : value_(std::make_unique<nlohmann::json>(std::move(value))) {}
JsonValue::JsonValue(const JsonValue& other)
    : value_(other.value_ ? std::make_unique<nlohmann::json>(*other.value_) : nullptr) {}
JsonValue::JsonValue(JsonValue&& other) noexcept = default;
JsonValue& JsonValue::operator=(const JsonValue& other) {
  if (this != &other) value_ = other.value_ ? std::make_unique<nlohmann::json>(*other.value_) : nullptr;
  return *this;
}
JsonValue& JsonValue::operator=(JsonValue&& other) noexcept = default;
JsonValue::~JsonValue() = default;

const nlohmann::json& JsonValue::get() const { return value_ ? *value_ : null_json(); }

nlohmann::json JsonValue::take() && {
  // An nlohmann value built from nullptr is JSON null, matching get().
  if (!value_) return nullptr;
  nlohmann::json value = std::move(*value_);
  value_.reset();
  return value;
}

bool operator==(const JsonValue& a, const JsonValue& b) {
  // Two empty objects end here; an empty one also equals an explicit null through get().
  if (a.value_ == b.value_) return true;
  return a.get() == b.get();
}

}  // namespace kavelo::app
