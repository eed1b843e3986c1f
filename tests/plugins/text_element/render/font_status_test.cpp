// The text renderer's bookkeeping between frames: measured bounds, "font_status", readiness, frames to
// keep coming, half changes at a new zoom and texts waiting for a font.

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../mini_sdf_atlas.hpp"
#include "model/text_content_factory.hpp"
#include "null_renderer.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/frame_resources.hpp"
#include "quillmere/core/text/text_content.hpp"
#include "quillmere/plugins/text_element/text_element_plugin.hpp"
#include "support/log_capture.hpp"

namespace {

using namespace quillmere;
using namespace quillmere::plugins::text_element;
namespace text = quillmere::plugins::text;
using core::text::TextContent;
using kavelo::testing::NullTextRenderer;
using nlohmann::json;
using text::FontStyle;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Lists each id with a Regular style alone. The default is roboto even when the ids leave it out.
text::FontConfig config_of(std::vector<std::string> ids) {
  text::FontConfig config;
  config.default_font = "roboto";
  for (auto& id : ids) config.fonts.push_back(kavelo::testing::regular_only_font(id));
  return config;
}

using kavelo::testing::mini_measure_atlas;

// A world and a renderer without real font loading: tests put atlases, loading marks and failures
// into the store by hand, then run updates and look at the boxes, events and queues.
struct Board : NullTextRenderer {
  core::WorldContext world;
  std::vector<core::Entity> texts;

  // Goes through the factory, which also gives the entity the bounding box that box() relies on.
  // The entity joins the list passed to each update and stays there even if its components are
  // removed later.
  core::Entity add_text(std::string characters, float size = 20.0f, std::string font = "roboto") {
    const core::Entity entity = world.spawn();
    EXPECT_TRUE(TextContentFactory().create(
        world, entity, json{{"text", std::move(characters)}, {"fontSize", size}, {"fontId", std::move(font)}}));
    // Set as it stands: a size no JSON can carry (NaN) reaches the renderer only this way.
    world.get_mut<TextContent>(entity)->font_size = size;
    texts.push_back(entity);
    return entity;
  }
  // One gated world update, then the end of the frame.
  void update() {
    // Changes are cleared after the renderer has seen them, so a mark set before update() counts
    // once. A test that wants to read the marks the renderer makes calls update_world itself.
    renderer.update_world(world, texts);
    world.changes.clear();
  }
  core::BoundingBox box(core::Entity entity) const { return *world.get<core::BoundingBox>(entity); }
  core::RefMut<text::FontLoader> store_ref() { return renderer.font_store().borrow_mut(); }
  // Replaces the whole loader, so atlases, marks and failures stored before are lost. Call it
  // before load_both, or load again afterwards.
  void configure(std::vector<std::string> ids) { *renderer.font_store().borrow_mut() = text::FontLoader(config_of(ids), "/assets/fonts"); }
  // A style is ready when both atlases are there. The empty vector atlas is enough for that and
  // has no usable metrics, so SDF measures stay unscaled.
  void load_both(std::string_view id, FontStyle style = FontStyle::Regular) {
    auto store = renderer.font_store().borrow_mut();
    store->store_sdf_atlas(id, style, mini_measure_atlas());
    store->store_vector_atlas(id, style, text::VectorAtlas{});
  }
  // The "loadingFonts" arrays of the events left for the host, which are taken.
  std::vector<json> take_statuses() {
    // Takes the whole event list, so events with other names are dropped as well. A world that has
    // had no event yet has no list and gives an empty result.
    std::vector<json> statuses;
    if (auto* pending = world.resource_mut<core::PendingUiEvents>()) {
      for (auto& [name, payload] : std::exchange(pending->events, {})) {
        if (name == "font_status") statuses.push_back(payload->at("loadingFonts"));
      }
    }
    return statuses;
  }
};

// Three bytes at size 20: 3 x 0.6 x 20 = 36 wide, 0.8 x 20 = 16 up and 0.3 x 20 = 6 down.
const core::BoundingBox estimate_of_a_l{{0.0f, -16.0f}, {36.0f, 6.0f}};
// From the small SDF atlas: (12 + 6 + 4) x 0.5 x 20 / 10 = 22 wide, 30 up and 10 down.
const core::BoundingBox measured_a_l{{0.0f, -30.0f}, {22.0f, 10.0f}};

TEST(TextBoundsUpdate, EstimateUntilTheAtlasThenTheMeasureOnTheNextChange) {
  Board b;
  const core::Entity e = b.add_text("A l");
  b.update();
  EXPECT_EQ(b.box(e), estimate_of_a_l);
  // Stored without a loading mark, so the renderer never had this font in its list and sees no
  // arrival.
  b.renderer.font_store().borrow_mut()->store_sdf_atlas("roboto", FontStyle::Regular, mini_measure_atlas());
  b.update();  // nothing changed and no loading font came or went: not measured
  EXPECT_EQ(b.box(e), estimate_of_a_l);

  b.world.changes.mark_changed<TextContent>(e);
  // Called directly, because update() would clear the marks that the check below reads.
  b.renderer.update_world(b.world, b.texts);
  EXPECT_EQ(b.box(e), measured_a_l);
  // The in-place write is marked, or culling and hit tests would keep the estimate.
  EXPECT_TRUE(b.world.changes.changed_entities_of<core::BoundingBox>().contains(e));
  b.world.changes.clear();

  // Measuring again gives the same box, which is left alone and unmarked.
  b.world.changes.structure_changed = true;
  b.renderer.update_world(b.world, b.texts);
  // An unneeded mark would make whatever follows box changes work again on every structural
  // change.
  EXPECT_FALSE(b.world.changes.changed_entities_of<core::BoundingBox>().contains(e));
}

TEST(TextBoundsUpdate, AStructuralChangeMeasuresATextEstimatedBeforeItsFont) {
  Board b;
  const core::Entity e = b.add_text("A l");
  b.update();
  b.renderer.font_store().borrow_mut()->store_sdf_atlas("roboto", FontStyle::Regular, mini_measure_atlas());
  // The flag names no entity, so the texts are looked at again although none is marked as changed.
  b.world.changes.structure_changed = true;
  b.update();
  EXPECT_EQ(b.box(e), measured_a_l);
}

// A board built before its fonts: the texts keep no estimate once the font they wait for has arrived, though
// nothing about them changes, or every selection box and hit test would use the estimate.
TEST(TextBoundsUpdate, AFontsArrivalMeasuresTheTextsEstimatedBeforeIt) {
  Board b;
  // A used font that is not ready counts as loading, which is what lets the renderer notice its
  // arrival later.
  b.renderer.used_fonts = {{"roboto", FontStyle::Regular}};
  const core::Entity e = b.add_text("A l");
  b.update();  // the font is still loading
  ASSERT_EQ(b.box(e), estimate_of_a_l);
  b.renderer.font_store().borrow_mut()->store_sdf_atlas("roboto", FontStyle::Regular, mini_measure_atlas());
  b.store_ref()->store_vector_atlas("roboto", FontStyle::Regular, text::VectorAtlas{});
  // Arrival and measuring fall into different updates: this one sees that the font has left the
  // loading list, and the next one measures. After a single update the box would still be the
  // estimate.
  b.update();  // the arrival is seen
  b.update();  // and the estimated texts are measured
  EXPECT_EQ(b.box(e), measured_a_l);
  const core::BoundingBox edited{{1.0f, 2.0f}, {3.0f, 4.0f}};
  *b.world.get_mut<core::BoundingBox>(e) = edited;
  b.update();
  EXPECT_EQ(b.box(e), edited) << "a measured text is not measured again without a change";
}

// SDF glyphs are drawn at the height of the font's vector glyphs once that atlas is there: a text measured
// with the SDF atlas alone is measured again when the vector atlas comes.
TEST(TextBoundsUpdate, TheVectorAtlasArrivingScalesAnSdfMeasureToTheDrawnSize) {
  Board b;
  b.renderer.used_fonts = {{"roboto", FontStyle::Regular}};
  b.store_ref()->store_sdf_atlas("roboto", FontStyle::Regular, mini_measure_atlas());
  // The vector atlas has to be known as loading, so that its arrival is a change in the list.
  b.store_ref()->mark_vector_loading("roboto", FontStyle::Regular);
  const core::Entity e = b.add_text("A l");
  b.update();
  // Without vector metrics the SDF measure stands unscaled.
  ASSERT_EQ(b.box(e), measured_a_l);
  text::VectorAtlas vector;
  vector.meta.units_per_em = 1000;
  vector.meta.line_metrics.ascender = 900.0f;
  vector.meta.line_metrics.descender = -250.0f;
  b.store_ref()->store_vector_atlas("roboto", FontStyle::Regular, vector);
  b.update();
  b.update();
  // (10 / 20) x ((900 / 1000) / (15 / 20)) = 0.6 of the SDF measure.
  const core::BoundingBox drawn{{0.0f, -18.0f}, {13.2f, 6.0f}};
  // Compared side by side with a tolerance, since the factor 0.6 is rounded in floats and an exact
  // comparison of boxes could fail.
  EXPECT_FLOAT_EQ(b.box(e).min.x, drawn.min.x);
  EXPECT_FLOAT_EQ(b.box(e).min.y, drawn.min.y);
  EXPECT_FLOAT_EQ(b.box(e).max.x, drawn.max.x);
  EXPECT_FLOAT_EQ(b.box(e).max.y, drawn.max.y);
}

TEST(TextBoundsUpdate, AnUnchangedTextKeepsAnEditedBox) {
  Board b;
  b.renderer.font_store().borrow_mut()->store_sdf_atlas("roboto", FontStyle::Regular, mini_measure_atlas());
  const core::Entity e = b.add_text("A l");
  b.update();
  ASSERT_EQ(b.box(e), measured_a_l);
  const core::BoundingBox edited{{1.0f, 2.0f}, {3.0f, 4.0f}};
  *b.world.get_mut<core::BoundingBox>(e) = edited;
  // The mark makes the renderer look at the text again, but its characters, size and font are as
  // before. The measure is therefore the same, and the box edited from elsewhere is not
  // overwritten.
  b.world.changes.mark_changed<TextContent>(e);
  b.update();
  EXPECT_EQ(b.box(e), edited);
}

TEST(TextBoundsUpdate, AMissingBoxIsInsertedAndALostContentSkipped) {
  Board b;
  b.renderer.font_store().borrow_mut()->store_sdf_atlas("roboto", FontStyle::Regular, mini_measure_atlas());
  const core::Entity e = b.add_text("A l");
  const core::Entity gone = b.add_text("A");
  // The factory made this box; without one, the renderer has to insert the component instead of
  // writing in place.
  ASSERT_TRUE(b.world.remove_component<core::BoundingBox>(e));
  // The entity is still in the list given to the update, so the renderer must cope with a text
  // that has lost its content.
  ASSERT_TRUE(b.world.remove_component<TextContent>(gone));
  b.world.changes.structure_changed = true;
  b.update();
  EXPECT_EQ(b.box(e), measured_a_l);
  EXPECT_FALSE(b.renderer.layout_cache.contains(gone));
}

TEST(TextBoundsUpdate, AnEntryUnusedFor60UpdatesIsEvicted) {
  Board b;
  b.renderer.font_store().borrow_mut()->store_sdf_atlas("roboto", FontStyle::Regular, mini_measure_atlas());
  const core::Entity e = b.add_text("A l");
  b.update();
  ASSERT_TRUE(b.renderer.layout_cache.contains(e));
  // The entry carries the number of the update that used it, here the first. Updates without a
  // change don't renew it.
  EXPECT_EQ(b.renderer.layout_cache.at(e).sequence, 1u);
  // These bring the count to update 60, which is 59 after the entry's last use and still within
  // the limit. The next update makes it 60 and the entry goes.
  for (int i = 0; i < 59; ++i) b.update();
  EXPECT_TRUE(b.renderer.layout_cache.contains(e));
  b.update();
  EXPECT_FALSE(b.renderer.layout_cache.contains(e));
}

TEST(FontStatus, AChangeIsReportedAtOnceAndTheEmptyListOnce) {
  Board b;
  // Two styles of one font, one waiting for its vector atlas and one for its SDF atlas: the report
  // names the font once.
  b.store_ref()->mark_vector_loading("roboto", FontStyle::Bold);
  b.store_ref()->mark_sdf_loading("roboto", FontStyle::Regular);
  b.update();
  EXPECT_THAT(b.take_statuses(), ElementsAre(json::array({"roboto"})));
  b.store_ref()->store_sdf_atlas("roboto", FontStyle::Regular, mini_measure_atlas());
  b.store_ref()->store_vector_atlas("roboto", FontStyle::Bold, text::VectorAtlas{});
  b.update();
  // The empty list is sent because the host would otherwise go on believing that roboto is
  // loading.
  EXPECT_THAT(b.take_statuses(), ElementsAre(json::array()));
  // 45 updates pass at least two of the points where an unchanged list would repeat, so this shows
  // that an empty list does not.
  for (int i = 0; i < 45; ++i) b.update();
  EXPECT_THAT(b.take_statuses(), IsEmpty());
}

TEST(FontStatus, AnUnchangedListRepeatsOnEvery20thUpdate) {
  Board b;
  b.store_ref()->mark_sdf_loading("roboto", FontStyle::Regular);
  std::vector<int> reported_at;
  for (int update = 1; update <= 41; ++update) {
    b.update();
    if (!b.take_statuses().empty()) reported_at.push_back(update);
  }
  // The first report comes from the change. Repeats fall on update numbers divisible by 20, not 20
  // updates after the last report, or they would come at 21 and 41.
  EXPECT_THAT(reported_at, ElementsAre(1, 20, 40));
}

TEST(FontStatus, UnreadyUsedFontsAndLoadsMakeOneSortedList) {
  Board b;
  b.configure({"roboto", "alpha", "zeta"});
  b.load_both("roboto");
  // zeta and alpha are used but not ready, so they are listed; roboto has both atlases and is left
  // out.
  b.renderer.used_fonts = {{"zeta", FontStyle::Regular}, {"alpha", FontStyle::Bold}, {"roboto", FontStyle::Regular}};
  b.store_ref()->mark_sdf_loading("alpha", FontStyle::Regular);
  // mu is neither in the configuration nor in use, yet it is reported because a load is under way.
  // alpha qualifies twice, as used and as loading, and appears once.
  b.store_ref()->mark_vector_loading("mu", FontStyle::Italic);
  b.update();
  EXPECT_THAT(b.take_statuses(), ElementsAre(json::array({"alpha", "mu", "zeta"})));
  // Same length, other entries: reported at once.
  b.load_both("zeta");
  b.store_ref()->mark_sdf_loading("beta", FontStyle::Regular);
  b.update();
  // zeta leaves and beta joins, so both lists have three entries. Comparing lengths alone would
  // delay this report.
  EXPECT_THAT(b.take_statuses(), ElementsAre(json::array({"alpha", "beta", "mu"})));
}

// A fallback font that arrives after the board is ready, or fails, ends its report: the board's screen
// asks for frames while it believes a font is loading.
TEST(FontStatus, AUsedFontThatLoadsOrFailsIsReportedDoneAndFramesStop) {
  // Both ways for a load to end must clear the font from the list: a failed font never becomes
  // ready, so waiting for readiness alone would keep frames coming for good.
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "fails" : "loads");
    Board b;
    b.configure({"roboto", "alpha"});
    b.load_both("roboto");
    b.renderer.used_fonts = {{"alpha", FontStyle::Regular}};
    b.store_ref()->mark_vector_loading("alpha", FontStyle::Regular);
    b.update();
    EXPECT_THAT(b.take_statuses(), ElementsAre(json::array({"alpha"})));
    if (fails) {
      b.store_ref()->record_failure(text::AtlasKind::Vector, "alpha", FontStyle::Regular, "HTTP error: 404 Not Found");
    } else {
      b.load_both("alpha");
    }
    EXPECT_TRUE(b.renderer.keep_animating()) << "the end is still to be reported";
    b.update();
    EXPECT_THAT(b.take_statuses(), ElementsAre(json::array()));
    EXPECT_FALSE(b.renderer.keep_animating());
  }
}

TEST(FontStatus, TheEventJoinsTheWorldsListOrCreatesIt) {
  Board b;
  b.store_ref()->mark_sdf_loading("roboto", FontStyle::Regular);
  // The list does not exist until some event is pushed, so the renderer has to create it for the
  // first report.
  ASSERT_FALSE(b.world.has_resource<core::PendingUiEvents>());
  b.update();
  ASSERT_TRUE(b.world.has_resource<core::PendingUiEvents>());
  EXPECT_EQ(b.world.resource<core::PendingUiEvents>()->events.size(), 1u);

  Board other;
  other.store_ref()->mark_sdf_loading("roboto", FontStyle::Regular);
  // Puts an event of another kind in first, to show that the report is added after it and does not
  // replace it.
  core::push_ui_event(other.world, "audio_play", std::nullopt);
  other.update();
  const auto& events = other.world.resource<core::PendingUiEvents>()->events;
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].first, "audio_play");
  EXPECT_EQ(events[1].first, "font_status");
  EXPECT_EQ(*events[1].second, (json{{"loadingFonts", {"roboto"}}}));
}

TEST(WorldReady, TrueWithoutTextEvenWhileFontsLoad) {
  Board b;
  b.store_ref()->mark_sdf_loading("roboto", FontStyle::Regular);
  EXPECT_TRUE(b.renderer.is_world_ready(b.world));
  // With no text there are no fonts to wait for, so progress is 0 of 0 whatever the store is
  // loading.
  EXPECT_EQ(b.renderer.font_progress(b.world), (std::pair<std::size_t, std::size_t>{0, 0}));
}

TEST(WorldReady, TheBoardsTextKeysUntilUsedFontsTakeOver) {
  Board b;
  b.configure({"roboto", "alpha"});
  b.add_text("A", 20.0f, "roboto");
  // A second text in the same font and style adds no key: the total below is 2 for three texts.
  b.add_text("B", 20.0f, "roboto");
  b.add_text("C", 20.0f, "alpha");
  EXPECT_FALSE(b.renderer.is_world_ready(b.world));
  b.load_both("roboto");
  EXPECT_FALSE(b.renderer.is_world_ready(b.world));
  EXPECT_EQ(b.renderer.font_progress(b.world), (std::pair<std::size_t, std::size_t>{1, 2}));
  b.load_both("alpha");
  EXPECT_TRUE(b.renderer.is_world_ready(b.world));
  // Used fonts, when there are any, are the keys instead; an unlisted font stands for the default one.
  b.renderer.used_fonts = {{"comic-sans-ms", FontStyle::Regular}, {"zeta", FontStyle::Regular}};
  // The new loader has no atlases, so roboto is loaded again. zeta is no longer listed either, and
  // both used fonts now stand for roboto.
  b.configure({"roboto"});
  b.load_both("roboto");
  EXPECT_TRUE(b.renderer.is_world_ready(b.world));
  // Progress counts the used keys as they are given, so two fonts that resolve to the same default
  // still make 2 of 2.
  EXPECT_EQ(b.renderer.font_progress(b.world), (std::pair<std::size_t, std::size_t>{2, 2}));
}

TEST(KeepAnimating, EachConditionAloneKeepsFramesComing) {
  struct Case {
    const char* name;
    std::function<void(Board&)> arrange;
    bool expected;
  };
  // Each entry adds one condition to a board that otherwise has nothing to do, so a true result
  // can come only from that condition.
  const Case cases[] = {
      {"nothing pending", [](Board&) {}, false},
      {"a default font style loading", [](Board& b) { b.store_ref()->mark_vector_loading("roboto", FontStyle::Italic); },
       true},
      {"a pending request", [](Board& b) { b.store_ref()->request_font("alpha"); }, true},
      {"another font loading", [](Board& b) { b.store_ref()->mark_sdf_loading("alpha", FontStyle::Regular); }, true},
      {"a queued SDF key not started",
       [](Board& b) { b.renderer.sdf_load_queue.push_back({"alpha", FontStyle::Regular}); }, true},
      {"a queued vector key not started",
       [](Board& b) { b.renderer.vector_load_queue.push_back({"alpha", FontStyle::Bold}); }, true},
      {"a queued key that failed",
       [](Board& b) {
         // The key stays in the queue, but a recorded failure means no load will follow. Counting
         // it would ask for frames without end.
         b.renderer.sdf_load_queue.push_back({"alpha", FontStyle::Regular});
         b.store_ref()->record_failure(text::AtlasKind::Sdf, "alpha", FontStyle::Regular, "HTTP error: 404 Not Found");
       },
       false},
      {"a queued key that loaded",
       [](Board& b) {
         // roboto Regular was loaded before arrange runs, so the queued key has nothing left to
         // wait for.
         b.renderer.vector_load_queue.push_back({"roboto", FontStyle::Regular});
       },
       false},
      {"fonts changed", [](Board& b) { *b.renderer.fonts_changed().borrow_mut() = true; }, true},
      {"a text waiting", [](Board& b) { b.renderer.waiting_for_font[{"alpha", FontStyle::Regular}].insert(b.world.spawn()); },
       true},
      {"a loading font reported and its end not yet", [](Board& b) { b.renderer.reported_loading_fonts = {"alpha"}; },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Board b;
    b.configure({"roboto", "alpha"});
    // The default font is ready from the start, or its absence could keep frames coming and hide a
    // condition that does not work.
    b.load_both("roboto");
    c.arrange(b);
    EXPECT_EQ(b.renderer.keep_animating(), c.expected);
    // The check must give the store back: a borrow left open would get in the way of the next
    // mutable one.
    EXPECT_FALSE(b.renderer.font_store().is_borrowed());
  }
}

// Serves a configuration listing "roboto" (Regular only) and "broken", the build's generated Roboto
// atlases unless `roboto_missing`, and a 404 for everything else.
struct LoadingBoard {
  // The fetch answers at once, while loading runs as tasks on the context, so nothing finishes
  // until run() is called. The callback holds this object's address, so the board must not be
  // copied or moved. Tests call set_up themselves.
  explicit LoadingBoard(bool roboto_missing = false)
      : missing(roboto_missing),
        renderer(text::TaskSpawner(context), [this](std::string path, auto done) { done(answer(path)); }) {}

  // The configuration is served even when roboto's files are missing, so a test can have a known
  // default font whose atlases fail. broken has no files among the assets and gets the 404.
  utils::FetchResult answer(const std::string& path) const {
    if (path == "/assets/fonts/fonts.json") {
      const std::string body = R"({"defaultFont": "roboto", "fonts": [
          {"id": "roboto", "name": "Roboto", "sdf": true, "vector": true, "variants": {"regular": "Roboto-Regular"}},
          {"id": "broken", "name": "Broken", "sdf": true, "vector": true, "variants": {"regular": "Broken-Regular"}}]})";
      return std::vector<std::uint8_t>(body.begin(), body.end());
    }
    // The request path starts with a slash. Joining it as it stands would discard the base
    // directory, so relative_path() strips the root first.
    std::ifstream in(std::filesystem::path(KAVELO_ASSET_BASE_DIR) / std::filesystem::path(path).relative_path(),
                     std::ios::binary);
    if (missing || !in) return std::unexpected(std::string("HTTP error: 404 Not Found"));
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  void run() {
    // A context that has run out of work stays stopped, and run() would return at once without
    // this restart.
    context.restart();
    context.run();
  }
  void store_ref_request(std::string_view font_id) { renderer.font_store().borrow_mut()->request_font(font_id); }
  // What prepare does with requests each frame: drain them into loads, and take back the waiting texts.
  std::vector<core::Entity> frame() {
    // Made anew for each frame over the renderer's shared store and flag. It lives until the end
    // of the function, so it outlasts the tasks that run() carries out.
    text::FontLoads loads(renderer.font_store(), renderer.fonts_changed(), text::TaskSpawner(context),
                          [this](std::string path, auto done) { done(answer(path)); });
    loads.drain_font_requests();
    // The loads must finish before the waiting texts are asked for, or none of them would be ready
    // in this frame.
    run();
    *renderer.fonts_changed().borrow_mut() = false;
    std::vector<core::Entity> ready;
    renderer.take_ready_waiting(world, ready);
    return ready;
  }

  // Members are built in this order: the renderer's spawner uses the context, and the state is
  // made from the device, so the renderer comes after them.
  bool missing;
  boost::asio::io_context context;
  std::shared_ptr<gpu::null::NullDevice> device = std::make_shared<gpu::null::NullDevice>();
  renderer::GpuState state = renderer::headless_gpu_state(device);
  TextElementRenderer renderer;
  core::WorldContext world;
};

TEST(KeepAnimating, AnUnlistedAndA404FontEndOnceTheirLoadsFinish) {
  LoadingBoard b;
  ASSERT_TRUE(b.renderer.set_up(b.state));
  // Set-up has only queued its work; this run brings in the configuration and the default font
  // that the checks below rely on.
  b.run();
  *b.renderer.fonts_changed().borrow_mut() = false;
  ASSERT_TRUE(b.renderer.font_store().borrow()->style_ready("roboto", FontStyle::Regular));

  const core::Entity unlisted = b.world.spawn();
  const core::Entity broken = b.world.spawn();
  // Filled by hand under the ids the texts asked for, not the font that will stand in for them.
  b.renderer.waiting_for_font[{"comic-sans-ms", FontStyle::Regular}].insert(unlisted);
  b.renderer.waiting_for_font[{"broken", FontStyle::Regular}].insert(broken);
  b.store_ref_request("comic-sans-ms");
  b.store_ref_request("broken");
  EXPECT_TRUE(b.renderer.keep_animating());

  // Both are drawn with the default font once "broken" has failed.
  EXPECT_THAT(b.frame(), ::testing::UnorderedElementsAre(unlisted, broken));
  EXPECT_TRUE(b.renderer.font_store().borrow()->sdf_failed("broken", FontStyle::Regular));
  // Requests, loads, the changed flag and the waiting list must have emptied together; one left
  // over would keep the board drawing.
  EXPECT_FALSE(b.renderer.keep_animating());
  // Asking again changes nothing.
  b.store_ref_request("broken");
  EXPECT_FALSE(b.renderer.keep_animating());
}

TEST(KeepAnimating, ATextWhoseFontAndDefaultFontFailedIsDroppedWithOneWarning) {
  kavelo::testing::LogCapture log("warn");
  // The default font's atlases fail as well, so there is nothing to draw the text with.
  LoadingBoard b(true);
  ASSERT_TRUE(b.renderer.set_up(b.state));
  b.run();
  const core::Entity text = b.world.spawn();
  b.renderer.waiting_for_font[{"comic-sans-ms", FontStyle::Regular}].insert(text);
  b.store_ref_request("comic-sans-ms");
  // The font is not in the configuration, so the request leaves nothing to load.
  EXPECT_THAT(b.renderer.font_store().borrow()->pending_requests(), IsEmpty());
  EXPECT_THAT(b.frame(), IsEmpty());
  // The text does not come back, but its key is removed too. Kept, it would ask for frames for a
  // font that can't arrive.
  EXPECT_THAT(b.renderer.waiting_for_font, IsEmpty());
  EXPECT_FALSE(b.renderer.keep_animating());
  // A second frame would repeat the warning if the key were still waiting.
  b.frame();
  std::size_t warnings = 0;
  // A line counts only if it begins with this text, so the same words further on in another
  // message are ignored.
  for (const auto& line : log.messages()) warnings += line.find("font comic-sans-ms Regular failed") == 0 ? 1 : 0;
  EXPECT_EQ(warnings, 1u);
}

// The recorded half is whether the text was last drawn as vector or as SDF; listed says whether
// the new zoom should change that.
struct ZoomCase {
  const char* name;
  float font_size;
  float scale_y;
  bool fixed_screen_size;
  bool was_vector;
  float zoom;
  bool listed;
};

// The height in pixels is font size x the size of the y scale x zoom, and vector starts at 50. For
// example 20 x 1 x 3 = 60 is vector, 20 x 1 x 2 = 40 is SDF, and 25 x 1 x 2 = 50 is already
// vector. A fixed screen size leaves the zoom out.
TEST(ViewChange, TextsThatChangeHalfAtTheNewZoom) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const ZoomCase cases[] = {
      {"40 to 60 pixels", 20.0f, 1.0f, false, false, 3.0f, true},
      {"fixed screen size stays at 20", 20.0f, 1.0f, true, false, 3.0f, false},
      {"still below 50", 20.0f, 1.0f, false, false, 2.0f, false},
      {"exactly 50 is vector", 25.0f, 1.0f, false, false, 2.0f, true},
      {"negative scale counts by size", 20.0f, -3.0f, false, false, 1.0f, true},
      {"vector shrinking to SDF", 20.0f, 1.0f, false, true, 1.0f, true},
      {"NaN is SDF: a vector text changes", nan, 1.0f, false, true, 3.0f, true},
      {"NaN is SDF: an SDF text stays", nan, 1.0f, false, false, 3.0f, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Board b;
    const core::Entity e = b.add_text("A", c.font_size);
    b.world.get_mut<TextContent>(e)->fixed_screen_size = c.fixed_screen_size;
    ASSERT_TRUE(b.world.insert_component(e, core::Transform{{0.0f, 0.0f}, {1.0f, c.scale_y}}));
    // The half drawn last time. The renderer lists the entity when the half for the new zoom
    // differs from it.
    b.renderer.render_modes[e] = c.was_vector;
    renderer::Camera camera;
    camera.zoom = c.zoom;
    const auto listed = b.renderer.entities_for_view_change(b.world, core::EntitySet{e}, camera);
    EXPECT_EQ(listed.size(), c.listed ? 1u : 0u);
  }
}

TEST(ViewChange, TheParentsScaleCountsAndUnpreparedTextsAreLeftOut) {
  Board b;
  const core::Entity parent = b.world.spawn();
  ASSERT_TRUE(b.world.insert_component(parent, core::Transform{{0.0f, 0.0f}, {4.0f, 4.0f}}));
  const core::Entity child = b.add_text("A", 20.0f);
  ASSERT_TRUE(b.world.insert_component(child, core::Transform{}));
  ASSERT_TRUE(b.world.insert_component(child, core::Parent{parent}));
  const core::Entity unprepared = b.add_text("B", 20.0f);
  // The child has a recorded half and the other text has none. A text not yet prepared has nothing
  // to change from, so it is left out at any zoom.
  b.renderer.render_modes[child] = false;
  renderer::Camera camera;  // zoom 1: 20 x 4 = 80 pixels
  EXPECT_THAT(b.renderer.entities_for_view_change(b.world, core::EntitySet{child, unprepared}, camera),
              ElementsAre(child));
}

// A waiting text comes back when its own font or one standing in for it can be drawn; a key with
// neither yet stays.
TEST(TakeReadyWaiting, ReadyTextsComeBackWithTheirParentsAndFailedOnesAreDropped) {
  kavelo::testing::LogCapture log("warn");
  Board b;
  b.configure({"roboto", "alpha", "beta"});
  b.load_both("roboto");
  const core::Entity parent = b.world.spawn();
  const core::Entity child = b.world.spawn();
  ASSERT_TRUE(b.world.insert_component(child, core::Parent{parent}));
  const core::Entity failed = b.world.spawn();
  const core::Entity loading = b.world.spawn();
  b.renderer.waiting_for_font[{"roboto", FontStyle::Bold}].insert(child);  // undeclared: Regular stands in
  b.renderer.waiting_for_font[{"alpha", FontStyle::Regular}].insert(failed);
  b.renderer.waiting_for_font[{"beta", FontStyle::Regular}].insert(loading);
  // One failed atlas kind is enough for the style to count as failed, though no SDF failure is
  // recorded.
  b.store_ref()->record_failure(text::AtlasKind::Vector, "alpha", FontStyle::Regular, "HTTP error: 404 Not Found");
  // A failed font is drawn with the default font, which has loaded: it comes back too.
  std::vector<core::Entity> ready;
  b.renderer.take_ready_waiting(b.world, ready);
  EXPECT_THAT(ready, ::testing::IsSupersetOf({child, parent, failed}));
  // Exactly three, so no entity is returned twice and the text waiting for beta is not among them.
  ASSERT_EQ(ready.size(), 3u);
  // The parent comes directly after its child, so the two are prepared again together.
  EXPECT_EQ(std::find(ready.begin(), ready.end(), parent) - std::find(ready.begin(), ready.end(), child), 1);
  EXPECT_EQ(b.renderer.waiting_for_font.size(), 1u);
  // beta has neither loaded nor failed, so its key must survive for a later frame; the other two
  // are removed.
  EXPECT_TRUE(b.renderer.waiting_for_font.contains(text::FontKey{"beta", FontStyle::Regular}));
  EXPECT_FALSE(b.renderer.font_store().is_borrowed());
}

TEST(TakeReadyWaiting, WithTheDefaultFontFailedTooTheTextIsDropped) {
  Board b;
  b.configure({"roboto", "alpha", "beta"});
  b.store_ref()->record_failure(text::AtlasKind::Sdf, "roboto", FontStyle::Regular, "offline");
  b.store_ref()->record_failure(text::AtlasKind::Sdf, "beta", FontStyle::Regular, "offline");
  const core::Entity dropped = b.world.spawn();
  const core::Entity kept = b.world.spawn();
  b.renderer.waiting_for_font[{"beta", FontStyle::Regular}].insert(dropped);
  // alpha has no failure recorded, so it may still arrive, and its text is kept even though the
  // default font is lost.
  b.renderer.waiting_for_font[{"alpha", FontStyle::Regular}].insert(kept);  // still to be loaded
  std::vector<core::Entity> ready;
  b.renderer.take_ready_waiting(b.world, ready);
  EXPECT_THAT(ready, IsEmpty());
  // Dropping beta's text removes its key as well, so no empty set is left to count as waiting.
  ASSERT_EQ(b.renderer.waiting_for_font.size(), 1u);
  EXPECT_TRUE(b.renderer.waiting_for_font.contains(text::FontKey{"alpha", FontStyle::Regular}));
  EXPECT_FALSE(b.renderer.font_store().is_borrowed());
}

}  // namespace
