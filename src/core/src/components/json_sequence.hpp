#pragma once

#include <expected>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/json_decode.hpp"

// The list form shared by the record codecs (world commands, CRDT operations): a JSON array of records.
namespace quillmere::core::detail {

template <typename T, typename Encode>
nlohmann::json encode_json_sequence(std::span<const T> records, Encode encode) {
  nlohmann::json::array_t array;
  array.reserve(records.size());
  for (const auto& record : records) array.push_back(encode(record));
  return nlohmann::json(std::move(array));
}

// The same of records the encoder consumes: each is handed over as an rvalue, and the list is left empty.
template <typename T, typename Encode>
nlohmann::json encode_consumed_json_sequence(std::vector<T>&& records, Encode encode) {
  nlohmann::json::array_t array;
  array.reserve(records.size());
  for (T& record : records) array.push_back(encode(std::move(record)));
  records.clear();
  return nlohmann::json(std::move(array));
}

// Reads the records in order and stops at the first one that fails, handing its message on unchanged.
template <typename T, typename Decode>
std::expected<std::vector<T>, std::string> decode_json_sequence(nlohmann::json value, Decode decode) {
  if (!value.is_array()) return std::unexpected(json_decode::invalid_type(value, "a sequence"));
  auto& elements = value.get_ref<nlohmann::json::array_t&>();
  std::vector<T> records;
  records.reserve(elements.size());
  for (auto& element : elements) {
    auto record = decode(std::move(element));
    if (!record) return std::unexpected(std::move(record.error()));
    records.push_back(std::move(*record));
  }
  return records;
}

}  // namespace quillmere::core::detail
