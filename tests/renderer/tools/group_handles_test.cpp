// The handles of a selected group's members, for a kind whose members all offer their group's handles (a
// table's cells offer its borders): the select tool asks one member of that kind, and every member of
// other kinds as before.

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "quillmere/renderer/tools/element_handles.hpp"
#include "renderer/tools/tool_fixture.hpp"

namespace quillmere::renderer {
namespace {

using core::Entity;
using core::Vec2;

// Logs every entity it is asked for and finds nothing.
class AskedLog final : public core::ElementBehavior {
 public:
  AskedLog(bool for_group, std::shared_ptr<std::vector<Entity>> asked) : for_group_(for_group), asked_(std::move(asked)) {}
  bool handles_belong_to_group() const override { return for_group_; }
  std::optional<core::ElementHandle> handle_at_point(Vec2, const core::Transform&, const core::BoundingBox&,
                                                     const core::WorldContext&, Entity entity, float) const override {
    asked_->push_back(entity);
    return std::nullopt;
  }

 private:
  bool for_group_;
  std::shared_ptr<std::vector<Entity>> asked_;
};

TEST(GroupHandles, OneMemberStandsForAKindWhoseHandlesBelongToTheGroup) {
  test::ToolFixture f;
  auto asked = std::make_shared<std::vector<Entity>>();
  f.behaviors.push_front([](const core::WorldContext& w, Entity e) { return test::has_type(w, e, "cell"); },
                         std::make_shared<AskedLog>(true, asked));
  f.behaviors.push_front([](const core::WorldContext& w, Entity e) { return test::has_type(w, e, "note"); },
                         std::make_shared<AskedLog>(false, asked));
  const Entity unbounded = f.world.spawn();
  (void)f.world.insert_component(unbounded, core::EntityType{"cell"});
  (void)f.world.insert_component(unbounded, core::Transform{});
  const Entity first = f.typed_box("cell", 0, 0, 10, 10);
  const Entity second = f.typed_box("cell", 10, 0, 10, 10);
  const Entity note = f.typed_box("note", 20, 0, 10, 10);
  const Entity note_too = f.typed_box("note", 30, 0, 10, 10);
  const Entity group = f.group_of({unbounded, first, second, note, note_too});
  f.interaction.selection = {group};

  auto context = f.context();
  EXPECT_FALSE(find_handle_at(context, {5, 5}));
  // The member without bounds is passed over before its kind is asked; the notes answer each for itself.
  const std::vector<Entity> lone_search(asked->begin(), asked->begin() + 3);
  EXPECT_EQ(lone_search, (std::vector<Entity>{first, note, note_too}));
  EXPECT_EQ(std::count(asked->begin(), asked->end(), second), 0);
}

}  // namespace
}  // namespace quillmere::renderer
