// Audio cards on a board engine built from the built-in plug-in list: loaded from a snapshot, laid out by the
// frames, and clicked through pointer routing on the play button and on the progress bar.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "quillmere/core/commands/apply_command.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/text/text_content.hpp"
#include "quillmere/gpu/null.hpp"
#include "quillmere/plugins/audio_element/components.hpp"
#include "quillmere/plugins/builtin/builtin_plugins.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"
#include "quillmere/scene/host_build.hpp"
#include "quillmere/scene/snapshot_order.hpp"
#include "support/host_harness.hpp"

namespace quillmere::plugins::audio_element {
namespace {

using core::Entity;
using nlohmann::json;

// Equals 2^32 + 105, so it doesn't fit in 32 bits. An id narrowed on its way through the snapshot
// or a click payload would come back as 105 and fail the comparisons.
constexpr std::uint64_t card_wire_id = 4294967401ull;

class AudioBoard : public ::testing::Test {
 protected:
  // By the time the body runs, the default member initializers have made the null device and the
  // clock. The host draws into a 64 by 64 texture of the same format as its GPU state, and one
  // frame runs before any test loads a card.
  AudioBoard() {
    auto state = renderer::headless_gpu_state(device);
    state.config.format = gpu::TextureFormat::rgba8unorm;
    host = scene::build_host(builtin::builtin_plugin_constructors(), scene::HostBuildOptions{{}, &clock, std::move(state)});
    host->set_event_sink(recorder.sink());
    using namespace gpu;
    auto texture = device->create_texture({"audio_board_target", {64, 64, 1}, 1, 1, TextureDimension::d2,
                                           TextureFormat::rgba8unorm,
                                           TextureUsage::render_attachment | TextureUsage::copy_src});
    target = *(*texture)->create_view();
    host->set_id_ordinal(3);
    frame();
  }

  // Wraps the card in a one-entity snapshot, turns that into commands, applies them and runs one
  // frame, so the caller sees a card that has already been laid out. If the wire id is unknown
  // afterwards the result is a default Entity, which is why callers assert that the world contains
  // it.
  Entity load(json card) {
    const json record{{"id", card_wire_id}, {"components", json::array({std::move(card)})}};
    auto commands = scene::snapshot_to_commands(json{{"entities", json::array({record})}}, *host->component_registry);
    EXPECT_TRUE(commands.has_value());
    // EXPECT_TRUE above doesn't leave the function, so this check keeps a failed conversion from
    // being dereferenced.
    if (commands) (void)core::apply_remote_commands(host->world, *host->component_registry, std::move(*commands));
    frame();
    return host->world.entity_for_wire_id(card_wire_id).value_or(Entity{});
  }

  // The manual clock moves on here by 16 ms and then the host updates. Tests run several frames
  // where a result needs more than one update.
  void frame() {
    clock.advance(std::chrono::milliseconds(16));
    host->update(target, 64, 64);
  }

  // Goes through the host's present camera, so the answer holds until the view changes.
  std::pair<float, float> on_screen(float world_x, float world_y) const {
    const auto point = host->camera().world_to_screen(world_x, world_y);
    return {point.x, point.y};
  }

  // A click at the world point through pointer routing; the events it raised.
  std::vector<core::UiEvent> click(float world_x, float world_y, const char* name) {
    // Drops events of earlier clicks and frames, so the returned list holds just what this click
    // raised.
    recorder.clear();
    const auto [x, y] = on_screen(world_x, world_y);
    kavelo::test::InputDriver input(*host);
    input.move_to(x, y);
    input.press(x, y);
    input.release(x, y);
    // Must come before the recorder is read, since the sink gets queued events on a flush.
    host->flush_events();
    return recorder.named(name);
  }

  // Members are destroyed in reverse order, so the clock has to stay above the host, which was
  // given its address.
  kavelo::test::ManualClock clock{1'700'000'000'000};
  std::shared_ptr<gpu::null::NullDevice> device = std::make_shared<gpu::null::NullDevice>();
  std::unique_ptr<renderer::Host> host;
  kavelo::test::EventRecorder recorder;
  std::shared_ptr<gpu::TextureView> target;
};

TEST_F(AudioBoard, ACardOfASnapshotIsLaidOutAndSavesItsFittedHeight) {
  const Entity card = load(json::parse(R"({"type": "audio.source", "url": "/assets/demo/chime.wav",
      "object_key": "", "filename": "chime.wav", "duration": 3, "width": 300, "height": 102, "x": 0, "y": 0})"));
  ASSERT_TRUE(host->world.world.contains(card));
  const json saved = host->component_registry->serialize_component(host->world, card, "audio.source").value_or(nullptr);
  // The snapshot says 102, but one title line at width 300 needs 18 + 35.778 + 15 + 8.4 + 18 =
  // 95.178: pad, text column, gap, bar, pad. The serialized component must carry the fitted value.
  EXPECT_NEAR(saved["height"].get<double>(), 95.178, 1e-3);
  std::size_t owned = 0;
  // Counts by owner mark: title, time, play area and seek area make four.
  for (auto [entity, mark] : host->world.query<const AudioOwned>()) owned += mark.owner == card ? 1 : 0;
  EXPECT_EQ(owned, 4u);
}

// A notice the application puts on a settled card is drawn by the next frame, in place of the time.
TEST_F(AudioBoard, ANoticeOnASettledCardShowsInTheNextFrame) {
  const Entity card = load(json::parse(R"({"type": "audio.source", "url": "/assets/demo/chime.wav",
      "object_key": "", "filename": "chime.wav", "duration": 3, "width": 300, "height": 102, "x": 0, "y": 0})"));
  // Extra frames with nothing changed, so the notice below meets a card that is already steady and
  // not one still being built.
  frame();
  frame();
  // Finds the time entity through its owner and role on each call. The fallback string makes a
  // missing entity a failed comparison and not a bad dereference.
  const auto time_text = [&]() -> std::string {
    for (auto [entity, mark] : host->world.query<const AudioOwned>()) {
      if (mark.owner != card || mark.role != AudioOwned::time_role) continue;
      if (const auto text = host->world.get<core::text::TextContent>(entity)) return text->text;
    }
    return "(no time text)";
  };
  ASSERT_EQ(time_text(), "00:00 / 00:03");
  ASSERT_TRUE(host->world.insert_component(card, AudioNotice{"Нет звукового устройства"}));
  frame();
  EXPECT_EQ(time_text(), "Нет звукового устройства");
}

TEST_F(AudioBoard, ClickingTheButtonRaisesAudioPlayAndTheBarAudioSeek) {
  // Width and height are left out, so the defaults apply: 300 wide, with the height fitted to one
  // title line. The card stands at the origin, so the world points clicked below equal the
  // layout's local ones.
  const Entity card = load(json::parse(R"({"type": "audio.source", "url": "https://files/a.mp3",
      "object_key": "boards/b/a.mp3", "filename": "a.mp3", "duration": 12.5, "x": 0, "y": 0})"));
  ASSERT_TRUE(host->world.world.contains(card));
  host->set_view(0.0f, 0.0f, 1.0f);
  frame();

  // The button's centre: x = -150 + 18 + 17.4 = -114.6, from the left edge, pad and radius.
  const auto played = click(-114.6f, -11.7f, "audio_play");
  ASSERT_EQ(played.size(), 1u);
  const json& play = *played[0].payload;
  EXPECT_EQ(play["entity"], card_wire_id);
  EXPECT_EQ(play["url"], "https://files/a.mp3");
  EXPECT_EQ(play["duration"], 12.5);
  EXPECT_EQ(play["object_key"], "boards/b/a.mp3");
  EXPECT_NEAR(play["worldX"].get<double>(), -114.6, 0.01);
  EXPECT_NEAR(play["worldY"].get<double>(), -11.7, 0.01);
  const auto [button_x, button_y] = on_screen(-114.6f, -11.7f);
  EXPECT_NEAR(play["screenX"].get<double>(), button_x, 0.01);
  EXPECT_NEAR(play["screenY"].get<double>(), button_y, 0.01);
  // The bar's geometry belongs to the seek payload alone.
  EXPECT_FALSE(play.contains("barLen"));

  // Three quarters along the bar: -132 + 0.75 * 264 = 66, on the bar's centre line at y = 25.389.
  const auto sought = click(66.0f, 25.389f, "audio_seek");
  ASSERT_EQ(sought.size(), 1u);
  const json& seek = *sought[0].payload;
  EXPECT_EQ(seek["entity"], card_wire_id);
  EXPECT_EQ(seek["url"], "https://files/a.mp3");
  EXPECT_EQ(seek["object_key"], "boards/b/a.mp3");
  EXPECT_EQ(seek["duration"], 12.5);
  EXPECT_NEAR(seek["barStartX"].get<double>(), -132.0, 1e-3);
  EXPECT_NEAR(seek["barStartY"].get<double>(), 25.389, 1e-3);
  EXPECT_EQ(seek["barDirX"], 1.0);
  EXPECT_EQ(seek["barDirY"], 0.0);
  EXPECT_NEAR(seek["barLen"].get<double>(), 264.0, 1e-3);
  EXPECT_NEAR(seek["worldX"].get<double>(), 66.0, 0.01);
  for (const char* key : {"screenX", "screenY", "worldY"}) EXPECT_TRUE(seek.contains(key)) << key;
  // The application's fraction along the bar: (66 + 132) / 264.
  const double fraction = ((seek["worldX"].get<double>() - seek["barStartX"].get<double>()) * 1.0) /
                          seek["barLen"].get<double>();
  EXPECT_NEAR(fraction, 0.75, 1e-3);

  // The play area ends at x = -114.6 + 20.88 = -93.72 and the seek area starts at y = 25.389 - 15
  // = 10.389, so this point is on the card but in neither.
  EXPECT_TRUE(click(100.0f, -30.0f, "audio_play").empty()) << "the card's text column is no button";
}

TEST_F(AudioBoard, AnUploadedSoundIsPlacedAtTheViewCentreAndSelectTakesOver) {
  host->set_initial_view(renderer::Host::SavedView{-250.0f, 120.0f, 1.0f});
  frame();
  // No pointer is moved or pressed in this test: the card must appear from the activation and the
  // frames alone, at the centre of the view set above.
  host->activate_tool("audio", json{{"url", "https://files/boards/b/chime.wav"}, {"object_key", "boards/b/chime.wav"},
                                    {"filename", "Колокольчик.wav"}, {"duration", 3.0}, {"spawn", true}});
  frame();
  frame();
  std::vector<Entity> cards;
  for (auto [entity, source] : host->world.query<const AudioSource>()) {
    (void)source;
    cards.push_back(entity);
  }
  // Two frames have run since the activation, so this also shows that the second one placed no
  // further card.
  ASSERT_EQ(cards.size(), 1u);
  const core::Transform placed = *host->world.get<core::Transform>(cards[0]);
  EXPECT_NEAR(placed.position.x, -250.0f, 0.01f);
  EXPECT_NEAR(placed.position.y, 120.0f, 0.01f);
  const AudioSource source = *host->world.get<AudioSource>(cards[0]);
  EXPECT_EQ(source.filename, "Колокольчик.wav");
  EXPECT_EQ(source.duration, 3.0f);
  // The name has 15 characters but 26 bytes in UTF-8. Counted in bytes it would pass the 25 of a
  // line and give the two-line height of 115.458.
  EXPECT_NEAR(source.height, 95.178f, 1e-3f) << "fitted by the layout";
  EXPECT_EQ(host->tools.active(), "select");
  host->flush_events();
  EXPECT_FALSE(recorder.named("world_commit").empty()) << "the placement is one edit";
}

}  // namespace
}  // namespace quillmere::plugins::audio_element
