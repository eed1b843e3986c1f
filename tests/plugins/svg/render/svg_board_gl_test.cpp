// Icons on a board drawn on headless GL through every built-in plug-in: an icon in its atlas colours, a
// tinted one, one half transparent, a parent's icon child placed by its parent, and a text whose emoji the
// text layout hands to the icon renderer once the system emoji names are in. The fonts and the atlases come
// from a loopback asset server; the frame is compared with a golden and probed.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "quillmere/core/commands/apply_command.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/spatial/world_transform.hpp"
#include "quillmere/plugins/builtin/builtin_plugins.hpp"
#include "quillmere/plugins/svg/components.hpp"
#include "quillmere/renderer/frame/frame_loop.hpp"
#include "quillmere/renderer/runtime/render_runtime.hpp"
#include "quillmere/scene/snapshot_order.hpp"
#include "quillmere/utils/net/asset_settings.hpp"
#include "support/gpu_context.hpp"
#include "support/icon_atlas_writer.hpp"
#include "support/loopback_http_server.hpp"
#include "support/png_image.hpp"
#include "support/test_folder.hpp"

namespace quillmere::plugins::svg {
namespace {

using kavelo::test::pixel_at;
using nlohmann::json;

constexpr std::uint32_t board_width = 320;
constexpr std::uint32_t board_height = 200;

// The shift is done in 64 bits, as it would overflow a 32-bit integer; board_id(4) is 4294967300.
constexpr std::uint64_t board_id(std::uint64_t index) { return (std::uint64_t{1} << 32) + index; }

// One glyph per entry: a filled square of the given span in glyph units and colour (RGBA, red low).
std::vector<std::uint8_t> squares_atlas(const std::vector<std::pair<std::string, std::uint32_t>>& glyphs) {
  kavelo::test::IconAtlasFile file;
  for (const auto& [name, color] : glyphs) {
    file.names.push_back(name);
    // Index of this glyph's first curve, counted in groups of six floats. Each glyph adds four
    // curves, so "green-square" starts at 4.
    const auto first = static_cast<std::uint32_t>(file.curves.size() / 6);
    const float lo = 0.1f, hi = 0.9f;
    const float corners[5][2] = {{lo, lo}, {hi, lo}, {hi, hi}, {lo, hi}, {lo, lo}};
    for (int i = 0; i < 4; ++i) {
      const float* a = corners[i];
      const float* b = corners[i + 1];
      // With the control point halfway between the corners, the curve is a straight edge.
      file.curves.insert(file.curves.end(), {a[0], a[1], (a[0] + b[0]) / 2, (a[1] + b[1]) / 2, b[0], b[1]});
    }
    // First path and path count for this glyph; the index is read before the path itself is added.
    file.glyph_path_ranges.push_back(static_cast<std::uint32_t>(file.paths.size()));
    file.glyph_path_ranges.push_back(1);
    file.paths.push_back({first, 4, 0, color, 0, 0.0f, 0, 0});
  }
  return kavelo::test::write_icon_atlas(file);
}

class SvgBoardGl : public kavelo::test::GlDeviceTest {
 protected:
  void SetUp() override {
    GlDeviceTest::SetUp();
    // A fatal assertion in the base SetUp only leaves that function, so it has to be checked here
    // before the code below uses the device.
    if (HasFatalFailure()) return;
    folder_ = kavelo::testing::temp_folder_for_test("svg-board-gl-");
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_ / "cache");
    // The copy creates "served" and would fail on files that already exist, so it relies on the
    // folder having been removed above and comes before the atlases are written.
    std::filesystem::copy(std::filesystem::path(KAVELO_FIXTURES_DIR) / "fonts" / "mixed", folder_ / "served",
                          std::filesystem::copy_options::recursive);
    write("assets/svg/icons.atlas", squares_atlas({{"red-square", 0xFF2020E0u}, {"green-square", 0xFF40B040u}}));
    // 1f600 is the hexadecimal code point of the 😀 in the test's text, which is how the text finds
    // this glyph. With red in the low byte the colour is red 255, green 200, blue 0.
    write("assets/emoji/system_emoji.atlas", squares_atlas({{"1f600", 0xFF00C8FFu}}));
    // The folder is filled before the base URL is set, so loads through it find the fonts and both
    // atlases in place.
    utils::set_base_url(server_.url(""));
    utils::set_cache_dir(folder_ / "cache");

    set_ = builtin::build_plugin_set();
    auto state = renderer::headless_gpu_state(device_);
    // Format and size have to agree with the target that run_frame() creates.
    state.config.format = gpu::TextureFormat::rgba8unorm;
    state.config.width = board_width;
    state.config.height = board_height;
    // Renderers and late systems move into the runtime. The ordinary systems and the component
    // registry stay in `set_`, where run_frame() and the test still use them.
    for (auto& renderer : set_.renderers) runtime_.register_renderer(std::move(renderer));
    for (auto& system : set_.late_systems) runtime_.late_systems.push_back(std::move(system));
    runtime_.attach_gpu(std::move(state));
  }

  void TearDown() override {
    // The target and the runtime's GPU state are released here, before the base TearDown. Left to
    // the destructors they would outlive it.
    target_.reset();
    runtime_.renderers.clear();
    runtime_.camera_gpu.reset();
    runtime_.render_context.reset();
    utils::clear_base_url();
    utils::clear_cache_dir();
    std::filesystem::remove_all(folder_);
    GlDeviceTest::TearDown();
  }

  // `path` is given without a leading slash: "assets/svg/icons.atlas" is what serve() returns for
  // the target "/assets/svg/icons.atlas".
  void write(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    const auto file = folder_ / "served" / path;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  gpu::TextureReadback run_frame() {
    // The systems run before the frame is drawn, so what they change in the world shows in the
    // same frame.
    for (auto& system : set_.systems) system->run(world_, &interaction_);
    // Made on the first frame and reused afterwards; only the view is new each time.
    if (!target_) target_ = make_target(board_width, board_height, gpu::TextureFormat::rgba8unorm);
    auto view = target_->create_view();
    EXPECT_TRUE(view);
    if (!view) return {};
    (void)renderer::host_frame(runtime_, world_, camera_, interaction_, 1.0f, *view, board_width, board_height);
    return read(target_);
  }

  kavelo::testing::HttpReply serve(const kavelo::testing::SeenRequest& request) const {
    // relative_path() drops the leading slash. Joining an absolute path would discard the folder
    // in front of it.
    std::ifstream in(folder_ / "served" / std::filesystem::path(request.target).relative_path(), std::ios::binary);
    if (!in) return kavelo::testing::HttpReply::with_status(404, "Not Found");
    return kavelo::testing::HttpReply::ok(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
  }

  std::filesystem::path folder_;
  // Declared after `folder_`, which its handler reads, so the server is destroyed first. It
  // already exists when SetUp runs, but the handler looks at the folder only when a request
  // arrives.
  kavelo::testing::LoopbackHttpServer server_{
      [this](const kavelo::testing::SeenRequest& request, std::size_t) { return serve(request); }};
  std::shared_ptr<gpu::Texture> target_;
  scene::PluginSet set_;
  renderer::RenderRuntime runtime_;
  core::WorldContext world_;
  core::InteractionState interaction_;
  // The pixel probes depend on this camera: at zoom 1 one world unit is one pixel, and the origin
  // falls in the middle of the 320 by 200 target.
  renderer::Camera camera_{.width = float(board_width), .height = float(board_height), .x = 0, .y = 0, .zoom = 1};
};

// `color` and `opacity` are left out of the JSON unless they change something, so a plain icon is
// created from its defaults and keeps its atlas colours.
json icon_json(const char* name, float x, float y, float side, const char* color = nullptr, double opacity = 1.0) {
  json icon = {{"type", "svg.icon"}, {"icon", name}, {"atlas", std::string(icon_atlas_url)}, {"width", side},
               {"height", side}, {"x", x}, {"y", y}};
  if (color) icon["color"] = color;
  if (opacity < 1.0) icon["opacity"] = opacity;
  return icon;
}

TEST_F(SvgBoardGl, IconsAChildIconAndATextEmojiAreDrawn) {
  const json snapshot = {
      {"entities",
       json::array({
           json{{"id", board_id(1)}, {"components", json::array({icon_json("red-square", -120, -50, 60)})}},
           json{{"id", board_id(2)}, {"components", json::array({icon_json("red-square", -40, -50, 60, "#1E88E5")})}},
           json{{"id", board_id(3)}, {"components", json::array({icon_json("green-square", 40, -50, 60, nullptr, 0.5)})}},
           json{{"id", board_id(4)},
                {"components", json::array({json{{"type", "text.content"}, {"text", "World 😀"}, {"fontSize", 24.0},
                                                 {"x", -60.0}, {"y", 50.0}, {"width", 200.0}, {"height", 40.0}}})}},
       })}};
  auto commands = scene::snapshot_to_commands(snapshot, set_.components);
  ASSERT_TRUE(commands.has_value()) << commands.error();
  // Counted before the commands are moved away; equality with `applied` then shows that not one of
  // them was skipped.
  const std::size_t count = commands->size();
  ASSERT_EQ(core::apply_remote_commands(world_, set_.components, std::move(*commands)).applied, count);
  // A parent at (120, -50) whose icon child sits at its centre.
  const core::Entity parent = world_.spawn();
  ASSERT_TRUE(world_.insert_component(parent, core::Transform{{120.0f, -50.0f}, {1.0f, 1.0f}, 0.0f, 0.0f}));
  ASSERT_TRUE(world_.insert_component(parent, core::BoundingBox{{-30.0f, -30.0f}, {30.0f, 30.0f}}));
  const core::Entity child = world_.spawn();
  ASSERT_TRUE(world_.insert_component(child, core::Parent{parent}));
  // The child goes through the same factory as a loaded icon. Its position (0, 0) is relative to
  // the parent, which is why the probe below looks at (120, -50).
  ASSERT_TRUE(set_.components.factory_for_name("svg.icon")->create(world_, child, icon_json("red-square", 0, 0, 40)));

  // Frames while loads run, and at least 50 of them some milliseconds apart: the fonts, the atlases and the
  // text's second layout, once the emoji names are in, each take a few.
  int frames = 0;
  // Bounds the wait if a load never finishes. The sleeps alone make 50 frames last at least 250
  // ms, leaving time for work that is requested only after an earlier load is in.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  do {
    run_frame();
    ++frames;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  } while ((frames < 50 || renderer::runtime_needs_redraw(runtime_)) && std::chrono::steady_clock::now() < deadline);
  // Tells a quiet runtime from an expired deadline, as the loop can end either way.
  ASSERT_FALSE(renderer::runtime_needs_redraw(runtime_)) << "after " << frames << " frames";
  gpu::TextureReadback last;
  // Only the second readback is kept, so the probes and the golden see a frame drawn after loading
  // went quiet.
  for (int frame = 0; frame < 2; ++frame) last = run_frame();

  // The emoji's icon entity lies inside its text's box.
  std::optional<core::Entity> emoji;
  for (auto [entity, icon] : world_.query<const core::SvgIconSource>()) {
    // The icons placed by the test name icon_atlas_url instead, so the atlas URL is enough to pick
    // out the one that came from the text.
    if (icon.atlas == system_emoji_atlas_url) emoji = entity;
  }
  ASSERT_TRUE(emoji.has_value()) << "the text's emoji became an icon";
  const auto placed = core::resolve_world_transform(world_, *emoji);
  ASSERT_TRUE(placed.has_value());
  const auto text_entity = world_.entity_for_wire_id(board_id(4));
  ASSERT_TRUE(text_entity.has_value());
  const auto text_bounds = world_.get<core::BoundingBox>(*text_entity);
  const auto text_place = world_.get<core::Transform>(*text_entity);
  ASSERT_TRUE(text_bounds && text_place);
  // The text's local bounds are carried into world space, where the emoji's resolved position can
  // be compared with them.
  const core::Rect box = core::transformed_aabb(*text_bounds, *text_place);
  EXPECT_GT(placed->position.x, box.min_x);
  EXPECT_LT(placed->position.x, box.max_x);
  EXPECT_GT(placed->position.y, box.min_y);
  EXPECT_LT(placed->position.y, box.max_y);

  // World (x, y) is pixel (x + 160, y + 100).
  const auto at = [&](float x, float y) { return pixel_at(last, std::uint32_t(x + 160.0f), std::uint32_t(y + 100.0f)); };
  // Pixel (40, 50). The atlas colour 0xFF2020E0 is red 224, green 32, blue 32.
  const auto red = at(-120, -50);
  EXPECT_GT(red.r, 200) << red;
  EXPECT_LT(red.g, 60) << red;
  // The same red glyph tinted #1E88E5, which is red 30, green 136, blue 229. Had the tint been
  // ignored, red would be 224 and fail.
  const auto tinted = at(-40, -50);
  EXPECT_LT(tinted.r, 60) << tinted;
  EXPECT_GT(tinted.b, 200) << tinted;
  // Half of (64, 176, 64) over white comes to about (160, 216, 160), so green leads red by some
  // 56. Drawn opaque, red would be 64 and miss the lower limit.
  const auto faded = at(40, -50);
  EXPECT_GT(faded.g, faded.r + 40) << faded;
  EXPECT_GT(faded.r, 100) << "half transparent over the white board: " << faded;
  const auto child_pixel = at(120, -50);
  EXPECT_GT(child_pixel.r, 200) << child_pixel;
  // Expected near (255, 200, 0). The limit on blue rules out the white board, which would pass the
  // other two.
  const auto emoji_pixel = at(placed->position.x, placed->position.y);
  EXPECT_GT(emoji_pixel.r, 200) << emoji_pixel;
  EXPECT_GT(emoji_pixel.g, 150) << emoji_pixel;
  EXPECT_LT(emoji_pixel.b, 80) << emoji_pixel;

  // The probes use EXPECT, so a wrong colour does not stop the golden comparison from running too.
  const auto matched = kavelo::test::match_golden(kavelo::test::to_image(last), "icons/svg_board.png", 24);
  EXPECT_TRUE(matched) << matched.error();
}

}  // namespace
}  // namespace quillmere::plugins::svg
