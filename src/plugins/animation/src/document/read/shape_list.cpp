/*
 * Reads a list of shape items, choosing the record for each by its tag. An item's tag is turned
 * into a kind number, the rest of the item is wrapped in a ShapeItemBody, and read_shape_body
 * passes that to the reader of the kind, whose record becomes one alternative of LottieShape.
 * Objects and arrays differ only in where the tag is found and how the body is described. The two
 * public readers share this path and differ only in the tag forms they accept, which are handed
 * down to read_shape_tag.
 */
#include "document/read/shape_items.hpp"

#include <array>
#include <cstddef>
#include <string_view>
#include <utility>

#include "quillmere/core/components/json_decode.hpp"

namespace quillmere::plugins::animation::lottie {
namespace {

// The index of a tag is its kind number and must agree with the cases in read_shape_body and with
// the order of LottieShapeVariant: "rc" is 2, and case 2 reads a rectangle. A tag added without a
// case would be read as an unknown shape.
constexpr std::array<std::string_view, 14> shape_tags = {"gr", "sh", "rc", "el", "sr", "fl", "st",
                                                          "gf", "gs", "tr", "tm", "rp", "mm", "rd"};
// One past the last index, 14, which has no case in read_shape_body and so reaches its default
// branch.
constexpr std::size_t unknown_shape = shape_tags.size();

// Where a list comes from decides which tags it accepts.
enum class TagForms {
  TextOnly,          // a layer's "shapes"
  TextOrPosition,    // a group's "it"
};

LottieRead<std::size_t> read_shape_tag(const Document& document, const Node& tag, TagForms forms) {
  if (tag.kind == Node::Kind::String) {
    for (std::size_t kind = 0; kind < shape_tags.size(); ++kind) {
      if (shape_tags[kind] == tag.string) return kind;
    }
    // Unmatched text is not a fault. The match is exact, and digits in quotes are no position:
    // "GR" and "2" both give the unknown kind.
    return unknown_shape;
  }
  if (forms == TagForms::TextOrPosition && tag.kind == Node::Kind::Unsigned) {
    // The range is checked before the cast, so a huge number cannot be narrowed into a known kind.
    // 2 gives a rectangle; 14 and 900 give the unknown kind.
    return tag.unsigned_value < unknown_shape ? static_cast<std::size_t>(tag.unsigned_value) : unknown_shape;
  }
  return std::unexpected(invalid_type_error(document, tag, "variant identifier"));
}

// The record type that `read` returns selects the variant alternative, which works because no two
// alternatives share a type.
template <typename Read>
LottieRead<LottieShape> shape_of(const Document& document, const ShapeItemBody& body, Read read) {
  auto record = read(document, body);
  if (!record) return std::unexpected(std::move(record.error()));
  return LottieShape{std::move(*record)};
}

LottieRead<LottieShape> read_shape_body(const Document& document, std::size_t kind, const ShapeItemBody& body) {
  switch (kind) {
    case 0: return shape_of(document, body, read_shape_group);
    case 1: return shape_of(document, body, read_shape_path);
    case 2: return shape_of(document, body, read_shape_rect);
    case 3: return shape_of(document, body, read_shape_ellipse);
    case 4: return shape_of(document, body, read_shape_polystar);
    case 5: return shape_of(document, body, read_shape_fill);
    case 6: return shape_of(document, body, read_shape_stroke);
    case 7: return shape_of(document, body, read_shape_gradient_fill);
    case 8: return shape_of(document, body, read_shape_gradient_stroke);
    case 9: return shape_of(document, body, read_shape_transform);
    case 10: return shape_of(document, body, read_shape_trim);
    case 11: return shape_of(document, body, read_shape_repeater);
    case 12: return shape_of(document, body, read_shape_merge);
    case 13: return shape_of(document, body, read_shape_round_corners);
    default: break;
  }
  // An unknown kind ignores whatever members it has, but takes no value after its tag.
  if (!body.by_key && !body.values.empty()) {
    // The length counts the values after the tag: ["zz", 1, 2] fails with length 2, while ["zz"]
    // alone is an unknown shape.
    return std::unexpected(invalid_length_error(document, body.item, body.values.size(),
                                                core::json_decode::elements_in_sequence(0)));
  }
  return LottieShape{ShapeUnknown{}};
}

// The tag may stand anywhere among an object's members, so it is found before the record is read; it is
// read where it stands, so a malformed tag is the fault even when a member before it is malformed too.
LottieRead<LottieShape> read_shape_object(const Document& document, const Node& item, TagForms forms) {
  std::optional<std::size_t> kind;
  for (const Node::Member& member : item.members) {
    if (member.key != "ty") continue;
    // The search goes on after the first tag so that a second is caught here, even an equal one. A
    // record's reader would not notice it, since keys it does not list may repeat.
    if (kind) return std::unexpected(duplicate_field_error(document, member));
    auto tag = read_shape_tag(document, member.value, forms);
    if (!tag) return std::unexpected(std::move(tag.error()));
    kind = *tag;
  }
  if (!kind) return std::unexpected(missing_field_error(document, item, "ty"));
  return read_shape_body(document, *kind, ShapeItemBody{item, true, {}});
}

LottieRead<LottieShape> read_shape_array(const Document& document, const Node& item, TagForms forms) {
  // Must come before front(), which is undefined on an empty vector. An empty array counts as an
  // item without its tag.
  if (item.items.empty()) return std::unexpected(missing_field_error(document, item, "ty"));
  auto tag = read_shape_tag(document, item.items.front(), forms);
  if (!tag) return std::unexpected(std::move(tag.error()));
  // The tag is cut off, so the record's first field is at position 0 of the values. The span only
  // borrows from the item, which must outlive the body.
  return read_shape_body(document, *tag, ShapeItemBody{item, false, std::span<const Node>(item.items).subspan(1)});
}

LottieRead<LottieShape> read_shape_item(const Document& document, const Node& item, TagForms forms) {
  if (item.kind == Node::Kind::Object) return read_shape_object(document, item, forms);
  if (item.kind == Node::Kind::Array) return read_shape_array(document, item, forms);
  // A null entry ends here too: it is a fault, not an empty item.
  return std::unexpected(invalid_type_error(document, item, "internally tagged enum LottieShape"));
}

LottieRead<std::vector<LottieShape>> read_shape_list(const Document& document, const Node& node, TagForms forms) {
  // read_list passes only a document and a node, so the lambda carries the accepted tag forms to
  // each item.
  return read_list<LottieShape>(document, node, [forms](const Document& in, const Node& item) {
    return read_shape_item(in, item, forms);
  });
}

}  // namespace

// A numeric tag is a type fault here: an item tagged 2 is refused in a layer's list but is a
// rectangle in a group's.
LottieRead<std::vector<LottieShape>> read_shape_list_from_text(const Document& document, const Node& node) {
  return read_shape_list(document, node, TagForms::TextOnly);
}

LottieRead<std::vector<LottieShape>> read_shape_list_from_value(const Document& document, const Node& node) {
  return read_shape_list(document, node, TagForms::TextOrPosition);
}

}  // namespace quillmere::plugins::animation::lottie
