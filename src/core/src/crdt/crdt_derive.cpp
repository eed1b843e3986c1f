/*
 * Turns the difference between two states of an entity's components into CRDT operations, each
 * carrying a stamp. diff_component_ops walks the old and new maps side by side and hands each key
 * to append_component_diff, which picks a removal, a write of the whole value or writes of single
 * fields. Keys listed in WholeSyncedKeys take the whole-value path, so a change to one of their
 * fields sends the entire component. What counts as a change is decided by json_value_eq. Stamps
 * are drawn from the caller's StampSource in the order the operations are appended.
 */
#include "quillmere/core/crdt/crdt_derive.hpp"

#include <algorithm>
#include <array>

#include "quillmere/core/components/component_registry.hpp"

namespace quillmere::core {

namespace {

using nlohmann::json;

enum class NumberClass { non_negative, negative, floating };

// Sorts by value rather than storage: a signed 5 and an unsigned 5 are both non_negative and can
// match, while 5 and 5.0 fall into different classes and never do. The value must be a number.
NumberClass number_class(const json& value) {
  if (value.is_number_float()) return NumberClass::floating;
  if (value.is_number_unsigned()) return NumberClass::non_negative;
  return value.get<std::int64_t>() < 0 ? NumberClass::negative : NumberClass::non_negative;
}

bool numbers_eq(const json& left, const json& right) {
  const NumberClass cls = number_class(left);
  if (cls != number_class(right)) return false;
  switch (cls) {
    case NumberClass::floating: return left.get<double>() == right.get<double>();
    case NumberClass::negative: return left.get<std::int64_t>() == right.get<std::int64_t>();
    case NumberClass::non_negative: return left.get<std::uint64_t>() == right.get<std::uint64_t>();
  }
  return false;
}

const std::string* type_name(const json& component) {
  if (!component.is_object()) return nullptr;
  const auto found = component.find("type");
  if (found == component.end() || !found->is_string()) return nullptr;
  return &found->get_ref<const std::string&>();
}

// Needs new_component to be an object. From {a:1, b:2} to {a:1, c:3} it writes c=3 first, then
// b=null, each with a stamp of its own. If the old value is no object, every field except "type"
// is written.
void append_changed_fields(std::vector<CrdtOp>& out, std::uint64_t entity, const std::string& key,
                           const json& old_component, const json& new_component, const StampSource& next_stamp) {
  const bool old_is_object = old_component.is_object();
  for (const auto& [field, value] : new_component.items()) {
    if (field == "type") continue;
    const json* old_value = nullptr;
    if (old_is_object) {
      const auto found = old_component.find(field);
      if (found != old_component.end()) old_value = &*found;
    }
    if (json_value_eq(old_value, value)) continue;
    out.push_back(CrdtOp::SetField{entity, key, field, value, next_stamp()});
  }
  if (!old_is_object) return;
  for (const auto& [field, value] : old_component.items()) {
    if (field == "type" || new_component.contains(field)) continue;
    // A field that disappeared is written as null, since the component itself stays and there is
    // no operation here for dropping one field.
    out.push_back(CrdtOp::SetField{entity, key, field, json(nullptr), next_stamp()});
  }
}

// A null pointer means the component is absent on that side; at most one of the two may be null,
// as the new one is dereferenced when the old one is missing.
void append_component_diff(std::vector<CrdtOp>& out, std::uint64_t entity, const std::string& key,
                           const json* old_component, const json* new_component, const StampSource& next_stamp,
                           const WholeSyncedKeys& whole) {
  if (old_component == nullptr) {
    // One stamp is drawn for the whole new component and shared by all its operations. It is drawn
    // even when the component has no string "type" and so yields none.
    append_crdt_ops(out, component_to_crdt_ops(entity, *new_component, is_opaque_component(whole, key), next_stamp()));
    return;
  }
  if (new_component == nullptr) {
    out.push_back(CrdtOp::RemoveComponent{entity, key, next_stamp()});
    return;
  }
  if (json_value_eq(*old_component, *new_component)) return;
  if (is_opaque_component(whole, key) || !new_component->is_object()) {
    out.push_back(CrdtOp::SetOpaque{entity, key, *new_component, next_stamp()});
    return;
  }
  append_changed_fields(out, entity, key, *old_component, *new_component, next_stamp);
}

}  // namespace

WholeSyncedKeys::WholeSyncedKeys(std::initializer_list<std::string_view> keys) {
  for (const std::string_view key : keys) keys_.emplace_back(key);
  // Sorting must come before unique, which only drops neighbouring duplicates, and contains relies
  // on the order for its binary search.
  std::sort(keys_.begin(), keys_.end());
  keys_.erase(std::unique(keys_.begin(), keys_.end()), keys_.end());
}

WholeSyncedKeys WholeSyncedKeys::of(const ComponentRegistry& registry) {
  WholeSyncedKeys whole;
  for (const auto& factory : registry.factories()) {
    // A key registered twice answers through the factory the registry uses for it.
    const ComponentFactory* owner = registry.factory_for_name(factory->name());
    if (owner != nullptr && owner->synced_whole()) whole.keys_.emplace_back(factory->name());
  }
  std::sort(whole.keys_.begin(), whole.keys_.end());
  whole.keys_.erase(std::unique(whole.keys_.begin(), whole.keys_.end()), whole.keys_.end());
  return whole;
}

bool WholeSyncedKeys::contains(std::string_view key) const {
  const auto found = std::lower_bound(keys_.begin(), keys_.end(), key, std::less<>{});
  return found != keys_.end() && *found == key;
}

bool is_opaque_component(const WholeSyncedKeys& whole, std::string_view key) { return whole.contains(key); }

std::vector<CrdtOp> component_to_crdt_ops(std::uint64_t entity, const json& component, bool opaque, Stamp stamp) {
  std::vector<CrdtOp> ops;
  const std::string* type = type_name(component);
  if (type == nullptr) return ops;
  if (!opaque) {
    // type_name found a "type" member, so size() is at least 1 and the subtraction cannot wrap.
    ops.reserve(component.size() - 1);
    for (const auto& [field, value] : component.items()) {
      if (field == "type") continue;
      ops.push_back(CrdtOp::SetField{entity, *type, field, value, stamp});
    }
  }
  // Reached by opaque components and by those holding nothing but "type": without this write,
  // {"type": "x"} would produce no operation and its creation would be lost.
  if (ops.empty()) ops.push_back(CrdtOp::SetOpaque{entity, *type, component, stamp});
  return ops;
}

std::vector<CrdtOp> diff_component_ops(std::uint64_t entity, const ComponentMap& old_components,
                                       const ComponentMap& new_components, const StampSource& next_stamp,
                                       const WholeSyncedKeys& whole) {
  std::vector<CrdtOp> ops;
  // Both maps are sorted by key: walk them together so every key of the union is visited once, in order.
  auto old_it = old_components.begin();
  auto new_it = new_components.begin();
  while (old_it != old_components.end() || new_it != new_components.end()) {
    // The end checks come first so that neither iterator is dereferenced past its map. With old
    // keys a, b and new keys b, c, the walk removes a, compares b and adds c.
    if (new_it == new_components.end() || (old_it != old_components.end() && old_it->first < new_it->first)) {
      append_component_diff(ops, entity, old_it->first, &old_it->second, nullptr, next_stamp, whole);
      ++old_it;
    } else if (old_it == old_components.end() || new_it->first < old_it->first) {
      append_component_diff(ops, entity, new_it->first, nullptr, &new_it->second, next_stamp, whole);
      ++new_it;
    } else {
      append_component_diff(ops, entity, new_it->first, &old_it->second, &new_it->second, next_stamp, whole);
      ++old_it;
      ++new_it;
    }
  }
  return ops;
}

void append_crdt_ops(std::vector<CrdtOp>& target, std::vector<CrdtOp>&& source) {
  if (target.empty()) {
    target = std::move(source);
  } else {
    target.insert(target.end(), std::make_move_iterator(source.begin()), std::make_move_iterator(source.end()));
  }
  // Leaves the source empty on both paths, instead of holding moved-from operations after the
  // insert.
  source.clear();
}

bool json_value_eq(const json& left, const json& right) {
  // Numbers are compared before the type check because signed and unsigned integers have different
  // JSON types, which would make equal values look changed.
  if (left.is_number() && right.is_number()) return numbers_eq(left, right);
  if (left.type() != right.type()) return false;
  switch (left.type()) {
    case json::value_t::null: return true;
    case json::value_t::boolean: return left.get<bool>() == right.get<bool>();
    case json::value_t::string: return left.get_ref<const std::string&>() == right.get_ref<const std::string&>();
    case json::value_t::array: {
      const auto& a = left.get_ref<const json::array_t&>();
      const auto& b = right.get_ref<const json::array_t&>();
      // The four-iterator form also returns false when the lengths differ.
      return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                        [](const json& x, const json& y) { return json_value_eq(x, y); });
    }
    case json::value_t::object: {
      const auto& a = left.get_ref<const json::object_t&>();
      const auto& b = right.get_ref<const json::object_t&>();
      // Pairwise comparison works because json keeps object members sorted by key, so the order in
      // which fields were inserted does not matter.
      return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
        return x.first == y.first && json_value_eq(x.second, y.second);
      });
    }
    case json::value_t::binary: return left == right;
    default: return false;
  }
}

// A null pointer stands for a missing value and equals nothing, not even JSON null, so a field
// newly added with the value null still counts as a change.
bool json_value_eq(const json* left, const json& right) { return left != nullptr && json_value_eq(*left, right); }

bool json_value_ne(const json& left, const json& right) { return !json_value_eq(left, right); }

}  // namespace quillmere::core
