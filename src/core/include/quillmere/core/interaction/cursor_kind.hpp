#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace quillmere::core {

// The mouse cursor the tools ask the application to show: one of twelve CSS cursors, or a custom one named
// by its own CSS text. A named cursor and a custom one are never equal, even when their CSS names match.
class CursorKind {
 public:
  // In this order; the numbers are the kinds' tags.
  enum class Named : std::uint8_t {
    Default = 0,
    Pointer,
    Crosshair,
    Move,
    Grab,
    Grabbing,
    EwResize,
    NsResize,
    NeswResize,
    NwseResize,
    Text,
    NotAllowed,
  };

  CursorKind() = default;
  CursorKind(Named named) : value_(named) {}  // NOLINT: a named kind converts implicitly

  static CursorKind custom(std::string css_name) { return CursorKind(Custom{std::move(css_name)}); }

  bool is_custom() const { return std::holds_alternative<Custom>(value_); }
  // The named kind, or none for a custom cursor.
  const Named* named() const { return std::get_if<Named>(&value_); }

  // "default", "pointer", ..., "not-allowed"; a custom cursor's own text.
  std::string_view css_name() const;

  friend bool operator==(const CursorKind&, const CursorKind&) = default;

 private:
  struct Custom {
    std::string name;
    friend bool operator==(const Custom&, const Custom&) = default;
  };
  explicit CursorKind(Custom custom) : value_(std::move(custom)) {}

  std::variant<Named, Custom> value_ = Named::Default;
};

// The CSS name of a named kind.
std::string_view css_name(CursorKind::Named named);

}  // namespace quillmere::core
