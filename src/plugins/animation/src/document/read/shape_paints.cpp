// The paints (stroke, gradient fill and stroke) with their dash and colour records, and the modifiers
// (transform, trim, repeater, merge, round corners).
#include "document/read/shape_record_reader.hpp"

namespace quillmere::plugins::animation::lottie {
namespace {

using enum FieldPresence;

// Both rows are Required, and n goes through read_text, so a null or a number there is an invalid
// type and does not turn into empty text.
constexpr RecordTable<DashItem, 2> dash_item_table{
    "DashItem",
    {{
        {"n", Required, store_field<&DashItem::n, read_text>},
        {"v", Required, store_field<&DashItem::v, animated_property_from_content>},
    }}};

// Has the (document, node) shape that read_list expects of its element reader, so the dash list
// below can pass it by name.
LottieRead<DashItem> read_dash_item(const Document& document, const Node& node) {
  return read_record(document, node, dash_item_table);
}

// Null gives an empty optional, while an empty array gives an optional that holds an empty vector;
// callers can tell the two apart. A value that is neither null nor an array is an invalid type.
// The first item that fails ends the read with its own error: with a bad second item out of three,
// the first is dropped and the third is not looked at.
LottieRead<std::optional<std::vector<DashItem>>> read_optional_dash_list(const Document& document, const Node& node) {
  // read_optional calls its reader with the document and node alone, so the lambda supplies the
  // element type and element reader that read_list needs as well.
  return read_optional(document, node, [](const Document& in, const Node& list) {
    return read_list<DashItem>(in, list, read_dash_item);
  });
}

// p is a plain integer and k is animated. read_i32 takes only the integer kinds, so p written as 3
// is read, but 3.0 is an invalid type.
constexpr RecordTable<GradientColors, 2> gradient_colors_table{
    "GradientColors",
    {{
        {"p", Required, store_field<&GradientColors::p, read_i32>},
        {"k", Required, store_field<&GradientColors::k, animated_property_from_content>},
    }}};

// Gives the nested record the signature of a field reader, so both gradient tables can use it for
// their g row just as they use read_i32 or read_text.
LottieRead<GradientColors> read_gradient_colors(const Document& document, const Node& node) {
  return read_record(document, node, gradient_colors_table);
}

// The count in the type has to change together with the rows. lc and lj accept integers only,
// whereas ml accepts a number of any kind. The d row is Optional, and its reader also turns an
// explicit null into an empty optional.
constexpr RecordTable<ShapeStroke, 8> shape_stroke_table{
    "ShapeStroke",
    {{
        {"nm", Defaulted, store_field<&ShapeStroke::nm, read_text>},
        {"c", Required, store_field<&ShapeStroke::c, animated_property_from_content>},
        {"o", Required, store_field<&ShapeStroke::o, animated_property_from_content>},
        {"w", Required, store_field<&ShapeStroke::w, animated_property_from_content>},
        {"lc", Defaulted, store_field<&ShapeStroke::lc, read_i32>},
        {"lj", Defaulted, store_field<&ShapeStroke::lj, read_i32>},
        {"ml", Defaulted, store_field<&ShapeStroke::ml, read_f32>},
        {"d", Optional, store_field<&ShapeStroke::d, read_optional_dash_list>},
    }}};

// g is a record inside this one, read by read_gradient_colors with a table of its own. r is a
// plain integer here, unlike the animated r of ShapeTransform and ShapeRoundCorners, so the
// readers can't be swapped on the strength of the key.
constexpr RecordTable<ShapeGradientFill, 7> shape_gradient_fill_table{
    "ShapeGradientFill",
    {{
        {"nm", Defaulted, store_field<&ShapeGradientFill::nm, read_text>},
        {"t", Defaulted, store_field<&ShapeGradientFill::t, read_i32>},
        {"s", Required, store_field<&ShapeGradientFill::s, animated_property_from_content>},
        {"e", Required, store_field<&ShapeGradientFill::e, animated_property_from_content>},
        {"g", Required, store_field<&ShapeGradientFill::g, read_gradient_colors>},
        {"o", Required, store_field<&ShapeGradientFill::o, animated_property_from_content>},
        {"r", Defaulted, store_field<&ShapeGradientFill::r, read_i32>},
    }}};

// The first six rows match ShapeGradientFill, and w, lc, lj and ml match ShapeStroke, in presence
// and reader alike. Nothing ties the tables together, so a change meant for a shared key must be
// made in each of them.
constexpr RecordTable<ShapeGradientStroke, 10> shape_gradient_stroke_table{
    "ShapeGradientStroke",
    {{
        {"nm", Defaulted, store_field<&ShapeGradientStroke::nm, read_text>},
        {"t", Defaulted, store_field<&ShapeGradientStroke::t, read_i32>},
        {"s", Required, store_field<&ShapeGradientStroke::s, animated_property_from_content>},
        {"e", Required, store_field<&ShapeGradientStroke::e, animated_property_from_content>},
        {"g", Required, store_field<&ShapeGradientStroke::g, read_gradient_colors>},
        {"o", Required, store_field<&ShapeGradientStroke::o, animated_property_from_content>},
        {"w", Required, store_field<&ShapeGradientStroke::w, animated_property_from_content>},
        {"lc", Defaulted, store_field<&ShapeGradientStroke::lc, read_i32>},
        {"lj", Defaulted, store_field<&ShapeGradientStroke::lj, read_i32>},
        {"ml", Defaulted, store_field<&ShapeGradientStroke::ml, read_f32>},
    }}};

// No row is Required, in contrast to the animated fields of the other tables here. Two readers use
// this table, one for a transform that is an item and one for a repeater's tr, so an edit affects
// both.
constexpr RecordTable<ShapeTransform, 8> shape_transform_table{
    "ShapeTransform",
    {{
        {"nm", Defaulted, store_field<&ShapeTransform::nm, read_text>},
        {"a", Optional, store_field<&ShapeTransform::a, read_optional_animated_property>},
        {"p", Optional, store_field<&ShapeTransform::p, read_optional_animated_property>},
        {"s", Optional, store_field<&ShapeTransform::s, read_optional_animated_property>},
        {"r", Optional, store_field<&ShapeTransform::r, read_optional_animated_property>},
        {"o", Optional, store_field<&ShapeTransform::o, read_optional_animated_property>},
        {"sk", Optional, store_field<&ShapeTransform::sk, read_optional_animated_property>},
        {"sa", Optional, store_field<&ShapeTransform::sa, read_optional_animated_property>},
    }}};

// A repeater's "tr" is a whole record of its own, not an item: a "ty" in it is just a key it does not list.
LottieRead<ShapeTransform> read_nested_shape_transform(const Document& document, const Node& node) {
  // Calls read_record on the node directly, because there is no ShapeItemBody here to say which
  // form the record was written in.
  return read_record(document, node, shape_transform_table);
}

// s, e and o are each Required and may be animated; m is a plain integer, fixed for the whole
// animation.
constexpr RecordTable<ShapeTrim, 5> shape_trim_table{
    "ShapeTrim",
    {{
        {"nm", Defaulted, store_field<&ShapeTrim::nm, read_text>},
        {"s", Required, store_field<&ShapeTrim::s, animated_property_from_content>},
        {"e", Required, store_field<&ShapeTrim::e, animated_property_from_content>},
        {"o", Required, store_field<&ShapeTrim::o, animated_property_from_content>},
        {"m", Defaulted, store_field<&ShapeTrim::m, read_i32>},
    }}};

// tr is itself Required, although no row of the transform's table is.
constexpr RecordTable<ShapeRepeater, 4> shape_repeater_table{
    "ShapeRepeater",
    {{
        {"nm", Defaulted, store_field<&ShapeRepeater::nm, read_text>},
        {"c", Required, store_field<&ShapeRepeater::c, animated_property_from_content>},
        {"o", Required, store_field<&ShapeRepeater::o, animated_property_from_content>},
        {"tr", Required, store_field<&ShapeRepeater::tr, read_nested_shape_transform>},
    }}};

// With both rows Defaulted, this table has no Required key. A null mm is still an invalid type,
// since read_i32 does not accept null.
constexpr RecordTable<ShapeMerge, 2> shape_merge_table{
    "ShapeMerge",
    {{
        {"nm", Defaulted, store_field<&ShapeMerge::nm, read_text>},
        {"mm", Defaulted, store_field<&ShapeMerge::mm, read_i32>},
    }}};

constexpr RecordTable<ShapeRoundCorners, 2> shape_round_corners_table{
    "ShapeRoundCorners",
    {{
        {"nm", Defaulted, store_field<&ShapeRoundCorners::nm, read_text>},
        {"r", Required, store_field<&ShapeRoundCorners::r, animated_property_from_content>},
    }}};

}  // namespace

// This and the readers below differ only in the table they bind. read_shape_record looks at
// body.by_key to choose between the item's members and body.values, so one table serves both
// forms.
LottieRead<ShapeStroke> read_shape_stroke(const Document& document, const ShapeItemBody& body) {
  return read_shape_record(document, body, shape_stroke_table);
}

LottieRead<ShapeGradientFill> read_shape_gradient_fill(const Document& document, const ShapeItemBody& body) {
  return read_shape_record(document, body, shape_gradient_fill_table);
}

LottieRead<ShapeGradientStroke> read_shape_gradient_stroke(const Document& document, const ShapeItemBody& body) {
  return read_shape_record(document, body, shape_gradient_stroke_table);
}

// For a transform that is an item of its own; the one inside a repeater goes through
// read_nested_shape_transform.
LottieRead<ShapeTransform> read_shape_transform(const Document& document, const ShapeItemBody& body) {
  return read_shape_record(document, body, shape_transform_table);
}

LottieRead<ShapeTrim> read_shape_trim(const Document& document, const ShapeItemBody& body) {
  return read_shape_record(document, body, shape_trim_table);
}

// body.by_key decides only how the repeater's own fields are found; its tr is handed to
// read_record in either case.
LottieRead<ShapeRepeater> read_shape_repeater(const Document& document, const ShapeItemBody& body) {
  return read_shape_record(document, body, shape_repeater_table);
}

LottieRead<ShapeMerge> read_shape_merge(const Document& document, const ShapeItemBody& body) {
  return read_shape_record(document, body, shape_merge_table);
}

LottieRead<ShapeRoundCorners> read_shape_round_corners(const Document& document, const ShapeItemBody& body) {
  return read_shape_record(document, body, shape_round_corners_table);
}

}  // namespace quillmere::plugins::animation::lottie
