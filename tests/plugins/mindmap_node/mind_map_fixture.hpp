#pragma once

#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/plugins/mindmap_node/model/mind_map_node_factory.hpp"

namespace quillmere::plugins::mindmap_node::testing {

// A world and the "mindmap.node" factory, with helpers to make nodes from their JSON and read them back.
class MindMapWorld : public ::testing::Test {
 protected:
  core::Entity create(const nlohmann::json& record) {
    const core::Entity entity = world.spawn();
    const auto created = factory.create(world, entity, record);
    EXPECT_TRUE(created) << (created ? "" : created.error().text);
    return entity;
  }

  // A node of the map rooted at `root` (itself a root when `root` is none), its keys merged over the link.
  core::Entity node(std::optional<core::Entity> root, std::optional<core::Entity> parent, nlohmann::json keys = {}) {
    nlohmann::json record = {{"type", "mindmap.node"}};
    if (root) record["root"] = root->to_bits();
    if (parent) record["parent"] = parent->to_bits();
    if (keys.is_object()) record.update(keys);
    return create(record);
  }

  std::string written(core::Entity entity) const {
    const auto record = factory.serialize(world, entity);
    return record ? record->dump() : "none";
  }

  core::Vec2 position(core::Entity entity) const {
    const auto transform = world.get<core::Transform>(entity);
    return transform ? transform->position : core::Vec2{-99999.0f, -99999.0f};
  }

  // The node's position within a thousandth of (x, y); `what` names the case in the failure.
  void expect_at(core::Entity entity, float x, float y, const std::string& what = "") const {
    const core::Vec2 at = position(entity);
    EXPECT_NEAR(at.x, x, 1e-3) << what;
    EXPECT_NEAR(at.y, y, 1e-3) << what;
  }

  void place(core::Entity entity, core::Vec2 at) {
    world.get_mut<core::Transform>(entity)->position = at;
  }

  core::WorldContext world;
  MindMapNodeFactory factory;
};

}  // namespace quillmere::plugins::mindmap_node::testing
