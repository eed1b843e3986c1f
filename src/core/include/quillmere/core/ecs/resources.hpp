#pragma once

#include <memory>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "quillmere/core/ecs/type_id.hpp"
#include "quillmere/core/ecs/typed_value.hpp"

namespace quillmere::core {

// Typed values shared by plug-ins, world systems and the engine host: at most one per type, keyed by the
// type's identity, owned here until a value of the same type replaces it or the store is dropped.
class Resources {
 public:
  // Stores the value as the resource of T; a previous value of T is released before this returns.
  template <typename T>
  void insert(T value) {
    using Bare = std::remove_cvref_t<T>;
    auto boxed = TypedValue::of<Bare>(std::move(value));
    auto& slot = values_[TypeId::of<Bare>()];
    slot = std::move(boxed);  // the old value, if any, is destroyed here
  }

  // The resource of T, or null.
  template <typename T>
  const T* get() const {
    return const_cast<Resources*>(this)->get_mut<T>();
  }
  template <typename T>
  T* get_mut() {
    const auto found = values_.find(TypeId::of<T>());
    if (found == values_.end()) return nullptr;
    return found->second.template get<T>();
  }

  template <typename T>
  bool contains() const {
    return values_.contains(TypeId::of<T>());
  }
  bool contains(TypeId type) const { return values_.contains(type); }
  std::size_t size() const { return values_.size(); }

 private:
  std::unordered_map<TypeId, TypedValue> values_;
};

}  // namespace quillmere::core
