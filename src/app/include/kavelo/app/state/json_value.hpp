#pragma once

#include <memory>

#include <nlohmann/json_fwd.hpp>

namespace kavelo::app {

// One JSON value held behind a pointer, so that the state and the messages can carry service records
// without every screen including the JSON library. Moving it moves the pointer: a large answer travels
// from a job's message into the state without being copied. Copying copies the value (the state is copied
// rarely, messages never); comparing compares the values. An empty box reads as JSON null.
class JsonValue {
 public:
  JsonValue();
  JsonValue(nlohmann::json value);  // NOLINT: a JSON value converts implicitly
  JsonValue(const JsonValue& other);
  JsonValue(JsonValue&& other) noexcept;
  JsonValue& operator=(const JsonValue& other);
  JsonValue& operator=(JsonValue&& other) noexcept;
  ~JsonValue();

  // The value; null when the box is empty or moved from.
  const nlohmann::json& get() const;
  // Moves the value out, leaving the box empty.
  nlohmann::json take() &&;

  friend bool operator==(const JsonValue& a, const JsonValue& b);

 private:
  std::unique_ptr<nlohmann::json> value_;
};

}  // namespace kavelo::app
