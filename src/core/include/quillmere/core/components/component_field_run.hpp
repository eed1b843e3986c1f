#pragma once

#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/components/component_factory.hpp"

namespace quillmere::core {

// A run of received field writes on one component of one entity, held as the typed value instead of the
// component's JSON (ComponentFactory::begin_field_run). It starts as the value that the factory's replace
// would read from the component's snapshot and follows each write as that reader would read the snapshot
// with the written members: applying the run's value is then the same as replacing the component with that
// JSON, without building, parsing and dropping the JSON for every commit of a live edit.
class ComponentFieldRun {
 public:
  virtual ~ComponentFieldRun() = default;

  // Member `field` becomes `value`. False when only the component's JSON reader can tell what the member
  // does to the value (the caller then goes through the JSON); the value is then left unspecified.
  virtual bool set_field(std::string_view field, const nlohmann::json& value) = 0;

  // Keeps the value as it is now: the run's first command carries the value of its moment.
  virtual void keep_first() = 0;

  // The entity's component becomes the value (the kept one when `first`), as the factory's replace makes
  // it. Each of the two values is handed over once.
  virtual ComponentResult replace(WorldContext& world, Entity entity, bool first) = 0;
};

}  // namespace quillmere::core
