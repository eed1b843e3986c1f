#pragma once

#include <memory>
#include <utility>

#include "quillmere/core/ecs/type_id.hpp"

namespace quillmere::core {

// One owned value of any type that remembers its type, so it can be read back only as what it is.
class TypedValue {
 public:
  TypedValue() = default;

  template <typename T>
  static TypedValue of(T value) {
    TypedValue boxed;
    boxed.holder_ = std::make_unique<Holder<T>>(std::move(value));
    return boxed;
  }

  bool has_value() const { return holder_ != nullptr; }

  // The value when it has type T, else null.
  template <typename T>
  T* get() {
    if (!holder_ || holder_->type() != TypeId::of<T>()) return nullptr;
    return &static_cast<Holder<T>&>(*holder_).value;
  }
  template <typename T>
  const T* get() const {
    return const_cast<TypedValue*>(this)->get<T>();
  }

 private:
  struct ErasedHolder {
    virtual ~ErasedHolder() = default;
    virtual TypeId type() const = 0;
  };
  template <typename T>
  struct Holder final : ErasedHolder {
    explicit Holder(T&& v) : value(std::move(v)) {}
    TypeId type() const override { return TypeId::of<T>(); }
    T value;
  };
  std::unique_ptr<ErasedHolder> holder_;
};

}  // namespace quillmere::core
