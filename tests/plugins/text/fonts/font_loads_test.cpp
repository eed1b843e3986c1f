// Font loads on a polled single-threaded context over a scripted fetch that serves the generated Roboto
// assets of the build.

#include "quillmere/plugins/text/fonts/font_loads.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stop_token>

#include <boost/asio/io_context.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/log_capture.hpp"

namespace {

using namespace quillmere::plugins::text;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

constexpr FontStyle kStyles[] = {FontStyle::Regular, FontStyle::Bold, FontStyle::Italic, FontStyle::BoldItalic};
// Tests index this table with static_cast<int>(style), and the full load is expected to walk it
// front to back, so its order has to follow the numeric values of FontStyle: Roboto-Italic must
// stay at index 2 to be found for FontStyle::Italic.
constexpr const char* kStems[] = {"Roboto-Regular", "Roboto-Bold", "Roboto-Italic", "Roboto-BoldItalic"};

// The build's generated asset at `path`, as the service would serve it.
quillmere::utils::FetchResult asset_bytes(const std::string& path) {
  // Request paths begin with a slash, and joining an absolute path with operator/ would discard
  // the folder on its left. relative_path drops the slash, so /assets/fonts/fonts.json is looked
  // up below KAVELO_ASSET_BASE_DIR.
  std::ifstream in(std::filesystem::path(KAVELO_ASSET_BASE_DIR) / std::filesystem::path(path).relative_path(),
                   std::ios::binary);
  // A file that cannot be opened becomes an error result, so an absent asset takes the load's
  // failure path instead of arriving as an empty body.
  if (!in) return std::unexpected("HTTP error: 404 Not Found");
  // Stream buffer iterators copy the raw bytes; formatted extraction would skip bytes that look
  // like whitespace and corrupt the binary files.
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Serves files below the build's asset folder unless a path is overridden; records each path with the
// value of the changed flag at that moment, then clears the flag.
class ScriptedFetch {
 public:
  explicit ScriptedFetch(FontsChanged flag) : flag_(std::move(flag)) {}

  void serve(std::string path, std::string body) { bodies_[std::move(path)] = std::move(body); }
  void fail(std::string path, std::string error) { errors_[std::move(path)] = std::move(error); }

  // The returned callable keeps a pointer to this object, so the object has to stay where it is
  // and outlive the loads that use the callable.
  AsyncFetch fetch() {
    return [this](std::string path, std::function<void(quillmere::utils::FetchResult)> done) {
      // Reading and resetting in one step makes a true entry mean that the flag was set after the
      // previous request and before this one. The mutable borrow is a temporary that ends with
      // this statement, before done can run code that borrows the flag itself.
      const bool changed = std::exchange(*flag_.borrow_mut(), false);
      requests_.push_back(path);
      changed_before_.push_back(changed);
      // The answer is given before the fetch returns. Path and flag are recorded first because an
      // answer may itself start the next fetch, and the log has to keep the order of asking.
      done(answer(path));
    };
  }
  const std::vector<std::string>& requests() const { return requests_; }
  const std::vector<bool>& changed_before() const { return changed_before_; }

 private:
  quillmere::utils::FetchResult answer(const std::string& path) const {
    // A scripted error wins over a scripted body, and both win over the file on disk.
    if (auto error = errors_.find(path); error != errors_.end()) return std::unexpected(error->second);
    if (auto body = bodies_.find(path); body != bodies_.end()) {
      return std::vector<std::uint8_t>(body->second.begin(), body->second.end());
    }
    return asset_bytes(path);
  }

  FontsChanged flag_;
  std::map<std::string, std::string> bodies_;
  std::map<std::string, std::string> errors_;
  std::vector<std::string> requests_;
  std::vector<bool> changed_before_;
};

std::string config_with_variants(std::string_view variants) {
  return R"({"defaultFont": "roboto", "fonts": [{"id": "roboto", "name": "Roboto", "sdf": true, "vector": true,
      "variants": )" + std::string(variants) + "}]}";
}

// Member order matters here: scripted is built from fonts_changed, and loads from all the members
// above it. Destruction runs the other way, so loads goes before the context it spawns on and the
// fetch object its callable points to. The copies of fonts_changed share one value, which is how
// scripted sees what the loads set.
struct Engine {
  boost::asio::io_context context;
  SharedFontLoader store;
  FontsChanged fonts_changed;
  ScriptedFetch scripted{fonts_changed};
  FontLoads loads{store, fonts_changed, TaskSpawner(context), scripted.fetch()};

  void run() {
    // A context that ran out of work stays stopped, and run would then return at once. Restarting
    // first lets a test call this again after queueing more loads.
    context.restart();
    context.run();
  }
};

// Metadata comes before the image, in the order the loader asks for them: Roboto-Bold gives
// /assets/fonts/Roboto-Bold-sdf/Roboto-Bold.js and then the .png beside it.
std::vector<std::string> sdf_files(std::string_view stem) {
  const std::string folder = "/assets/fonts/" + std::string(stem) + "-sdf/" + std::string(stem);
  return {folder + ".js", folder + ".png"};
}

std::vector<std::string> vector_files(std::string_view stem) {
  std::vector<std::string> files;
  // No separator is added between folder and file, so the entries of kVectorAtlasFiles have to
  // bring their own leading slash, as in /assets/fonts/Roboto-Italic-vector/curves.bin.
  for (auto file : kVectorAtlasFiles) files.push_back("/assets/fonts/" + std::string(stem) + "-vector" + std::string(file));
  return files;
}

// Builds the full expected request log: the configuration, four SDF atlases of two files, then
// four vector atlases of five, which makes 1 + 8 + 20 = 29 entries. The list of flag values grows
// in step with the paths, so an index means the same request in both.
TEST(InitialFontLoad, LoadsEveryStyleOfTheDefaultFontSdfFirst) {
  Engine engine;
  engine.loads.start_initial_font_load();
  EXPECT_THAT(engine.scripted.requests(), IsEmpty());  // nothing runs until the host polls
  engine.run();

  std::vector<std::string> expected{"/assets/fonts/fonts.json"};
  std::vector<bool> changed{false};
  for (auto stem : kStems) {
    for (const auto& file : sdf_files(stem)) expected.push_back(file);
    changed.insert(changed.end(), {false, false});
  }
  for (auto stem : kStems) {
    for (const auto& file : vector_files(stem)) expected.push_back(file);
    changed.insert(changed.end(), {false, false, false, false, false});
  }
  // The flag is set after each stored atlas: the first fetch of every atlas but the first sees it.
  for (std::size_t atlas = 1; atlas < 8; ++atlas) changed[atlas <= 4 ? 1 + 2 * atlas : 9 + 5 * (atlas - 4)] = true;
  EXPECT_THAT(engine.scripted.requests(), ElementsAreArray(expected));
  EXPECT_THAT(engine.scripted.changed_before(), ElementsAreArray(changed));
  EXPECT_TRUE(*engine.fonts_changed.borrow());  // after the last one
  EXPECT_FALSE(engine.store.is_borrowed());

  const auto store = engine.store.borrow();
  EXPECT_TRUE(store->has_config());
  EXPECT_TRUE(store->font_ready("roboto"));
  EXPECT_FALSE(store->fonts_loading());
  EXPECT_GT(store->font_metrics_for("roboto", true, true).cap_height, 0.0f);
}

// A style set to null is treated like one left out: neither is fetched, and neither gets a load
// state. The order of SDF atlases first, vector atlases second holds for a partial set of styles
// too.
TEST(InitialFontLoad, DeclaredVariantsDecideTheLoads) {
  struct Case {
    const char* name;
    const char* variants;
    std::vector<FontStyle> styles;
  };
  const Case cases[] = {
      {"regular alone", R"({"regular": "Roboto-Regular"})", {FontStyle::Regular}},
      {"bold null", R"({"regular": "Roboto-Regular", "bold": null, "italic": "Roboto-Italic"})",
       {FontStyle::Regular, FontStyle::Italic}},
  };
  for (const auto& c : cases) {
    // A new engine for each case, because atlases stored by one case would keep the next from
    // loading them.
    Engine engine;
    engine.scripted.serve("/assets/fonts/fonts.json", config_with_variants(c.variants));
    engine.loads.start_initial_font_load();
    engine.run();
    std::vector<std::string> expected{"/assets/fonts/fonts.json"};
    for (FontStyle style : c.styles) {
      for (const auto& file : sdf_files(kStems[static_cast<int>(style)])) expected.push_back(file);
    }
    for (FontStyle style : c.styles) {
      for (const auto& file : vector_files(kStems[static_cast<int>(style)])) expected.push_back(file);
    }
    EXPECT_THAT(engine.scripted.requests(), ElementsAreArray(expected)) << c.name;
    const auto store = engine.store.borrow();
    EXPECT_TRUE(store->font_ready("roboto")) << c.name;
    // A stored atlas has no load state either, so this check alone would not tell an undeclared
    // Bold from a loaded one; the request list above rules out the load.
    EXPECT_EQ(store->load_state(AtlasKind::Sdf, "roboto", FontStyle::Bold), nullptr) << c.name;
  }
}

// Covers two ways to fail: a download that returns an error, whose text is kept unchanged, and a
// download that succeeds with two bytes that do not parse, whose text gets a prefix. Neither stops
// the atlases that follow.
TEST(InitialFontLoad, FailuresEndAsFailedWithTheLoadersText) {
  Engine engine;
  engine.scripted.fail("/assets/fonts/Roboto-Bold-sdf/Roboto-Bold.png", "HTTP error: 404 Not Found");
  engine.scripted.serve("/assets/fonts/Roboto-Italic-vector/curves.bin", "xy");
  engine.loads.start_initial_font_load();
  engine.run();
  const auto store = engine.store.borrow();
  const auto* bold = store->load_state(AtlasKind::Sdf, "roboto", FontStyle::Bold);
  ASSERT_NE(bold, nullptr);
  EXPECT_EQ(std::get<AtlasFailed>(*bold).message, "HTTP error: 404 Not Found");
  const auto* italic = store->load_state(AtlasKind::Vector, "roboto", FontStyle::Italic);
  ASSERT_NE(italic, nullptr);
  EXPECT_THAT(std::get<AtlasFailed>(*italic).message, ::testing::StartsWith("Vector atlas parse error: "));
  EXPECT_FALSE(store->fonts_loading());
  // SDF and vector loads of one style are tracked apart, so Bold still gets its vector atlas after
  // its SDF image failed.
  EXPECT_TRUE(store->vector_atlas_loaded("roboto", FontStyle::Bold));
  EXPECT_TRUE(store->font_ready("roboto"));  // the failed styles stand in as Regular
}

// With no entry to take file names from, the default font is recorded as failed for both atlas
// kinds. That leaves a final state, so fonts_loading does not stay true for a font that cannot
// arrive.
TEST(InitialFontLoad, UnlistedDefaultFontFailsWithoutFetching) {
  Engine engine;
  engine.scripted.serve("/assets/fonts/fonts.json", R"({"defaultFont": "missing", "fonts": []})");
  engine.loads.start_initial_font_load();
  engine.run();
  EXPECT_THAT(engine.scripted.requests(), ElementsAre("/assets/fonts/fonts.json"));
  const auto store = engine.store.borrow();
  const auto* state = store->load_state(AtlasKind::Sdf, "missing", FontStyle::Regular);
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(std::get<AtlasFailed>(*state).message, "Font not listed: missing");
  EXPECT_TRUE(store->vector_failed("missing", FontStyle::Regular));
  EXPECT_FALSE(store->fonts_loading());
}

TEST(InitialFontLoad, ConfigurationFailureIsLoggedOnceAndLeavesTheStore) {
  Engine engine;
  // Placed before the load so that the end of the test can show the request surviving a failed
  // configuration.
  engine.store.borrow_mut()->request_font("roboto");
  engine.scripted.fail("/assets/fonts/fonts.json", "Fetch error: connection refused");
  kavelo::testing::LogCapture log("warn");
  engine.loads.start_initial_font_load();
  engine.run();
  EXPECT_THAT(log.lines(),
              ElementsAre("warning quillmere_plugin_text_element::font_loader: Fetch error: connection refused"));
  EXPECT_THAT(engine.scripted.requests(), ElementsAre("/assets/fonts/fonts.json"));
  const auto store = engine.store.borrow();
  EXPECT_FALSE(store->has_config());
  EXPECT_THAT(store->pending_requests(), ElementsAre("roboto"));
  EXPECT_FALSE(*engine.fonts_changed.borrow());
}

// Draining empties the pending list even when no font is listed, so an early request is not kept
// for later: it has to be made again once the configuration is in.
TEST(FontRequests, RequestsBeforeTheConfigurationAreDropped) {
  Engine engine;
  engine.store.borrow_mut()->request_font("roboto");
  engine.loads.drain_font_requests();  // nothing listed yet
  EXPECT_THAT(engine.loads.sdf_load_queue(), IsEmpty());
  engine.run();
  EXPECT_THAT(engine.scripted.requests(), IsEmpty());
  EXPECT_THAT(engine.store.borrow()->pending_requests(), IsEmpty());
}

TEST(FontRequests, DrainQueuesDeclaredStylesAndLoadsEachKeyOnce) {
  Engine engine;
  engine.scripted.serve("/assets/fonts/fonts.json",
                        R"({"defaultFont": "roboto", "fonts": [
      {"id": "roboto", "name": "Roboto", "variants": {"regular": "Roboto-Regular"}},
      {"id": "slanted", "name": "Slanted", "variants": {"regular": "Roboto-Italic", "italic": "Roboto-BoldItalic"}}]})");
  engine.loads.start_initial_font_load();
  engine.run();
  const std::size_t initial = engine.scripted.requests().size();
  // One configuration, two SDF files and five vector files of the default font's single style.
  EXPECT_EQ(initial, 1u + 2u + 5u);

  {
    // The mutable borrow ends with this block, because the drain below has to borrow the store
    // itself. The repeated request checks that a font is queued once.
    auto store = engine.store.borrow_mut();
    store->request_font("slanted");
    store->request_font("slanted");
    store->request_font("unlisted");  // asks for the default font, which is ready: nothing
  }
  engine.loads.drain_font_requests();
  EXPECT_THAT(engine.loads.sdf_load_queue(),
              ElementsAre(FontKey{"slanted", FontStyle::Regular}, FontKey{"slanted", FontStyle::Italic}));
  // The keys are marked as loading by the drain itself, before the context is polled, so a second
  // request in the same frame can see that the load is under way.
  EXPECT_TRUE(engine.store.borrow()->sdf_loading("slanted", FontStyle::Italic));
  engine.run();
  std::vector<std::string> expected;
  // The variant value names the files, not the font id: slanted takes its regular style from
  // Roboto-Italic and its italic style from Roboto-BoldItalic.
  for (auto stem : {"Roboto-Italic", "Roboto-BoldItalic"}) {
    for (const auto& file : sdf_files(stem)) expected.push_back(file);
  }
  for (auto stem : {"Roboto-Italic", "Roboto-BoldItalic"}) {
    for (const auto& file : vector_files(stem)) expected.push_back(file);
  }
  // Skips the start-up requests and compares what the drain caused: two SDF atlases of two files
  // and two vector atlases of five, 14 in all.
  EXPECT_THAT(std::vector<std::string>(engine.scripted.requests().begin() + initial, engine.scripted.requests().end()),
              ElementsAreArray(expected));
  EXPECT_TRUE(engine.store.borrow()->font_ready("slanted"));

  // Later frames start nothing for keys that loaded.
  engine.loads.start_font_loads();
  engine.run();
  EXPECT_EQ(engine.scripted.requests().size(), initial + expected.size());
}

TEST(FontRequests, FailedKeysAreNeverTriedAgain) {
  Engine engine;
  engine.scripted.serve("/assets/fonts/fonts.json", config_with_variants(R"({"regular": "Nothing-Here"})"));
  engine.loads.start_initial_font_load();
  engine.run();
  const std::size_t after_start = engine.scripted.requests().size();
  // Puts the failed key straight into the queue, past the request and drain steps, so
  // start_font_loads itself has to turn it away.
  engine.loads.sdf_load_queue().push_back(FontKey{"roboto", FontStyle::Regular});
  engine.loads.start_font_loads();
  engine.run();
  EXPECT_EQ(engine.scripted.requests().size(), after_start);
  EXPECT_TRUE(engine.store.borrow()->sdf_failed("roboto", FontStyle::Regular));
}

TEST(FontLoadsDeathTest, BorrowHeldAcrossASuspensionStopsTheProgram) {
  // The threadsafe style runs the statement in a newly started process instead of a bare fork,
  // which matters when other threads may exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        Engine engine;
        std::optional<quillmere::core::Ref<FontLoader>> held;
        // The borrow is taken while the load is suspended in its first fetch and kept past its resumption.
        AsyncFetch holding = [&](std::string, std::function<void(quillmere::utils::FetchResult)> done) {
          // The borrow is kept in a variable outside the callback, so it is still held when the
          // task resumes and needs the store to put the configuration in. That conflict ends the
          // program with the expected message.
          held.emplace(engine.store.borrow());
          const std::string config = config_with_variants(R"({"regular": "Roboto-Regular"})");
          done(std::vector<std::uint8_t>(config.begin(), config.end()));
        };
        FontLoads loads(engine.store, engine.fonts_changed, TaskSpawner(engine.context), holding);
        loads.start_initial_font_load();
        engine.run();
      },
      "already borrowed");
}

// An own task set torn down in the middle of a load: the task ends, never resumed, whether its download
// is still out or has answered and was not yet polled, and its download is cancelled.
class OwnTaskSetTeardown : public ::testing::Test {
 protected:
  // Holds every download until the test answers it.
  AsyncFetch held_fetch() {
    // Returns without answering, which leaves the task suspended. paths and held grow together, so
    // the same index gives a download's path and its callback.
    return [this](std::string path, std::function<void(quillmere::utils::FetchResult)> done) {
      paths.push_back(std::move(path));
      held.push_back(std::move(done));
    };
  }
  // Runs the start-up task until the configuration is in and the first atlas file is asked for.
  void answer_configuration(OwnTaskSet& tasks) {
    tasks.poll();
    // A failed ASSERT in a helper leaves the helper but not the test that called it.
    ASSERT_EQ(held.size(), 1u);
    // The answer just makes the task ready to resume; the poll after it is what runs the task on
    // to its next download.
    held.front()(config_bytes());
    tasks.poll();
  }
  static quillmere::utils::FetchResult config_bytes() {
    const std::string body = config_with_variants(R"({"regular": "Roboto-Regular"})");
    return std::vector<std::uint8_t>(body.begin(), body.end());
  }

  SharedFontLoader store;
  FontsChanged fonts_changed;
  std::vector<std::string> paths;
  std::vector<std::function<void(quillmere::utils::FetchResult)>> held;
};

TEST_F(OwnTaskSetTeardown, ATaskWaitingForItsDownloadEndsWhenTheDownloadAnswers) {
  std::stop_token cancel;
  {
    OwnTaskSet tasks;
    // The token is taken while the set exists, but it shares ownership of the stop state, so it
    // can still be asked after the set is destroyed.
    cancel = tasks.cancel_token();
    FontLoads loads(store, fonts_changed, tasks.spawner(), tasks.fetch_for_tasks(held_fetch()));
    loads.start_initial_font_load();
    tasks.poll();
    ASSERT_THAT(paths, ElementsAre("/assets/fonts/fonts.json"));
    EXPECT_FALSE(cancel.stop_requested());
  }
  EXPECT_TRUE(cancel.stop_requested());
  // loads and tasks are both gone here, so a count above 1 shows that the suspended task's own
  // handle to the store remains. Answering the download is what releases it.
  EXPECT_GT(store.use_count(), 1) << "the task is still waiting for its download";
  held.front()(config_bytes());
  held.clear();
  EXPECT_EQ(store.use_count(), 1) << "the task's frame is gone";
  EXPECT_FALSE(store.borrow()->has_config()) << "the answer was never handed to the task";
  EXPECT_EQ(paths.size(), 1u);
}

TEST_F(OwnTaskSetTeardown, AnAnswerNotYetPolledIsDroppedWithTheSet) {
  {
    OwnTaskSet tasks;
    FontLoads loads(store, fonts_changed, tasks.spawner(), tasks.fetch_for_tasks(held_fetch()));
    loads.start_initial_font_load();
    tasks.poll();
    ASSERT_EQ(held.size(), 1u);
    held.front()(config_bytes());
    // Dropping the callback leaves the set to decide how long the answered task lives, so the
    // count after the block tells whether the set destroyed it.
    held.clear();
    EXPECT_GT(store.use_count(), 1) << "the resumption waits in the set";
  }
  EXPECT_EQ(store.use_count(), 1);
  EXPECT_FALSE(store.borrow()->has_config());
}

// Counterpart to the two teardown tests: the same steps with a living set store the configuration
// and go on to the next download.
TEST_F(OwnTaskSetTeardown, WhileTheSetLivesTheLoadRunsToItsEnd) {
  OwnTaskSet tasks;
  FontLoads loads(store, fonts_changed, tasks.spawner(), tasks.fetch_for_tasks(held_fetch()));
  loads.start_initial_font_load();
  answer_configuration(tasks);
  EXPECT_TRUE(store.borrow()->has_config());
  EXPECT_EQ(paths.size(), 2u) << "the first atlas file is asked for";
}

// A task resumes only when its set is polled, once a frame: an atlas's files are fetched one after the
// other without waiting for a poll between them, and the atlas is stored at the first poll after its last
// file answered.
TEST_F(OwnTaskSetTeardown, AnAtlasTakesOnePollForAllItsFiles) {
  OwnTaskSet tasks;
  FontLoads loads(store, fonts_changed, tasks.spawner(), tasks.fetch_for_tasks(held_fetch()));
  loads.start_initial_font_load();
  answer_configuration(tasks);
  // Answers every download asked for, including those the answers themselves start, without polling.
  const auto answer_all = [this] {
    // Starts at the newest callback, the one still unanswered, and reads held.size() again on each
    // turn. After the configuration that is index 1, the metadata; answering it adds the image at
    // index 2, which the next turn answers.
    for (std::size_t next = held.size() - 1; next < held.size(); ++next) held[next](asset_bytes(paths[next]));
  };
  answer_all();
  EXPECT_THAT(paths, ElementsAre("/assets/fonts/fonts.json", sdf_files("Roboto-Regular")[0],
                                 sdf_files("Roboto-Regular")[1]));
  EXPECT_FALSE(store.borrow()->sdf_atlas_loaded("roboto", FontStyle::Regular)) << "stored only when polled";
  tasks.poll();
  EXPECT_TRUE(store.borrow()->sdf_atlas_loaded("roboto", FontStyle::Regular));
  answer_all();
  // Three paths were asked for before, the configuration and two SDF files; the vector files come
  // on top without a poll between them.
  EXPECT_EQ(paths.size(), 3 + kVectorAtlasFiles.size());
  tasks.poll();
  EXPECT_TRUE(store.borrow()->vector_atlas_loaded("roboto", FontStyle::Regular));
  EXPECT_FALSE(store.borrow()->fonts_loading());
}

TEST_F(OwnTaskSetTeardown, AFailedFileEndsItsAtlasWithoutFetchingTheRest) {
  OwnTaskSet tasks;
  FontLoads loads(store, fonts_changed, tasks.spawner(), tasks.fetch_for_tasks(held_fetch()));
  loads.start_initial_font_load();
  answer_configuration(tasks);
  ASSERT_EQ(paths.size(), 2u);
  // Index 0 was the configuration, so index 1 is the metadata of the SDF atlas.
  held[1](std::unexpected(std::string("Fetch error: connection refused")));
  EXPECT_EQ(paths.size(), 2u) << "the image is not asked for after its metadata failed";
  // The failure is recorded in this poll, and the same poll carries the task on to the vector
  // atlas.
  tasks.poll();
  const auto* state = store.borrow()->load_state(AtlasKind::Sdf, "roboto", FontStyle::Regular);
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(std::get<AtlasFailed>(*state).message, "Fetch error: connection refused");
  EXPECT_EQ(paths.size(), 3u) << "the vector atlas is asked for next";
}

}  // namespace
