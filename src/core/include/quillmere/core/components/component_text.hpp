#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "quillmere/core/spatial/vec2.hpp"

namespace quillmere::core {

// Writes a component's JSON text straight into a string, character for character as the JSON serializer
// dumps the component's value (members in key order, numbers in their shortest form, strings escaped the
// same way), so that a factory that knows its own component can write it without building the JSON value.
class ComponentTextOut {
 public:
  explicit ComponentTextOut(std::string& out);
  ComponentTextOut(const ComponentTextOut&) = delete;
  ComponentTextOut& operator=(const ComponentTextOut&) = delete;
  ~ComponentTextOut();

  // Text that needs no escaping: punctuation and member names of plain ASCII letters.
  void raw(std::string_view text) { out_.append(text); }
  // `"name":`; the name needs no escaping.
  void key(std::string_view name);
  // A number as the serializer writes a double: shortest form, ".0" when integral, null when not finite.
  void number(double value);
  // A 32-bit float widened to a double, as the component codecs store it.
  void f32(float value) { number(static_cast<double>(value)); }
  // [x,y] of two such floats.
  void f32_pair(Vec2 pair);
  void number(std::uint64_t value);
  // A string escaped as the serializer escapes it (invalid UTF-8 replaced).
  void string(std::string_view value);

  std::string& text() { return out_; }

 private:
  struct Escaper;

  std::string& out_;
  std::unique_ptr<Escaper> escaper_;  // built on the first string that is not plain ASCII
};

// What a factory did with a request for its component's text.
enum class ComponentTextResult {
  written,        // the component's text was written
  absent,         // the entity has no such component, or it is not written for this entity; nothing written
  not_supported,  // the factory has no text form of its own; nothing written, serialize() gives the value
};

}  // namespace quillmere::core
