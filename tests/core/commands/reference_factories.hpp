/*
 * Builds a component registry with extra types that serve to name the paths where their JSON holds
 * entity references. A `ReferenceFieldsFactory` carries a type name and its list of paths; the
 * registry takes ownership of it, and code that rewrites references can ask it for the paths.
 * `wire` makes the ids that tests put at those paths.
 */
#pragma once

#include <memory>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/ecs/world_context.hpp"

// Factories that only declare entity-reference paths, standing for the element plug-ins whose components
// name other elements (connector labels and bindings, auto-layout items, mind-map nodes). They accept any
// JSON and store nothing.
namespace apply_test {

class ReferenceFieldsFactory final : public quillmere::core::ComponentFactory {
 public:
  // The text behind the key and the paths is not copied, so the views must point at strings that
  // outlive the factory. The literals passed below do.
  ReferenceFieldsFactory(std::string_view key, std::vector<std::string_view> fields)
      : key_(key), fields_(std::move(fields)) {}

  std::string_view name() const override { return key_; }
  quillmere::core::ComponentResult create(quillmere::core::WorldContext&, quillmere::core::Entity,
                                          const nlohmann::json&) const override {
    return {};
  }
  quillmere::core::ComponentResult remove(quillmere::core::WorldContext&, quillmere::core::Entity) const override {
    return {};
  }
  quillmere::core::ComponentResult replace(quillmere::core::WorldContext&, quillmere::core::Entity,
                                           const nlohmann::json&) const override {
    return {};
  }
  // The span points into `fields_`, so it is valid just as long as the factory lives.
  std::span<const std::string_view> entity_ref_fields() const override { return fields_; }

 private:
  std::string_view key_;
  std::vector<std::string_view> fields_;
};

// The core factories and the four plug-in declarations.
inline quillmere::core::ComponentRegistry registry_with_reference_factories() {
  auto registry = quillmere::core::ComponentRegistry::with_core_factories();
  registry.register_factory(std::make_unique<ReferenceFieldsFactory>("line.label", std::vector<std::string_view>{"textEntity"}));
  registry.register_factory(
      std::make_unique<ReferenceFieldsFactory>("line.binding", std::vector<std::string_view>{"start.target", "end.target"}));
  registry.register_factory(std::make_unique<ReferenceFieldsFactory>("layout-item", std::vector<std::string_view>{"container"}));
  // The order matters: a test expects the placeholder for `root` to be spawned before the one for
  // `parent`.
  registry.register_factory(std::make_unique<ReferenceFieldsFactory>("mindmap.node", std::vector<std::string_view>{"root", "parent"}));
  return registry;
}

constexpr std::uint64_t wire(std::uint32_t index, std::uint32_t generation = 1) {
  // Widened to 64 bits before the shift, because shifting a 32-bit value by 32 is undefined.
  // wire(5) gives 2^32 + 5 = 4294967301.
  return (std::uint64_t{generation} << 32) | index;
}

}  // namespace apply_test
