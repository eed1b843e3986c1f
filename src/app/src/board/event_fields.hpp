#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

// The fields of a board event's payload as the click actions read them: a field that is missing or of the
// wrong type reads as none, so that its event is dropped without a word.
namespace kavelo::app {

inline std::optional<std::uint64_t> event_unsigned(const nlohmann::json& payload, const char* key) {
  if (!payload.is_object()) return std::nullopt;
  const auto found = payload.find(key);
  if (found == payload.end() || !found->is_number_integer()) return std::nullopt;
  if (!found->is_number_unsigned() && found->get<std::int64_t>() < 0) return std::nullopt;
  return found->get<std::uint64_t>();
}

// An element id: an unsigned integer other than 0.
inline std::optional<std::uint64_t> event_element_id(const nlohmann::json& payload, const char* key) {
  const auto id = event_unsigned(payload, key);
  if (!id || *id == 0) return std::nullopt;
  return id;
}

inline float event_number_or_zero(const nlohmann::json& payload, const char* key) {
  const auto found = payload.find(key);
  if (found == payload.end() || !found->is_number()) return 0.0f;
  return found->get<float>();
}

inline const std::string* event_string(const nlohmann::json& payload, const char* key) {
  const auto found = payload.find(key);
  if (found == payload.end() || !found->is_string()) return nullptr;
  return &found->get_ref<const std::string&>();
}

}  // namespace kavelo::app
