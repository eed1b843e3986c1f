/*
 * Translates between the names of shape kinds and Geometry's kind numbers, and looks up a default
 * size by kind number. Reading is many to one: several spellings lead to the same number, and
 * writing gives back a single one, so "callout" is read as speech_bubble and written as
 * "speechBubble". The lookups read constant tables only and can be called in any order.
 */
#include "model/shape_kinds.hpp"

#include <array>

#include "quillmere/core/components/shape_geometry.hpp"

namespace quillmere::plugins::shape {

namespace {

using core::Geometry;

struct KindName {
  std::string_view name;
  std::uint32_t kind;
};

// The order of entries doesn't matter, since each carries its kind number. The spelling in
// written_names has to appear here too, or a name that was written could not be read back.
constexpr std::array kind_names{
    KindName{"circle", Geometry::circle},
    KindName{"rect", Geometry::rect},
    KindName{"roundedRect", Geometry::rounded_rect},
    KindName{"rounded_rect", Geometry::rounded_rect},
    KindName{"ellipse", Geometry::ellipse},
    KindName{"document", Geometry::document},
    KindName{"triangle", Geometry::triangle},
    KindName{"diamond", Geometry::diamond},
    KindName{"rhombus", Geometry::diamond},
    KindName{"pentagon", Geometry::pentagon},
    KindName{"hexagon", Geometry::hexagon},
    KindName{"star", Geometry::star},
    KindName{"octagon", Geometry::octagon},
    KindName{"arrowRight", Geometry::arrow_right},
    KindName{"arrow_right", Geometry::arrow_right},
    KindName{"arrow-right", Geometry::arrow_right},
    KindName{"arrowLeft", Geometry::arrow_left},
    KindName{"arrow_left", Geometry::arrow_left},
    KindName{"arrow-left", Geometry::arrow_left},
    KindName{"arrowBoth", Geometry::arrow_both},
    KindName{"arrow_both", Geometry::arrow_both},
    KindName{"arrow-both", Geometry::arrow_both},
    KindName{"doubleArrow", Geometry::arrow_both},
    KindName{"double-arrow", Geometry::arrow_both},
    KindName{"speechBubble", Geometry::speech_bubble},
    KindName{"speech_bubble", Geometry::speech_bubble},
    KindName{"speech-bubble", Geometry::speech_bubble},
    KindName{"callout", Geometry::speech_bubble},
    KindName{"cloud", Geometry::cloud},
    KindName{"db", Geometry::db},
    KindName{"database", Geometry::db},
    KindName{"cross", Geometry::cross},
    KindName{"plus", Geometry::cross},
};

// By kind number.
constexpr std::array<std::string_view, Geometry::kind_count> written_names{
    "circle",   "rect",   "roundedRect", "ellipse",    "document", "triangle",     "diamond", "pentagon", "hexagon",
    "star",     "octagon", "arrowRight", "arrowLeft", "arrowBoth", "speechBubble", "cloud",   "db",       "cross"};

// Indexed by kind number, so the rows must keep the same order as written_names. The length is
// fixed by kind_count: a row too many fails to compile, but a missing one at the end compiles and
// yields a size of 0 by 0 from the member defaults.
constexpr std::array<ShapeKindDefaults, Geometry::kind_count> defaults{{
    {50, 0},    // circle: radius
    {100, 100}, // rect
    {100, 100}, // roundedRect
    {50, 30},   // ellipse: rx, ry
    {80, 100},  // document
    {100, 100}, // triangle
    {100, 100}, // diamond
    {100, 100}, // pentagon
    {100, 100}, // hexagon
    {100, 100}, // star
    {100, 100}, // octagon
    {140, 80},  // arrowRight
    {140, 80},  // arrowLeft
    {160, 80},  // arrowBoth
    {160, 120}, // speechBubble
    {120, 80},  // cloud
    {120, 80},  // db
    {100, 100}, // cross
}};

}  // namespace

// Scans the list from the front and compares case-sensitively, so "Circle" finds nothing and the
// caller has to choose what to do with an empty result.
std::optional<std::uint32_t> shape_kind_from_name(std::string_view name) {
  for (const KindName& entry : kind_names) {
    if (entry.name == name) return entry.kind;
  }
  return std::nullopt;
}

std::string_view shape_kind_name(std::uint32_t kind) {
  // The bound check keeps an unknown number from reading past the table. The returned view points
  // at a string literal, so it stays valid for the whole run.
  return kind < written_names.size() ? written_names[kind] : written_names[Geometry::rect];
}

ShapeKindDefaults shape_kind_defaults(std::uint32_t kind) {
  // Falls back to the same kind as shape_kind_name, so an unknown number gets a name and a size
  // that agree: "rect" and 100 by 100.
  return kind < defaults.size() ? defaults[kind] : defaults[Geometry::rect];
}

}  // namespace quillmere::plugins::shape
