#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/component_factory.hpp"
#include "quillmere/core/components/component_field_run.hpp"
#include "quillmere/core/ecs/world_context.hpp"

namespace quillmere::core {

// A ComponentFactory for one component type T, built from two functions of that type:
//
//   parse(json) -> T or a message      builds the value without touching the world
//   write(world, entity, T) -> json    the component's JSON, or none when it is not written for the entity
//
// and, for the types a board's snapshot holds many of, parse_text, the same value read from the text
// (create_from_text).
//
// create inserts the parsed value; a failed insertion is reported through insert_failure_message (by
// default the world error's text alone). replace parses first and only then takes the old component off and
// inserts the new one, so a JSON that cannot be built (a malformed local edit or another user's command)
// leaves the existing component exactly as it was. remove takes the component off and succeeds whether or
// not the entity had one. snapshot is serialize. A factory that also implements field_base and set_field
// takes received field writes on the typed value (begin_field_run).
template <Component T>
class TypedComponentFactory : public ComponentFactory {
 public:
  ComponentResult create(WorldContext& world, Entity entity, const nlohmann::json& component) const override {
    auto value = parse(component);
    if (!value) return std::unexpected(ComponentError::parse_error(std::move(value.error())));
    return insert(world, entity, std::move(*value));
  }

  ComponentResult remove(WorldContext& world, Entity entity) const override {
    (void)world.remove_component<T>(entity);
    return {};
  }

  ComponentResult replace(WorldContext& world, Entity entity, const nlohmann::json& component) const override {
    auto value = parse(component);
    if (!value) return std::unexpected(ComponentError::parse_error(std::move(value.error())));
    if (auto removed = remove(world, entity); !removed) return removed;
    return insert(world, entity, std::move(*value));
  }

  std::optional<nlohmann::json> serialize(const WorldContext& world, Entity entity) const override {
    const auto stored = world.get<T>(entity);
    if (!stored) return std::nullopt;
    return write(world, entity, *stored);
  }

  std::optional<nlohmann::json> snapshot(const WorldContext& world, Entity entity) const override {
    return serialize(world, entity);
  }

  void reserve_storage(WorldContext& world, std::size_t count) const override { world.reserve_components<T>(count); }

  std::optional<ComponentResult> create_from_text(WorldContext& world, Entity entity,
                                                  std::string_view component) const override {
    auto value = parse_text(component);
    if (!value) return std::nullopt;
    return insert(world, entity, std::move(*value));
  }

  ComponentTextResult write_text(const WorldContext& world, Entity entity, ComponentTextOut& out) const override {
    const auto stored = world.get<T>(entity);
    if (!stored) return ComponentTextResult::absent;
    return write_value_text(world, entity, *stored, out);
  }

  // Entity references are localised in the JSON, so a component that holds any takes its writes there.
  std::unique_ptr<ComponentFieldRun> begin_field_run(const WorldContext& world, Entity entity) const override {
    if (!entity_ref_fields().empty()) return nullptr;
    std::optional<T> base;
    {
      const auto stored = world.get<T>(entity);
      if (!stored) return nullptr;
      base = field_base(world, entity, *stored);
    }
    if (!base) return nullptr;
    return std::make_unique<FieldRun>(*this, std::move(*base));
  }

 protected:
  virtual std::expected<T, std::string> parse(const nlohmann::json& component) const = 0;
  virtual std::optional<nlohmann::json> write(const WorldContext& world, Entity entity, const T& value) const = 0;
  // The value `parse` builds from the tree of the component's text, read from the text itself; none leaves
  // the text to the tree (every text `parse` refuses among them). Default: none.
  virtual std::optional<T> parse_text(std::string_view component) const {
    (void)component;
    return std::nullopt;
  }
  // The text of `write`'s value, dumped; only a factory whose serialize is built on `write` may override it.
  virtual ComponentTextResult write_value_text(const WorldContext&, Entity, const T&, ComponentTextOut&) const {
    return ComponentTextResult::not_supported;
  }
  virtual std::string insert_failure_message(const WorldError& error) const { return to_string(error); }

  // For received field writes, both together or neither. field_base: the value that parse reads from the
  // JSON `write` gives for the stored value, or none when `write` gives none or the factory cannot tell.
  // set_field: `value` as parse would read that JSON with member `field` set to `member`; false when it
  // cannot tell. A factory whose replace does more than parse, remove and insert, or whose snapshot is
  // not its serialize, implements neither.
  virtual std::optional<T> field_base(const WorldContext&, Entity, const T&) const { return std::nullopt; }
  virtual bool set_field(T&, std::string_view, const nlohmann::json&) const { return false; }

 private:
  class FieldRun final : public ComponentFieldRun {
   public:
    FieldRun(const TypedComponentFactory& factory, T value) : factory_(factory), value_(std::move(value)) {}
    bool set_field(std::string_view field, const nlohmann::json& value) override {
      return factory_.set_field(value_, field, value);
    }
    void keep_first() override { first_ = value_; }
    ComponentResult replace(WorldContext& world, Entity entity, bool first) override {
      if (auto removed = factory_.remove(world, entity); !removed) return removed;
      return factory_.insert(world, entity, std::move(first ? *first_ : value_));
    }

   private:
    const TypedComponentFactory& factory_;
    T value_;
    std::optional<T> first_;
  };

  ComponentResult insert(WorldContext& world, Entity entity, T value) const {
    auto inserted = world.insert_component<T>(entity, std::move(value));
    if (!inserted) return std::unexpected(ComponentError::parse_error(insert_failure_message(inserted.error())));
    return {};
  }
};

}  // namespace quillmere::core
