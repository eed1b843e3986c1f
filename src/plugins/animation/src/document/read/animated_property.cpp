/*
 * Turns parsed nodes into animated properties and transforms. Two constant tables say which key
 * fills which member and through which reader; read_record walks them and stops at the first
 * fault. A transform's fields go through read_optional_animated_property, which lets null through
 * and otherwise uses the property table, whose "k" is copied as a JSON tree by json_from_node.
 */
#include "document/read/animated_property.hpp"

#include <utility>

#include "document/read/record_reader.hpp"

namespace quillmere::plugins::animation::lottie {

nlohmann::json json_from_node(const Node& node) {
  switch (node.kind) {
    case Node::Kind::Null:
      return nullptr;
    case Node::Kind::Boolean:
      return node.boolean;
    case Node::Kind::Integer:
      return node.integer;
    case Node::Kind::Unsigned:
      return node.unsigned_value;
    case Node::Kind::Float:
      return node.floating;
    case Node::Kind::String:
      return node.string;
    case Node::Kind::Array: {
      nlohmann::json array = nlohmann::json::array();
      // Filling the underlying vector directly allows the reserve, which nlohmann::json itself
      // does not offer.
      auto& items = array.get_ref<nlohmann::json::array_t&>();
      items.reserve(node.items.size());
      for (const Node& item : node.items) items.push_back(json_from_node(item));
      return array;
    }
    case Node::Kind::Object: {
      nlohmann::json object = nlohmann::json::object();
      auto& members = object.get_ref<nlohmann::json::object_t&>();
      // Assigning over an existing key is what makes the last of repeated keys win: {"k":1,"k":2}
      // becomes {"k":2}. A plain insert would keep the first.
      for (const Node::Member& member : node.members) members.insert_or_assign(member.key, json_from_node(member.value));
      return object;
    }
  }
  // Each case above returns, so only a kind without a case ends here, as JSON null.
  return nullptr;
}

LottieRead<std::optional<std::string>> read_optional_text(const Document& document, const Node& node) {
  return read_optional(document, node, read_text);
}

LottieRead<std::optional<std::int32_t>> read_optional_i32(const Document& document, const Node& node) {
  return read_optional(document, node, read_i32);
}

namespace {

// Never returns a fault, whatever the node's kind. A "k" written as null therefore satisfies the
// required field and is stored as JSON null; only a missing "k" is refused.
LottieRead<nlohmann::json> read_raw_value(const Document&, const Node& node) { return json_from_node(node); }

// The order is that of the array form. [0, 5] fails with length 2, because "x" and "ix" must be
// written even when empty: [0, 5, null, null]. The count must match the entries: a larger one
// still compiles, but leaves trailing entries whose reader is a null pointer.
constexpr RecordTable<AnimatedProperty, 4> animated_property_table{
    "AnimatedProperty",
    {{
        {"a", FieldPresence::Defaulted, store_field<&AnimatedProperty::a, read_i32>},
        {"k", FieldPresence::Required, store_field<&AnimatedProperty::k, read_raw_value>},
        {"x", FieldPresence::Optional, store_field<&AnimatedProperty::x, read_optional_text>},
        {"ix", FieldPresence::Optional, store_field<&AnimatedProperty::ix, read_optional_i32>},
    }}};

// With no required field, {} reads as a transform with seven empty members, while the array form
// needs all seven values, null for each one not given.
constexpr RecordTable<LottieTransform, 7> lottie_transform_table{
    "LottieTransform",
    {{
        {"a", FieldPresence::Optional, store_field<&LottieTransform::a, read_optional_animated_property>},
        {"p", FieldPresence::Optional, store_field<&LottieTransform::p, read_optional_animated_property>},
        {"s", FieldPresence::Optional, store_field<&LottieTransform::s, read_optional_animated_property>},
        {"r", FieldPresence::Optional, store_field<&LottieTransform::r, read_optional_animated_property>},
        {"o", FieldPresence::Optional, store_field<&LottieTransform::o, read_optional_animated_property>},
        {"sk", FieldPresence::Optional, store_field<&LottieTransform::sk, read_optional_animated_property>},
        {"sa", FieldPresence::Optional, store_field<&LottieTransform::sa, read_optional_animated_property>},
    }}};

}  // namespace

LottieRead<AnimatedProperty> animated_property_from_content(const Document& document, const Node& node) {
  return read_record(document, node, animated_property_table);
}

LottieRead<std::optional<AnimatedProperty>> read_optional_animated_property(const Document& document,
                                                                            const Node& node) {
  return read_optional(document, node, animated_property_from_content);
}

LottieRead<LottieTransform> read_lottie_transform(const Document& document, const Node& node) {
  return read_record(document, node, lottie_transform_table);
}

}  // namespace quillmere::plugins::animation::lottie
