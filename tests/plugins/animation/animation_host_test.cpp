// Animation elements on a board engine built from the built-in plug-in list: loaded from a snapshot and
// saved back, copied and pasted at the pointer, and picked where their composition lies.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/animation_size_cache.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/gpu/null.hpp"
#include "quillmere/plugins/animation/animation_plugin.hpp"
#include "quillmere/plugins/animation/components.hpp"
#include "quillmere/plugins/builtin/builtin_plugins.hpp"
#include "quillmere/renderer/host/clipboard.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"
#include "render/animation_renderer.hpp"
#include "quillmere/scene/host_build.hpp"
#include "support/host_harness.hpp"
#include "support/snapshot_elements.hpp"

namespace quillmere::plugins::animation {
namespace {

using core::Entity;
using nlohmann::json;

// Elements as the codec writes them, so that a saved element compares equal to the loaded one.
json cat_element() {
  // Leaves out playing, looping and targetFps. The round-trip test compares the whole record, so a
  // key left out here must also be left out when the element is saved. The coordinates are halves
  // and quarters, which a float holds exactly, so no rounding can upset that comparison.
  return json{{"type", "animation"}, {"filePath", "lottie/cat.json"}, {"x", 120.5}, {"y", -40.25},
              {"size", 150.0},       {"speed", 1.5},                  {"zIndex", 2}};
}

// The counterpart of the cat: it carries the three keys the cat leaves out and leaves out speed,
// so between them the two records cover both the written and the omitted form of those fields.
json dog_element() {
  return json{{"type", "animation"}, {"filePath", "lottie/dog.json"}, {"x", -300.0},   {"y", 80.0},
              {"size", 200.0},       {"playing", false},              {"looping", false}, {"targetFps", 30.0},
              {"zIndex", 1}};
}

// Owns a complete host on a null GPU device with a 64 by 64 target. Tests put elements in through
// load(), let the host work through frame(), and look at the result through animations() and
// saved().
class AnimationBoard : public ::testing::Test {
 protected:
  // The device has to exist before the GPU state made from it, and the state is moved into the
  // host. The host's format is set to that of the target texture, so that what it renders fits the
  // view. The closing frame gives every test a host that has already updated once.
  AnimationBoard() {
    auto state = renderer::headless_gpu_state(device);
    state.config.format = gpu::TextureFormat::rgba8unorm;
    host = scene::build_host(builtin::builtin_plugin_constructors(), scene::HostBuildOptions{{}, &clock, std::move(state)});
    using namespace gpu;
    auto texture = device->create_texture({"animation_board_target", {64, 64, 1}, 1, 1, TextureDimension::d2,
                                           TextureFormat::rgba8unorm,
                                           TextureUsage::render_attachment | TextureUsage::copy_src});
    target = *(*texture)->create_view();
    host->set_id_ordinal(3);
    frame();
  }

  // Runs a frame after loading, so the systems have seen the elements before a test looks at them.
  // The tests rely on the entities coming back in the order of `elements`, as they compare the two
  // by index.
  std::vector<Entity> load(const std::vector<json>& elements) {
    auto loaded = kavelo::test::load_snapshot_elements(*host, elements);
    frame();
    return loaded;
  }

  // Time moves on before the update, so two frames in a row never see the same instant. The size
  // passed has to stay that of the texture behind `target`.
  void frame() {
    clock.advance(std::chrono::milliseconds(16));
    host->update(target, 64, 64);
  }

  // Collects in the order of the query, which need not be the load order. A test with several
  // elements therefore tells them apart by entity or by file path, not by position.
  std::vector<Entity> animations() const {
    std::vector<Entity> out;
    for (auto [entity, animation] : host->world.query<const Animation>()) {
      (void)animation;
      out.push_back(entity);
    }
    return out;
  }

  // An element without a saved record comes back as a JSON null, so callers work with plain JSON
  // and not with an optional.
  json saved(Entity entity) const {
    return host->component_registry->serialize_component(host->world, entity, "animation").value_or(nullptr);
  }

  // Declared before the host, which is given its address: members are destroyed in reverse order,
  // so the clock outlives the host.
  kavelo::test::ManualClock clock{1'700'000'000'000};
  std::shared_ptr<gpu::null::NullDevice> device = std::make_shared<gpu::null::NullDevice>();
  std::unique_ptr<renderer::Host> host;
  std::shared_ptr<gpu::TextureView> target;
};

TEST_F(AnimationBoard, TheBuiltInListBringsThePlugin) {
  // The cast yields null both when the name is unknown and when it belongs to another class, so
  // this one check covers both.
  EXPECT_NE(dynamic_cast<const AnimationPlugin*>(host->plugin_registry->plugins.get("animation")), nullptr);
  EXPECT_NE(host->component_registry->factory_for_name("animation"), nullptr);
}

TEST_F(AnimationBoard, TheRendererTakesTheVisibleElementsFiles) {
  auto* animations = dynamic_cast<AnimationElementRenderer*>(host->runtime.find_renderer("animation"));
  ASSERT_NE(animations, nullptr);
  load({cat_element()});
  // A second frame after the one inside load(). The count checked below still has to be one after
  // both of them.
  frame();
  // The file is asked for once; whether its load has failed yet (no asset base here) depends on the fetch.
  EXPECT_TRUE(animations->pending_loads().contains("lottie/cat.json") || animations->load_failed("lottie/cat.json"));
  EXPECT_EQ(animations->counters().second, 1u);
}

TEST_F(AnimationBoard, ElementsOfASnapshotLoadAndSaveBackEqual) {
  const std::vector<json> elements = {cat_element(), dog_element()};
  const auto loaded = load(elements);
  ASSERT_EQ(loaded.size(), 2u);
  for (std::size_t i = 0; i < loaded.size(); ++i) {
    SCOPED_TRACE(i);
    // Serializes the entity as a whole, not just its animation. Equality with a list of one record
    // also shows that nothing else is saved beside it.
    EXPECT_EQ(host->component_registry->serialize_entity(host->world, loaded[i]), std::vector<json>{elements[i]});
  }
}

TEST_F(AnimationBoard, APasteMovesEachElementByTheOffsetToThePointer) {
  const auto loaded = load({cat_element(), dog_element()});
  ASSERT_EQ(loaded.size(), 2u);
  const auto copied = renderer::copy_selection(host->world, *host->component_registry, host->plugin_registry->plugins,
                                               loaded);
  ASSERT_TRUE(copied);
  const json payload = json::parse(*copied);
  // The paste keeps the elements' arrangement and moves the payload's centre to the pointer, so
  // the expected offset is the pointer minus this centre. With a centre of (0.25, 0.5) the offset
  // would be (500, 300), and the cat would go from (120.5, -40.25) to (620.5, 259.75).
  const float centre_x = payload["center"][0].get<float>();
  const float centre_y = payload["center"][1].get<float>();
  // Has to be set before the paste, which is given no position and takes it from the input.
  host->input.world_position = {500.25f, 300.5f};
  ASSERT_TRUE(host->paste_clipboard_payload(*copied));
  frame();

  const auto all = animations();
  // Two loaded elements and two copies: the paste adds to the board and leaves the originals
  // there.
  ASSERT_EQ(all.size(), 4u);
  std::size_t pasted = 0;
  for (const Entity entity : all) {
    if (entity == loaded[0] || entity == loaded[1]) continue;
    ++pasted;
    const json copy = saved(entity);
    // The copies come in query order, so the file path decides which original a copy is held
    // against.
    const json original = copy["filePath"] == "lottie/cat.json" ? cat_element() : dog_element();
    SCOPED_TRACE(original["filePath"].get<std::string>());
    EXPECT_FLOAT_EQ(copy["x"].get<float>(), original["x"].get<float>() + (500.25f - centre_x));
    EXPECT_FLOAT_EQ(copy["y"].get<float>(), original["y"].get<float>() + (300.5f - centre_y));
    // The position has been checked above and the stacking value is left open, so these three keys
    // are taken out on both sides. Any other key that was added, lost or changed still makes the
    // records differ.
    json unmoved = copy;
    unmoved.erase("x");
    unmoved.erase("y");
    unmoved.erase("zIndex");
    json expected = original;
    expected.erase("x");
    expected.erase("y");
    expected.erase("zIndex");
    EXPECT_EQ(unmoved, expected) << "everything else is copied as it was";
  }
  EXPECT_EQ(pasted, 2u);
}

TEST_F(AnimationBoard, AnElementIsPickedOnlyWhereItsCompositionLies) {
  // The built-in plug-in reads the process-wide table; this path is the test's own.
  AnimationSizeCache::global().record("lottie/wide-picking.json", {200, 100});
  const auto loaded = load({json{{"type", "animation"}, {"filePath", "lottie/wide-picking.json"}}});
  ASSERT_EQ(loaded.size(), 1u);
  host->input.zoom = 1.0f;
  host->input.world_position = {0.0f, 40.0f};
  EXPECT_EQ(host->topmost_selectable_at(), loaded[0]);
  host->input.world_position = {0.0f, 80.0f};
  EXPECT_EQ(host->topmost_selectable_at(), std::nullopt) << "inside the box, above the composition";
}

// The flyout activates the tool with the document; a click on the canvas places it there as one step.
TEST_F(AnimationBoard, AClickCreatesOneSelectedElementInOneUndoStep) {
  host->activate_tool("animation", json{{"filePath", "Paper_plane.json"}});
  ASSERT_EQ(host->tools.active(), "animation");
  // Counted after the tool is activated, so that the difference at the end belongs to the click
  // alone.
  const std::size_t steps = host->history().undo_list().size();
  kavelo::test::InputDriver driver(*host);
  // Press and release share one point, which makes this a click and not a drag; hence the fixed
  // size of 200 below.
  driver.press(30.0f, 20.0f);
  driver.release(30.0f, 20.0f);
  frame();

  const auto placed = animations();
  ASSERT_EQ(placed.size(), 1u);
  const json record = saved(placed[0]);
  EXPECT_EQ(record["filePath"], "Paper_plane.json");
  EXPECT_EQ(record["size"], 200.0);
  // Compared with the host's own world position, so the test need not know how the driver's
  // coordinates map to the board.
  EXPECT_FLOAT_EQ(record["x"].get<float>(), host->input.world_position.x);
  EXPECT_FLOAT_EQ(record["y"].get<float>(), host->input.world_position.y);
  EXPECT_EQ(host->selected_entities(), placed);
  EXPECT_EQ(host->tools.active(), "select");
  // Edits still pending are committed before counting. Creating the element, selecting it and
  // going back to "select" must together add one step, not several.
  host->commit_pending_edits();
  EXPECT_EQ(host->history().undo_list().size(), steps + 1);

  ASSERT_TRUE(host->undo());
  frame();
  EXPECT_TRUE(animations().empty()) << "one undo takes the whole placement back";
}

// The demo board's animations are written as the codec saves them: loaded and saved back, they are unchanged.
TEST_F(AnimationBoard, TheDemoBoardsAnimationsAreAsTheCodecSavesThem) {
  // The path comes from the build. If the file cannot be opened, the parse throws and the test
  // fails there.
  std::ifstream seed_file(KAVELO_DEMO_SEED);
  const json seed = json::parse(seed_file);
  std::vector<json> seeded;
  for (const json& board : seed["boards"]) {
    // Takes the animation records of this one board, in file order, which the checks by index
    // below depend on.
    if (board["id"] != "demo-welcome") continue;
    for (const json& entity : board["snapshot"]["state"]["entities"]) {
      for (const json& component : entity["components"]) {
        if (component["type"] == "animation") seeded.push_back(component);
      }
    }
  }
  ASSERT_EQ(seeded.size(), 2u);
  EXPECT_EQ(seeded[0]["filePath"], "Paper_plane.json");
  EXPECT_EQ(seeded[1]["filePath"], "laughing cat.json");
  const auto loaded = load(seeded);
  ASSERT_EQ(loaded.size(), 2u);
  for (std::size_t i = 0; i < loaded.size(); ++i) {
    EXPECT_EQ(host->component_registry->serialize_entity(host->world, loaded[i]), std::vector<json>{seeded[i]});
  }
}

}  // namespace
}  // namespace quillmere::plugins::animation
