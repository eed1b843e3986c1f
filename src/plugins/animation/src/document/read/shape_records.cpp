// The geometry items (group, path, rectangle, ellipse, polystar) and the fill.
#include "document/read/shape_record_reader.hpp"

namespace quillmere::plugins::animation::lottie {
namespace {

using enum FieldPresence;

// The group's children come from the shape list reader under it, so this row leads from one item
// to a whole list of further items. it is Defaulted, not Required, as are the other two rows.
constexpr RecordTable<ShapeGroup, 3> shape_group_table{
    "ShapeGroup",
    {{
        {"nm", Defaulted, store_field<&ShapeGroup::nm, read_text>},
        {"it", Defaulted, store_field<&ShapeGroup::it, read_shape_list_from_value>},
        {"bm", Defaulted, store_field<&ShapeGroup::bm, read_i32>},
    }}};

// ks carries the animated outline and is the only Required row. d is a plain integer here, while
// the same key in ShapeStroke holds a list of dashes; a key has meaning only within its own table.
constexpr RecordTable<ShapePath, 3> shape_path_table{
    "ShapePath",
    {{
        {"nm", Defaulted, store_field<&ShapePath::nm, read_text>},
        {"ks", Required, store_field<&ShapePath::ks, animated_property_from_content>},
        {"d", Defaulted, store_field<&ShapePath::d, read_i32>},
    }}};

// p and s must be present, but r is Optional and has a reader that yields an optional, so the
// member can record that no value was given.
constexpr RecordTable<ShapeRect, 4> shape_rect_table{
    "ShapeRect",
    {{
        {"nm", Defaulted, store_field<&ShapeRect::nm, read_text>},
        {"p", Required, store_field<&ShapeRect::p, animated_property_from_content>},
        {"s", Required, store_field<&ShapeRect::s, animated_property_from_content>},
        {"r", Optional, store_field<&ShapeRect::r, read_optional_animated_property>},
    }}};

// Same presence and readers for p and s as in ShapeRect, without the r row.
constexpr RecordTable<ShapeEllipse, 3> shape_ellipse_table{
    "ShapeEllipse",
    {{
        {"nm", Defaulted, store_field<&ShapeEllipse::nm, read_text>},
        {"p", Required, store_field<&ShapeEllipse::p, animated_property_from_content>},
        {"s", Required, store_field<&ShapeEllipse::s, animated_property_from_content>},
    }}};

// The key "or" is stored in or_ because `or` is a reserved alternative token for || in C++ and
// can't name a member; the key string must stay without the underscore. p, pt and or are Required,
// while os, ir, is and r are Optional, so code using the record has to cope with those four being
// absent.
constexpr RecordTable<ShapePolystar, 9> shape_polystar_table{
    "ShapePolystar",
    {{
        {"nm", Defaulted, store_field<&ShapePolystar::nm, read_text>},
        {"sy", Defaulted, store_field<&ShapePolystar::sy, read_i32>},
        {"p", Required, store_field<&ShapePolystar::p, animated_property_from_content>},
        {"pt", Required, store_field<&ShapePolystar::pt, animated_property_from_content>},
        {"or", Required, store_field<&ShapePolystar::or_, animated_property_from_content>},
        {"os", Optional, store_field<&ShapePolystar::os, read_optional_animated_property>},
        {"ir", Optional, store_field<&ShapePolystar::ir, read_optional_animated_property>},
        {"is", Optional, store_field<&ShapePolystar::is, read_optional_animated_property>},
        {"r", Optional, store_field<&ShapePolystar::r, read_optional_animated_property>},
    }}};

// c and o are Required and animated, as in ShapeStroke, but r is a plain integer read by read_i32,
// so a fraction or an animated object there is an invalid type.
constexpr RecordTable<ShapeFill, 4> shape_fill_table{
    "ShapeFill",
    {{
        {"nm", Defaulted, store_field<&ShapeFill::nm, read_text>},
        {"c", Required, store_field<&ShapeFill::c, animated_property_from_content>},
        {"o", Required, store_field<&ShapeFill::o, animated_property_from_content>},
        {"r", Defaulted, store_field<&ShapeFill::r, read_i32>},
    }}};

}  // namespace

// The six readers from here on leave the choice between keyed members and body.values to
// read_shape_record; a new field therefore needs a row in the table above and no change here.
LottieRead<ShapeGroup> read_shape_group(const Document& document, const ShapeItemBody& body) {
  return read_shape_record(document, body, shape_group_table);
}

LottieRead<ShapePath> read_shape_path(const Document& document, const ShapeItemBody& body) {
  return read_shape_record(document, body, shape_path_table);
}

LottieRead<ShapeRect> read_shape_rect(const Document& document, const ShapeItemBody& body) {
  return read_shape_record(document, body, shape_rect_table);
}

LottieRead<ShapeEllipse> read_shape_ellipse(const Document& document, const ShapeItemBody& body) {
  return read_shape_record(document, body, shape_ellipse_table);
}

// The four Optional rows of the polystar table are handled by the table too, so no check by star
// kind takes place at this point.
LottieRead<ShapePolystar> read_shape_polystar(const Document& document, const ShapeItemBody& body) {
  return read_shape_record(document, body, shape_polystar_table);
}

LottieRead<ShapeFill> read_shape_fill(const Document& document, const ShapeItemBody& body) {
  return read_shape_record(document, body, shape_fill_table);
}

}  // namespace quillmere::plugins::animation::lottie
