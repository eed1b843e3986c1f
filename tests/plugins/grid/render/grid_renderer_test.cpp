/*
 * Checks the grid's renderer and component factory on the CPU side, with a null device that
 * records calls and buffer writes in place of drawing. Settings go in through configure, init
 * creates the buffers and pipeline, prepare turns marked entities into draw items and uploads what
 * changed, and draw records one triangle if there are items. Prepare yields nothing until init has
 * run. Since the device's log keeps growing, tests clear it after the setup steps whose writes
 * they don't want to count.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "model/grid_factory.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/gpu/null.hpp"
#include "quillmere/plugins/grid/components.hpp"
#include "quillmere/plugins/grid/render/grid_renderer.hpp"

namespace quillmere::plugins::grid {
namespace {

using nlohmann::json;

// ---- configuration ----

struct ConfigureCase {
  // Becomes the suffix of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* name;
  const char* settings;
  GridType expected_type;
  std::array<float, 4> expected_color;
};

constexpr auto grey = GridRenderer::default_background;

class GridConfigure : public ::testing::TestWithParam<ConfigureCase> {};

// Each case starts from dots on opaque red, so "unchanged" is told apart from the defaults.
TEST_P(GridConfigure, ReadsTypeAndColour) {
  const auto& c = GetParam();
  GridRenderer renderer;
  renderer.configure(json{{"gridType", "dots"}, {"backgroundColor", "#ff0000"}});
  // Applied on top of the first call, so a key that is missing or unusable must leave dots or red
  // standing.
  renderer.configure(json::parse(c.settings));
  EXPECT_EQ(renderer.grid_type(), c.expected_type);
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(renderer.background_color()[i], c.expected_color[i]) << i;
}

// The colour that #ff0000 gives, expected wherever a case does not change the background.
constexpr std::array<float, 4> red = {1, 0, 0, 1};

// A text that names no type selects lines, while a value that is no text keeps the current type:
// "Dots" gives lines, but 2 and null leave dots. A colour that can't be read is kept out
// altogether. In #0000ff80 the last pair is alpha: 0x80 is 128, so 128 / 255, about 0.502.
INSTANTIATE_TEST_SUITE_P(
    Settings, GridConfigure,
    ::testing::Values(ConfigureCase{"none", R"({"gridType": "none"})", GridType::none, red},
                      ConfigureCase{"lines", R"({"gridType": "lines"})", GridType::lines, red},
                      ConfigureCase{"empty_text_is_lines", R"({"gridType": ""})", GridType::lines, red},
                      ConfigureCase{"case_matters", R"({"gridType": "Dots"})", GridType::lines, red},
                      ConfigureCase{"number_keeps_type", R"({"gridType": 2})", GridType::dots, red},
                      ConfigureCase{"null_keeps_type", R"({"gridType": null})", GridType::dots, red},
                      ConfigureCase{"absent_keeps_both", R"({})", GridType::dots, red},
                      ConfigureCase{"colour_text", R"({"backgroundColor": "#0000ff80"})", GridType::dots,
                                    {0, 0, 1, 128.0f / 255.0f}},
                      ConfigureCase{"invalid_colour_kept", R"({"backgroundColor": "not a colour"})", GridType::dots,
                                    red},
                      ConfigureCase{"null_colour_kept", R"({"backgroundColor": null})", GridType::dots, red},
                      ConfigureCase{"not_an_object", R"("dots")", GridType::dots, red}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GridRendererDefaults, LinesOnLightGrey) {
  GridRenderer renderer;
  EXPECT_EQ(renderer.grid_type(), GridType::lines);
  // 245 / 255, the light grey as a fraction.
  EXPECT_FLOAT_EQ(renderer.background_color()[0], 0.9607843f);
  EXPECT_EQ(renderer.background_color()[3], 1.0f);
  EXPECT_FALSE(renderer.initialised());
}

// ---- factory ----

bool grid_marked(const core::WorldContext& world, core::Entity entity) {
  // Asks the change record, not the entity, so it can still answer after the marker has been
  // removed.
  return world.changes.changed_entities_of<Grid>().contains(entity);
}

TEST(GridFactory, CreateMarksAndNeverWrites) {
  core::WorldContext world;
  const auto entity = world.spawn();
  GridFactory factory;
  EXPECT_EQ(factory.name(), "grid");
  // The extra key must neither fail the creation nor be kept anywhere: the marker carries no data
  // to write back.
  ASSERT_TRUE(factory.create(world, entity, json{{"type", "grid"}, {"ignored", 1}}));
  EXPECT_TRUE(world.get<Grid>(entity));
  EXPECT_TRUE(grid_marked(world, entity));
  EXPECT_EQ(factory.serialize(world, entity), std::nullopt);
  EXPECT_EQ(factory.snapshot(world, entity), std::nullopt);
}

TEST(GridFactory, CreateOnMissingEntityFailsWithWorldText) {
  core::WorldContext world;
  const auto entity = world.spawn();
  // Spawning and then despawning gives a handle that was once valid, so the failure comes from the
  // entity being gone.
  ASSERT_TRUE(world.despawn(entity));
  const auto created = GridFactory{}.create(world, entity, json{{"type", "grid"}});
  ASSERT_FALSE(created);
  EXPECT_EQ(created.error().text, core::to_string(core::WorldError::entity_not_found(entity)));
}

TEST(GridFactory, RemoveAlwaysSucceeds) {
  core::WorldContext world;
  const auto entity = world.spawn();
  GridFactory factory;
  EXPECT_TRUE(factory.remove(world, entity));  // no marker
  // Removing nothing is a success but no change, so the entity must not be reported as changed.
  EXPECT_FALSE(grid_marked(world, entity));
  ASSERT_TRUE(factory.create(world, entity, json::object()));
  // Create marked the entity as changed. Without this clear, the check after the removal would
  // pass on that older mark.
  world.changes.clear();
  EXPECT_TRUE(factory.remove(world, entity));
  EXPECT_FALSE(world.get<Grid>(entity));
  EXPECT_TRUE(grid_marked(world, entity));
  EXPECT_TRUE(factory.remove(world, core::Entity{999, 1}));  // no entity
}

// ---- prepare and draw on the null back end ----

class GridRendererNull : public ::testing::Test {
 protected:
  // Runs before each test, so every one starts with its own device log and world. Only background_
  // gets the Grid marker; other_ stays bare to show that prepare skips it.
  void SetUp() override {
    device_ = std::make_shared<gpu::null::NullDevice>();
    state_ = renderer::headless_gpu_state(device_);
    background_ = world_.spawn();
    ASSERT_TRUE(world_.insert_component(background_, Grid{}));
    ASSERT_TRUE(world_.insert_component(background_, core::BoundingBox{{0, 0}, {10000000, 10000000}}));
    other_ = world_.spawn();
  }

  std::size_t writes_of(std::string_view label) const {
    std::size_t count = 0;
    // Adds 1 for a matching label and 0 otherwise.
    for (const auto& write : device_->writes()) count += write.label == label;
    return count;
  }

  // Takes the GPU state as a pointer so that a test can pass null. The shorter overload below
  // passes the fixture's own state.
  std::vector<renderer::DrawItem> prepare(GridRenderer& renderer, const renderer::Camera& camera,
                                          const renderer::GpuState* gpu_state) {
    renderer::FrameContext frame;
    frame.gpu = gpu_state;
    frame.camera = camera;
    std::vector<renderer::DrawItem> items;
    // The unmarked entity comes first, so a renderer that took entities by position instead of by
    // marker would return the wrong one.
    const std::array entities{other_, background_};
    renderer.prepare(world_, entities, frame, items);
    return items;
  }
  std::vector<renderer::DrawItem> prepare(GridRenderer& renderer, const renderer::Camera& camera) {
    return prepare(renderer, camera, &state_);
  }

  std::shared_ptr<gpu::null::NullDevice> device_;
  renderer::GpuState state_;
  core::WorldContext world_;
  core::Entity background_;
  core::Entity other_;
};

TEST_F(GridRendererNull, InitBuildsNamedObjects) {
  GridRenderer renderer;
  renderer.init(state_);
  EXPECT_TRUE(renderer.initialised());
  EXPECT_EQ(device_->count_calls("create_buffer grid_camera_buffer size=160"), 1u);
  // 48 bytes are three blocks of 16: the grid type with its padding, the colour, and the four
  // spacing values. The offsets 16 and 32 read in later tests follow from this.
  EXPECT_EQ(device_->count_calls("create_buffer grid_settings_buffer size=48"), 1u);
  EXPECT_EQ(device_->count_calls("create_render_pipeline grid_pipeline"), 1u);
}

TEST_F(GridRendererNull, NothingBeforeInitOrWithoutGpuState) {
  GridRenderer renderer;
  // Without init there are no buffers to write, so prepare must return no items even though a
  // marked entity is present.
  EXPECT_TRUE(prepare(renderer, {}).empty());
  renderer.init(state_);
  ASSERT_TRUE(renderer.initialised());
  device_->clear();  // init's own initial contents
  EXPECT_TRUE(prepare(renderer, {}, nullptr).empty());
  EXPECT_TRUE(device_->writes().empty());
}

TEST_F(GridRendererNull, OneItemPerGridEntityWithItsBounds) {
  GridRenderer renderer;
  renderer.init(state_);
  ASSERT_TRUE(renderer.initialised());
  const auto items = prepare(renderer, {});
  ASSERT_EQ(items.size(), 1u);
  renderer::DrawItem expected;
  expected.entity = background_;
  expected.renderer = "grid";
  expected.bounds = {0, 0, 10000000, 10000000};
  // SetUp gives the background no layer marker, so this is the layer an item gets without one.
  expected.layer = 1;
  EXPECT_EQ(items[0], expected);
}

TEST_F(GridRendererNull, UnchangedCameraAndSettingsWriteNothing) {
  GridRenderer renderer;
  renderer.init(state_);
  ASSERT_TRUE(renderer.initialised());
  device_->clear();
  // The first prepare writes both buffers even though init has already filled them. Only from the
  // second call on can unchanged values be skipped.
  prepare(renderer, {});
  EXPECT_EQ(writes_of("grid_camera_buffer"), 1u);
  EXPECT_EQ(writes_of("grid_settings_buffer"), 1u);
  device_->clear();
  prepare(renderer, {});
  EXPECT_TRUE(device_->writes().empty());
  EXPECT_EQ(device_->count_calls("write_buffer"), 0u);
}

TEST_F(GridRendererNull, CameraMoveWritesOnlyTheCamera) {
  GridRenderer renderer;
  renderer.init(state_);
  ASSERT_TRUE(renderer.initialised());
  prepare(renderer, {});
  device_->clear();
  // The steps and the fade depend on zoom alone, so a pan leaves the settings block as it was.
  prepare(renderer, {.x = 40.0f});
  EXPECT_EQ(writes_of("grid_camera_buffer"), 1u);
  EXPECT_EQ(writes_of("grid_settings_buffer"), 0u);
}

TEST_F(GridRendererNull, ColourChangeRewritesSettingsWithoutCameraMove) {
  GridRenderer renderer;
  renderer.init(state_);
  ASSERT_TRUE(renderer.initialised());
  prepare(renderer, {});
  device_->clear();
  renderer.configure(json{{"backgroundColor", "#102030"}});
  // The camera is the same as before, so the new colour alone must trigger the write.
  prepare(renderer, {});
  EXPECT_EQ(writes_of("grid_camera_buffer"), 0u);
  // ASSERT, because back() on an empty list of writes would be undefined; the size check below
  // guards the copy in the same way.
  ASSERT_EQ(writes_of("grid_settings_buffer"), 1u);
  const auto& bytes = device_->writes().back().data;
  ASSERT_EQ(bytes.size(), 48u);
  float red;
  // The colour begins at byte 16. Red is 0x10, which is 16, so 16 / 255 or about 0.063 is
  // expected. The bytes are copied out because they need not be aligned for a float.
  std::memcpy(&red, bytes.data() + 16, 4);
  EXPECT_FLOAT_EQ(red, 16.0f / 255.0f);
}

TEST_F(GridRendererNull, ZoomAcrossAStepRewritesSettings) {
  GridRenderer renderer;
  renderer.init(state_);
  ASSERT_TRUE(renderer.initialised());
  prepare(renderer, {.zoom = 1.0f});
  device_->clear();
  // At zoom 1 the minor lines are 100 world units apart and at zoom 4 only 10, so the settings
  // must follow the camera here.
  prepare(renderer, {.zoom = 4.0f});
  ASSERT_EQ(writes_of("grid_settings_buffer"), 1u);
  float line_step;
  // The minor step is the first value of the third block, at byte 32.
  std::memcpy(&line_step, device_->writes().back().data.data() + 32, 4);
  EXPECT_EQ(line_step, 10.0f);
}

TEST_F(GridRendererNull, DrawsOneTriangleOnlyWithItems) {
  GridRenderer renderer;
  renderer.init(state_);
  ASSERT_TRUE(renderer.initialised());
  // Uses the format from the renderer's own state, since a pipeline can only draw into a pass
  // whose colour format matches its own.
  auto target = device_->create_texture({"target", {8, 8, 1}, 1, 1, gpu::TextureDimension::d2,
                                         state_.config.format, gpu::TextureUsage::render_attachment});
  ASSERT_TRUE(target);
  auto depth = renderer::create_depth_stencil_texture(*device_, 8, 8, 1);
  ASSERT_TRUE(depth);
  auto encoder = device_->create_command_encoder("grid_test");
  std::uint32_t draws = 0;
  {
    // The block limits the pass to this scope, so it is gone before finish() is called on the
    // encoder.
    auto view = (*target)->create_view();
    gpu::RenderPassDepthStencilAttachment depth_attachment;
    depth_attachment.view = depth->view;
    auto pass = encoder->begin_render_pass(
        {"board_pass", {{*view, nullptr, gpu::LoadOp::clear, gpu::StoreOp::store, {}}}, depth_attachment});
    renderer::HeadlessRenderContext context;
    renderer::DrawContext draw_context;
    draw_context.pass = &pass;
    draw_context.draw_counter = &draws;
    renderer::DrawGroup group;
    group.renderer = "grid";
    renderer.draw(context, group, draw_context);  // no item: nothing
    // Three items still give one draw: the triangle covers the whole view, so items decide whether
    // to draw, not how often.
    group.items.assign(3, GridRenderer::draw_item_for(world_, background_));
    renderer.draw(context, group, draw_context);
  }
  auto commands = encoder->finish();
  ASSERT_TRUE(commands) << commands.error().message;
  // One for two calls to draw: the call with an empty group must not count.
  EXPECT_EQ(draws, 1u);
  std::vector<gpu::CommandBuffer> submission;
  submission.push_back(std::move(*commands));
  ASSERT_TRUE(device_->queue()->submit(std::move(submission)));
  EXPECT_EQ(device_->count_calls("set_pipeline grid_pipeline"), 1u);
  EXPECT_EQ(device_->count_calls("set_bind_group 0 grid_bind_group"), 1u);
  // Three vertices, one instance, both starting from 0.
  EXPECT_EQ(device_->count_calls("draw 3 1 0 0"), 1u);
}

}  // namespace
}  // namespace quillmere::plugins::grid
