#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillmere/core/crdt/crdt_op.hpp"

// Turning component JSON into CRDT operations: the writes of one whole component and the difference
// between two sets of components of one entity. Nothing here touches the world.
namespace quillmere::core {

// The components of one entity by registry key.
using ComponentMap = std::map<std::string, nlohmann::json, std::less<>>;

// Called once for every stamp an operation list needs; each call gives a fresh stamp.
using StampSource = std::function<Stamp()>;

class ComponentRegistry;

// The registry keys whose components are always synchronised whole, as one SetOpaque: their content (rich
// text, geometry, strokes) is only meaningful as a unit. Each key's factory says so (synced_whole); every
// other component goes field by field. Built once the registry is complete; a few keys, kept sorted.
class WholeSyncedKeys {
 public:
  WholeSyncedKeys() = default;
  WholeSyncedKeys(std::initializer_list<std::string_view> keys);
  // The keys of the registry's factories that answer synced_whole.
  static WholeSyncedKeys of(const ComponentRegistry& registry);

  bool contains(std::string_view key) const;

 private:
  std::vector<std::string> keys_;
};

// Whether components of the key are synchronised whole.
bool is_opaque_component(const WholeSyncedKeys& whole, std::string_view key);

// The operations that write `component` on the entity, all with `stamp`: one SetOpaque when `opaque` or
// when the object holds only "type", otherwise one SetField per member other than "type", in key order.
// Empty when the JSON is not an object with a string "type".
std::vector<CrdtOp> component_to_crdt_ops(std::uint64_t entity, const nlohmann::json& component, bool opaque,
                                          Stamp stamp);

// The operations that turn `old_components` into `new_components`, the components in key order and each
// component's operations together. Added components share one stamp; every other operation takes its own.
std::vector<CrdtOp> diff_component_ops(std::uint64_t entity, const ComponentMap& old_components,
                                       const ComponentMap& new_components, const StampSource& next_stamp,
                                       const WholeSyncedKeys& whole);

// Moves every operation of `source`, in order, to the end of `target`.
void append_crdt_ops(std::vector<CrdtOp>& target, std::vector<CrdtOp>&& source);

// Equality of JSON values by kind: numbers compare only within their class (non-negative integer, negative
// integer, floating point), so 1 and 1.0 differ; objects compare member by member in key order.
bool json_value_eq(const nlohmann::json& left, const nlohmann::json& right);
// False when the left value is absent.
bool json_value_eq(const nlohmann::json* left, const nlohmann::json& right);
bool json_value_ne(const nlohmann::json& left, const nlohmann::json& right);

}  // namespace quillmere::core
