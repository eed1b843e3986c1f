#include "quillmere/core/json/text_members.hpp"

#include <cstring>
#include <memory>
#include <vector>

#include <simdjson.h>

namespace quillmere::core::json_text {
namespace {

namespace ondemand = simdjson::ondemand;

// A component is a few hundred bytes: each text read is copied into one padded buffer per depth of
// reading (a member's nested text is read while its holder's reading goes on), which spares the caller the
// parser's padding rule.
struct TextReading {
  std::vector<char> buffer;
  ondemand::parser parser;
};

TextReading& reading_at(std::size_t depth) {
  thread_local std::vector<std::unique_ptr<TextReading>> readings;
  while (readings.size() <= depth) readings.push_back(std::make_unique<TextReading>());
  return *readings[depth];
}

thread_local std::size_t reading_depth = 0;

struct ReadingDepthGuard {
  ReadingDepthGuard() { ++reading_depth; }
  ~ReadingDepthGuard() { --reading_depth; }
};

bool iterate_padded(std::string_view text, ondemand::document& document) {
  TextReading& reading = reading_at(reading_depth);
  reading.buffer.resize(text.size() + simdjson::SIMDJSON_PADDING);
  std::memcpy(reading.buffer.data(), text.data(), text.size());
  std::memset(reading.buffer.data() + text.size(), 0, simdjson::SIMDJSON_PADDING);
  const simdjson::padded_string_view padded(reading.buffer.data(), text.size(), reading.buffer.size());
  return !reading.parser.iterate(padded).get(document);
}

// Every nested value is read whole (its text taken), so the parser checks all of it.
bool read_text_value(ondemand::value value, TextValue& out) {
  ondemand::json_type type;
  if (value.type().get(type)) return false;
  switch (type) {
    case ondemand::json_type::array: {
      ondemand::array array;
      if (value.get_array().get(array) || array.raw_json().get(out.text)) return false;
      out.kind = ValueKind::array;
      return true;
    }
    case ondemand::json_type::object: {
      ondemand::object object;
      if (value.get_object().get(object) || object.raw_json().get(out.text)) return false;
      out.kind = ValueKind::object;
      return true;
    }
    case ondemand::json_type::number: {
      // An integer is converted as the tree's get<double> converts it (so "-0" is 0, not -0.0).
      ondemand::number number;
      if (value.get_number().get(number)) return false;
      out.kind = ValueKind::number;
      switch (number.get_number_type()) {
        case ondemand::number_type::signed_integer: out.number = static_cast<double>(number.get_int64()); break;
        case ondemand::number_type::unsigned_integer: out.number = static_cast<double>(number.get_uint64()); break;
        default: out.number = number.get_double(); break;
      }
      return true;
    }
    case ondemand::json_type::string:
      out.kind = ValueKind::string;
      return !value.get_string().get(out.text);
    case ondemand::json_type::boolean:
      out.kind = ValueKind::boolean;
      return !value.get_bool().get(out.flag);
    case ondemand::json_type::null: {
      bool null = false;
      out.kind = ValueKind::null;
      return !value.is_null().get(null) && null;
    }
  }
  return false;
}

// Nothing may follow the container: past its end the parser has no location to give.
bool document_ended(ondemand::document& document) {
  const char* after = nullptr;
  return document.current_location().get(after) != simdjson::SUCCESS;
}

}  // namespace

bool for_each_member(std::string_view object_text, const std::function<bool(const TextMember&)>& visit) {
  ondemand::document document;
  if (!iterate_padded(object_text, document)) return false;
  const ReadingDepthGuard guard;
  ondemand::object object;
  if (document.get_object().get(object)) return false;
  for (auto field : object) {
    ondemand::field member;
    TextMember read;
    if (std::move(field).get(member) || member.unescaped_key().get(read.key)) return false;
    if (!read_text_value(member.value(), read.value) || !visit(read)) return false;
  }
  return document_ended(document);
}

bool for_each_element(std::string_view array_text, const std::function<bool(const TextValue&)>& visit) {
  ondemand::document document;
  if (!iterate_padded(array_text, document)) return false;
  const ReadingDepthGuard guard;
  ondemand::array array;
  if (document.get_array().get(array)) return false;
  for (auto element : array) {
    ondemand::value value;
    TextValue read;
    if (element.get(value) || !read_text_value(value, read) || !visit(read)) return false;
  }
  return document_ended(document);
}

}  // namespace quillmere::core::json_text
