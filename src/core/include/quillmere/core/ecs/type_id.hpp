#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <string_view>
#include <type_traits>

#include <fmt/format.h>

namespace quillmere::core {

// A type that names itself declares `static constexpr std::string_view type_path = "..."`, the path under
// which it appears in messages (for a component, e.g. "quillmere_core::components::transform::Transform").
template <typename T>
concept HasTypePath = requires {
  { T::type_path } -> std::convertible_to<std::string_view>;
};

namespace detail {

// The compiler's spelling of T, for types that declare no path of their own.
template <typename T>
constexpr std::string_view compiler_type_name() {
  constexpr std::string_view function = __PRETTY_FUNCTION__;
  constexpr std::string_view marker = "T = ";
  constexpr auto start = function.find(marker) + marker.size();
  constexpr auto end = function.find_first_of(";]", start);
  return function.substr(start, end - start);
}

// Hands out the dense ordinals of TypeId, process-wide and thread-safe.
std::uint32_t next_type_ordinal();

}  // namespace detail

// The path of T in messages: its declared `type_path`, else the compiler's name of the type.
template <typename T>
constexpr std::string_view type_path_of() {
  using Bare = std::remove_cvref_t<T>;
  if constexpr (HasTypePath<Bare>) {
    return Bare::type_path;
  } else {
    return detail::compiler_type_name<Bare>();
  }
}

// What a TypeId points at: one instance per type for the life of the process.
struct TypeInfo {
  std::string_view name;
  // Dense number (0, 1, 2, ...) in order of first use; lets the entity store index its storages by type
  // without hashing.
  std::uint32_t ordinal;
};

// The runtime identity of a type: one distinct value per type (cv and reference qualifiers ignored),
// compared by identity, never by name. Keys component storages, the change tracker's per-type sets and
// the resources.
class TypeId {
 public:
  template <typename T>
  static TypeId of() {
    return TypeId(&info_of<std::remove_cvref_t<T>>());
  }

  std::string_view name() const { return info_->name; }
  std::uint32_t ordinal() const { return info_->ordinal; }

  friend bool operator==(TypeId a, TypeId b) { return a.info_ == b.info_; }
  std::size_t hash() const { return std::hash<const TypeInfo*>{}(info_); }

 private:
  explicit TypeId(const TypeInfo* info) : info_(info) {}

  template <typename T>
  static const TypeInfo& info_of() {
    static const TypeInfo info{type_path_of<T>(), detail::next_type_ordinal()};
    return info;
  }

  const TypeInfo* info_;
};

}  // namespace quillmere::core

template <>
struct std::hash<quillmere::core::TypeId> {
  std::size_t operator()(quillmere::core::TypeId id) const noexcept { return id.hash(); }
};

template <>
struct fmt::formatter<quillmere::core::TypeId> : fmt::formatter<std::string_view> {
  template <typename Context>
  auto format(quillmere::core::TypeId id, Context& context) const {
    return fmt::formatter<std::string_view>::format(id.name(), context);
  }
};
