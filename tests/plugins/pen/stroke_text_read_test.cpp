// A pen stroke read straight from its text gives the stroke, box, placement and stacking value its tree
// gives, and a text the direct reading does not take is left to the tree with the world untouched.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/plugins/pen/model/stroke_factory.hpp"

namespace quillmere::plugins::pen {
namespace {

// What is compared between the two ways of opening. The optional members keep a missing component
// apart from one that holds default values.
struct Opened {
  std::string written;
  std::vector<std::string> types;
  std::optional<core::ZIndex> z_index;
  std::optional<core::Transform> placement;
};

// Opens the text in a world of its own, through the direct reading or through the parsed tree. The
// checks inside are EXPECT because ASSERT needs a function that returns void.
Opened open_with(bool from_text, const std::string& text) {
  core::WorldContext world;
  const PenElementFactory factory;
  const core::Entity entity = world.spawn();
  if (from_text) {
    // The answer has two layers: no value means that the text was not taken, while a value holds
    // the success or the error of a text that was.
    const auto created = factory.create_from_text(world, entity, text);
    EXPECT_TRUE(created.has_value()) << "left to the tree: " << text;
    if (created) {
      EXPECT_TRUE(*created) << created->error().text;
    }
  } else {
    const auto created = factory.create(world, entity, nlohmann::json::parse(text));
    EXPECT_TRUE(created) << created.error().text;
  }
  world.world.flush();
  Opened opened;
  const auto record = factory.serialize(world, entity);
  // A dumped record is JSON, which is never the bare word none, so a missing record cannot compare
  // equal to one that exists.
  opened.written = record ? record->dump() : "none";
  for (const core::TypeId type : world.world.component_types(entity)) opened.types.emplace_back(type.name());
  if (const auto z_index = world.get<core::ZIndex>(entity)) opened.z_index = *z_index;
  if (const auto placement = world.get<core::Transform>(entity)) opened.placement = *placement;
  return opened;
}

// The tree is the reference and no expected strokes are written out, so a change to the rules has
// to be made in both readings. Both must also succeed on every text here, the empty object and the
// malformed members included: a bad member is no reason to refuse the stroke.
TEST(StrokeFromText, GivesTheStrokeOfTheTree) {
  const char* const texts[] = {
      R"({"type": "pen.element.geometry", "color": [0.125, 0.25, 0.75, 1.0], "handles": null,
          "points": [[10.5, 20.25], [11, 22], [13.75, -4]], "position": [0, 0], "rotation": 0, "scale": [1, 1],
          "thickness": 3.0})",
      // Points that are no points are skipped; a short colour keeps the defaults of what it lacks.
      R"({"points": [[1, 2, 3], [4], "x", [5, 1e300], [6, 7]], "color": [1], "thickness": "thick", "zIndex": 12.7,
          "z": 3, "position": [5, "y"], "scale": 2, "rotation": 1e40})",
      R"({"points": [[0, 0], [10, 10]], "handles": [{"in": [1, 1], "out": [-1, 2]}, 5, {"in": "x"}, {}],
          "z": -1e12, "color": {"r": 0.5}})",
      R"({"points": {}, "handles": {}, "zIndex": "top", "extra": [[1, 2]]})",
      R"({})",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    const Opened from_tree = open_with(false, text);
    const Opened from_text = open_with(true, text);
    // The serialized text covers the stroke itself. The list of types after it catches a component
    // that one way adds and the other does not, even where serializing would not show it.
    EXPECT_EQ(from_text.written, from_tree.written);
    EXPECT_EQ(from_text.types, from_tree.types);
    EXPECT_EQ(from_text.z_index, from_tree.z_index);
    EXPECT_EQ(from_text.placement, from_tree.placement);
  }
}

TEST(StrokeFromText, LeavesToTheTreeWhatItDoesNotTake) {
  // The last row matters because nlohmann::json turns an integer too large for 64 bits into a
  // double, a conversion the direct reading leaves to it.
  const char* const texts[] = {
      R"({"points": [[0, 0]], "points": [[1, 1]]})",  // a member written twice
      R"({"handles": [{"in": [0, 0], "in": [1, 1]}]})",
      R"([[0, 0]])",
      R"({"points": [[0, 123456789012345678901234567890]]})",  // an integer past 64 bits
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    core::WorldContext world;
    const PenElementFactory factory;
    const core::Entity entity = world.spawn();
    // Only the outer layer is checked: the text has to come back as not taken, not as taken and
    // failed, since that is what sends it to the tree.
    EXPECT_FALSE(factory.create_from_text(world, entity, text).has_value());
    world.world.flush();
    // The entity must still be bare, so that the tree can afterwards build the stroke on the same
    // entity without leftovers.
    EXPECT_TRUE(world.world.component_types(entity).empty());
  }
}

}  // namespace
}  // namespace quillmere::plugins::pen
