#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/shape_factory.hpp"
#include "quillmere/core/components/disable_shape_text.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/plugins/shape/system/db_top_rings.hpp"

namespace quillmere::plugins::shape::testing {

// A world and the "shape" factory, with helpers to create a shape from a record and read it back.
class ShapeWorld : public ::testing::Test {
 protected:
  // A new entity carrying the record; `plain` gives it DisableShapeText first, so it gets no label.
  core::Entity create(const nlohmann::json& record, bool plain = false) {
    const core::Entity entity = world.spawn();
    if (plain) {
      EXPECT_TRUE(world.insert_component(entity, core::DisableShapeText{}));
    }
    const auto created = factory.create(world, entity, record);
    EXPECT_TRUE(created) << (created ? "" : created.error().text);
    return entity;
  }

  std::string written(core::Entity entity) const {
    const auto record = factory.serialize(world, entity);
    return record ? record->dump() : "none";
  }

  nlohmann::json written_json(core::Entity entity) const {
    const auto record = factory.serialize(world, entity);
    return record ? *record : nlohmann::json();
  }

  std::size_t ring_count(core::Entity shape) const {
    std::size_t count = 0;
    for (auto [entity, ring, parent] : world.query<const DbTopRing, const core::Parent>()) {
      (void)entity, (void)ring;
      if (parent.entity == shape) ++count;
    }
    return count;
  }

  core::WorldContext world;
  ShapeFactory factory;
};

}  // namespace quillmere::plugins::shape::testing
