/*
 * Checks how a board is loaded from the service or from a snapshot file, how snapshots are cached
 * on disk, and how a view is saved. The fixture keeps an environment map that each load reads
 * afresh, so a test steers a load by editing the map, forcing service answers or writing cache
 * files first. A load from the service gives a state, the events after it as commands, and the
 * board's record and saved view. The cache lies in a snapshots folder beside the session file.
 * Credentials set through set_board_api_auth outlive a load, so the fixture clears them around
 * each test.
 */
#include "kavelo/app/board/board_source.hpp"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "client/client_fixture.hpp"
#include "support/log_capture.hpp"
#include "support/test_folder.hpp"

namespace kavelo::app {
namespace {

using nlohmann::json;
using kavelo::testing::forced;
using kavelo::testing::run_awaitable;

namespace fs = std::filesystem;

// Reads the bytes unchanged. A file that cannot be opened gives an empty string, so callers that
// parse the result assert first that the file exists or rely on a load having written it.
std::string read_text(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Creates the parent folders first, as a test may write a cache file before any load has made the
// snapshots folder. The temporary stream closes at the end of its statement, so the text is on
// disk before the next load reads it.
void write_text(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

json state_of(const BoardSource& source) { return json::parse(source.state_text); }

// Matches a part of a line, because the log lines hold load times that differ from run to run.
bool contains_line(const std::vector<std::string>& lines, std::string_view part) {
  return std::ranges::any_of(lines, [&](const std::string& line) { return line.find(part) != std::string::npos; });
}

class BoardSourceTest : public kavelo::testing::ClientServiceTest {
 protected:
  void SetUp() override {
    ClientServiceTest::SetUp();
    clear_board_api_auth();
    folder_ = kavelo::testing::temp_folder_for_test("board-source-");
    // A run that was cut off before TearDown may have left files here, and an old cache file would
    // turn a cold load into a hit.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    // The session file's place also decides where the cache goes, so this keeps cached snapshots
    // inside the test's own folder.
    env_["QUILLMERE_SESSION_FILE"] = (folder_ / "session.json").string();
    env_["QUILLMERE_API"] = service->api_base();
    env_["QUILLMERE_EMAIL"] = "demo@kavelo.local";
    env_["QUILLMERE_PASSWORD"] = "demo";
  }
  void TearDown() override {
    clear_board_api_auth();
    fs::remove_all(folder_);
  }

  BoardSourceOptions options() const {
    BoardSourceOptions result;
    // The lookup owns a copy of the map as it is now. Edits to env_ after this call reach only the
    // options made later.
    result.env = [env = env_](std::string_view name) -> std::optional<std::string> {
      const auto found = env.find(std::string(name));
      if (found == env.end()) return std::nullopt;
      return found->second;
    };
    return result;
  }

  std::expected<BoardSource, std::string> load(const std::string& board_id) {
    return run_awaitable(load_board_source(board_id, options()));
  }

  // Spells out the cache path by hand. It holds only for ids that snapshot_file_stem leaves
  // unchanged, such as "demo-welcome".
  fs::path cache_file(const std::string& board_id) const { return folder_ / "snapshots" / (board_id + ".json"); }

  fs::path folder_;
  std::map<std::string, std::string> env_;
};

// A board with no snapshot yet opens with an empty state, and its events are asked for from the
// very start. With no snapshot there is nothing to cache.
TEST_F(BoardSourceTest, BoardWithoutSnapshotLoadsColdFromSeqZeroAndIsNotCached) {
  kavelo::testing::LogCapture log;
  auto source = load("demo-empty");
  ASSERT_TRUE(source) << source.error();
  EXPECT_EQ(state_of(*source), (json{{"entities", json::array()}}));
  ASSERT_TRUE(source->service);
  EXPECT_EQ(source->service->last_seq, 0);
  EXPECT_EQ(source->service->board_id, "demo-empty");
  EXPECT_TRUE(source->service->token.has_value());
  EXPECT_FALSE(fs::exists(cache_file("demo-empty")));
  const auto events = requests_to("/boards/demo-empty/events");
  ASSERT_FALSE(events.empty());
  EXPECT_NE(events.front().query.find("since=0"), std::string::npos) << events.front().query;
  EXPECT_TRUE(contains_line(log.lines(), "info kavelo::board: board demo-empty: cold load (")) ;
  EXPECT_TRUE(contains_line(log.lines(), " ms, 0 events)"));
}

// Three loads in a row: the first fills the cache, the second sends the cached etag and hits, and
// the third meets a forced snapshot with a new etag and must replace the cache file.
TEST_F(BoardSourceTest, ReopeningAnUnchangedBoardIsACacheHitThenAChangeIsStale) {
  auto cold = load("demo-welcome");
  ASSERT_TRUE(cold) << cold.error();
  ASSERT_TRUE(fs::exists(cache_file("demo-welcome")));
  const json cached = json::parse(read_text(cache_file("demo-welcome")));
  ASSERT_TRUE(cached["etag"].is_string());
  EXPECT_EQ(cached["seq"], 2);
  // The cache keeps the snapshot's own seq, 2, while last_seq also counts the event fetched after
  // it, 3. That is why a cache hit still reports one event.
  EXPECT_EQ(cold->service->last_seq, 3);
  EXPECT_EQ(cold->commands.size(), 1u) << "the one event after the snapshot";

  // Drops the first load's requests, so that the count of snapshot requests below covers the
  // second load alone.
  service->clear_records();
  {
    // The block ends this capture before the next one begins, which keeps the lines of the hit
    // apart from those of the stale load.
    kavelo::testing::LogCapture log;
    auto hit = load("demo-welcome");
    ASSERT_TRUE(hit) << hit.error();
    const auto snapshots = requests_to("/boards/demo-welcome/snapshots/latest");
    ASSERT_EQ(snapshots.size(), 1u);
    EXPECT_EQ(snapshots.front().header("if-none-match"), cached["etag"].get<std::string>());
    EXPECT_TRUE(contains_line(log.lines(), "board demo-welcome: cache HIT, all-in-one ("));
    EXPECT_TRUE(contains_line(log.lines(), " ms, 1 events)"));
    EXPECT_EQ(state_of(*hit), state_of(*cold));
    EXPECT_EQ(hit->service->last_seq, 3);
    EXPECT_EQ(hit->commands, cold->commands);
  }

  // The marker makes this state differ from the cached one, so a load that wrongly kept the cache
  // would show.
  const json changed_state = {{"entities", json::array()}, {"marker", 1}};
  ASSERT_TRUE(service->force("GET /boards/{id}/snapshots/latest",
                             forced(200, json{{"seq", 3}, {"state", changed_state}}.dump(), {{"ETag", "\"fresh\""}})));
  kavelo::testing::LogCapture log;
  auto stale = load("demo-welcome");
  ASSERT_TRUE(stale) << stale.error();
  EXPECT_TRUE(contains_line(log.lines(), "board demo-welcome: cache STALE (seq 2 → 3)"));
  EXPECT_EQ(state_of(*stale), changed_state);
  EXPECT_TRUE(stale->commands.empty()) << "no events after seq 3";
  const json rewritten = json::parse(read_text(cache_file("demo-welcome")));
  EXPECT_EQ(rewritten["etag"], "\"fresh\"");
  EXPECT_EQ(rewritten["seq"], 3);
  EXPECT_EQ(rewritten["state"], changed_state);
}

// Without a stored etag there is nothing to put in If-None-Match, so the service sends the whole
// snapshot. Its seq 2 replaces the cached 1, and the rewritten file now has an etag for the next
// load.
TEST_F(BoardSourceTest, CacheWithoutEtagSendsNoConditionAndGoesStale) {
  write_text(cache_file("demo-welcome"), R"({"seq": 1, "state": {"entities": []}})");
  kavelo::testing::LogCapture log;
  auto source = load("demo-welcome");
  ASSERT_TRUE(source) << source.error();
  const auto snapshots = requests_to("/boards/demo-welcome/snapshots/latest");
  ASSERT_EQ(snapshots.size(), 1u);
  EXPECT_FALSE(snapshots.front().header("if-none-match").has_value());
  EXPECT_TRUE(contains_line(log.lines(), "cache STALE (seq 1 → 2)"));
  EXPECT_TRUE(json::parse(read_text(cache_file("demo-welcome")))["etag"].is_string());
}

// Catching up from the cached seq 2 needs event 3. Once the service keeps events only from 4 on,
// the cache cannot be brought forward, so the load must end as a cold one and must not report a
// hit.
TEST_F(BoardSourceTest, EventsGapAfterTheCachedSeqDropsTheCacheAndLoadsCold) {
  ASSERT_TRUE(load("demo-welcome"));
  // The service has discarded the event right after the cached snapshot (seq 3).
  ASSERT_TRUE(service->set_min_retained_seq("demo-welcome", 4));
  kavelo::testing::LogCapture log;
  auto source = load("demo-welcome");
  ASSERT_TRUE(source) << source.error();
  EXPECT_FALSE(contains_line(log.lines(), "cache HIT"));
  EXPECT_TRUE(contains_line(log.lines(), "board demo-welcome: cold load ("));
  EXPECT_TRUE(fs::exists(cache_file("demo-welcome"))) << "the cold load caches the service's snapshot again";
}

// The snapshot and the events are required, and a failure of either fails the load with its own
// prefix. The board's record and saved view are optional and fall back.
TEST_F(BoardSourceTest, SnapshotFailureFailsTheLoad) {
  ASSERT_TRUE(service->force("GET /boards/{id}/snapshots/latest", forced(500, "{}")));
  auto source = load("demo-welcome");
  ASSERT_FALSE(source);
  EXPECT_TRUE(source.error().starts_with("snapshot failed: HTTP 500")) << source.error();
}

TEST_F(BoardSourceTest, EventsFailureFailsTheLoad) {
  ASSERT_TRUE(service->force("GET /boards/{id}/events", forced(503, "{}")));
  auto source = load("demo-empty");
  ASSERT_FALSE(source);
  EXPECT_TRUE(source.error().starts_with("events failed: HTTP 503")) << source.error();
}

// An empty colour or title counts as absent and gets the default. An empty grid type is a value of
// its own and stays, unlike the "lines" given when the record cannot be read. The numeric owner_id
// is not text, so it becomes empty.
TEST_F(BoardSourceTest, BoardRecordDefaultsAndKeepsAnEmptyGridType) {
  ASSERT_TRUE(service->force("GET /boards/{id}",
                             forced(200, R"({"background_color": "", "title": "", "grid_type": "", "owner_id": 7})")));
  auto source = load("demo-empty");
  ASSERT_TRUE(source) << source.error();
  EXPECT_EQ(source->background_color, "#f5f5f5");
  EXPECT_EQ(source->title, "Без названия");
  EXPECT_EQ(source->grid_type, "");
  EXPECT_EQ(source->owner_id, "");
}

TEST_F(BoardSourceTest, FailedBoardRequestGivesDefaults) {
  ASSERT_TRUE(service->force("GET /boards/{id}", forced(500, "{}")));
  auto source = load("demo-welcome");
  ASSERT_TRUE(source) << source.error();
  EXPECT_EQ(source->grid_type, "lines");
  EXPECT_EQ(source->background_color, "#f5f5f5");
  EXPECT_EQ(source->title, "Без названия");
}

// A view counts only if the status is good and x, y and zoom are all usable numbers. A zero or
// negative zoom is refused, but a positive one outside the camera's range is clamped: 1e30 fits a
// float and becomes 4, and 1e-9 becomes 0.02.
TEST_F(BoardSourceTest, SavedViewNeedsThreeNumbers) {
  struct Case {
    const char* name;
    std::optional<int> status;
    const char* body;
    std::optional<BoardView> view;
  };
  const Case cases[] = {
      {"all three numbers", 200, R"({"x": 10, "y": -5.5, "zoom": 2})", BoardView{10.0f, -5.5f, 2.0f}},
      {"no zoom", 200, R"({"x": 10, "y": 5})", std::nullopt},
      {"y is text", 200, R"({"x": 10, "y": "5", "zoom": 1})", std::nullopt},
      {"not an object", 200, R"([1, 2, 3])", std::nullopt},
      {"not JSON", 200, "view", std::nullopt},
      {"error status", 404, R"({"x": 1, "y": 2, "zoom": 3})", std::nullopt},
      // Numbers past the float range would open the board at an infinite zoom or place.
      {"zoom past the float range", 200, R"({"x": 1, "y": 2, "zoom": 1e300})", std::nullopt},
      {"x past the float range", 200, R"({"x": -1e39, "y": 2, "zoom": 1})", std::nullopt},
      {"zero zoom", 200, R"({"x": 1, "y": 2, "zoom": 0})", std::nullopt},
      {"negative zoom", 200, R"({"x": 1, "y": 2, "zoom": -2})", std::nullopt},
      {"zoom above the camera's range", 200, R"({"x": 1, "y": 2, "zoom": 1e30})", BoardView{1.0f, 2.0f, 4.0f}},
      {"zoom below the camera's range", 200, R"({"x": 1, "y": 2, "zoom": 1e-9})", BoardView{1.0f, 2.0f, 0.02f}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(service->force("GET /boards/{id}/view", forced(c.status, std::string(c.body))));
    auto source = load("demo-empty");
    // A view that is refused never fails the load; the board just opens without one.
    ASSERT_TRUE(source) << c.name << ": " << source.error();
    EXPECT_EQ(source->saved_view, c.view) << c.name;
  }
}

TEST_F(BoardSourceTest, EnvironmentChoosesTheSource) {
  const fs::path snapshot = folder_ / "board.json";
  write_text(snapshot, R"({"state": {"entities": [{"id": 1}]}})");
  struct Case {
    const char* name;
    std::vector<std::string> unset;
    bool with_snapshot;
    std::optional<std::string> error;
  };
  // If one credential is unset, the error names it. If address, e-mail and password are all unset
  // and no file is named either, the error lists both ways to give a source.
  const Case cases[] = {
      {"no e-mail", {"QUILLMERE_EMAIL"}, false, "QUILLMERE_EMAIL not set"},
      {"no password", {"QUILLMERE_PASSWORD"}, false, "QUILLMERE_PASSWORD not set"},
      {"nothing at all", {"QUILLMERE_API", "QUILLMERE_EMAIL", "QUILLMERE_PASSWORD"}, false,
       "set QUILLMERE_BOARD_ID (+API/EMAIL/PASSWORD) or QUILLMERE_SNAPSHOT"},
      {"the service wins over a snapshot file", {}, true, std::nullopt},
  };
  const auto saved = env_;
  for (const Case& c : cases) {
    // Each case starts from the full environment, or the names erased by one case would still be
    // gone in the next.
    env_ = saved;
    for (const auto& name : c.unset) env_.erase(name);
    if (c.with_snapshot) env_["QUILLMERE_SNAPSHOT"] = snapshot.string();
    auto source = load("demo-empty");
    if (c.error) {
      ASSERT_FALSE(source) << c.name;
      EXPECT_EQ(source.error(), *c.error) << c.name;
    } else {
      ASSERT_TRUE(source) << c.name << ": " << source.error();
      EXPECT_TRUE(source->service.has_value()) << c.name;
    }
  }
}

// The double's refusal of the sign-in must reach the caller as the load's error, marked by
// "login".
TEST_F(BoardSourceTest, WrongPasswordFailsWithTheSignInError) {
  env_["QUILLMERE_PASSWORD"] = "wrong";
  auto source = load("demo-empty");
  ASSERT_FALSE(source);
  EXPECT_TRUE(source.error().starts_with("login")) << source.error();
}

TEST_F(BoardSourceTest, StoredCredentialsWinOverTheEnvironment) {
  set_board_api_auth(service->api_base(), owner_token);
  // The environment now points at an address where nothing answers, so the load can succeed only
  // through the stored address and token. The empty list of logins shows that the token was used
  // as it is.
  env_["QUILLMERE_API"] = kavelo::testing::closed_api_base();
  auto source = load("demo-empty");
  ASSERT_TRUE(source) << source.error();
  EXPECT_EQ(source->service->api_base, service->api_base());
  EXPECT_EQ(source->service->token, owner_token);
  EXPECT_TRUE(requests_to("/login").empty());
}

TEST_F(BoardSourceTest, SnapshotFileWithOrWithoutState) {
  // Erasing the address alone is enough to turn to the snapshot file, although e-mail and password
  // remain set.
  env_.erase("QUILLMERE_API");
  struct Case {
    const char* name;
    const char* text;
    json state;
  };
  // The first file's state is taken out of its wrapper and its seq 4 is not used. The second has
  // no state member, so the whole document is the state.
  const Case cases[] = {
      {"with state", R"({"state": {"entities": [{"id": 1}]}, "seq": 4})", json{{"entities", {{{"id", 1}}}}}},
      {"without state", R"({"entities": [{"id": 2}]})", json{{"entities", {{{"id", 2}}}}}},
  };
  for (const Case& c : cases) {
    // Each case writes over the same file, so the load must read it anew each time.
    const fs::path file = folder_ / "file.json";
    write_text(file, c.text);
    env_["QUILLMERE_SNAPSHOT"] = file.string();
    auto source = load("ignored");
    ASSERT_TRUE(source) << c.name << ": " << source.error();
    EXPECT_EQ(state_of(*source), c.state) << c.name;
    EXPECT_FALSE(source->service) << c.name;
    EXPECT_FALSE(source->saved_view) << c.name;
    EXPECT_TRUE(source->commands.empty()) << c.name;
    EXPECT_EQ(source->grid_type, "lines") << c.name;
    EXPECT_EQ(source->title, "Без названия") << c.name;
  }
  // A file source never contacts the service and writes no cache.
  EXPECT_TRUE(service->requests().empty());
  EXPECT_FALSE(fs::exists(folder_ / "snapshots"));
}

// A file can fail at three points, each with its own text: it cannot be read, it is cut short, or
// it nests too deeply.
TEST_F(BoardSourceTest, SnapshotFileErrors) {
  env_.erase("QUILLMERE_API");
  const fs::path missing = folder_ / "missing.json";
  env_["QUILLMERE_SNAPSHOT"] = missing.string();
  auto unread = load("b");
  ASSERT_FALSE(unread);
  EXPECT_TRUE(unread.error().starts_with("read " + missing.string() + ": ")) << unread.error();

  const fs::path broken = folder_ / "broken.json";
  write_text(broken, "{\"entities\": [");
  env_["QUILLMERE_SNAPSHOT"] = broken.string();
  auto unparsed = load("b");
  ASSERT_FALSE(unparsed);
  EXPECT_TRUE(unparsed.error().starts_with("parse json: ")) << unparsed.error();

  // The 600 brackets are balanced, so this is well-formed JSON that only the depth limit refuses.
  write_text(broken, std::string(600, '[') + std::string(600, ']'));
  auto too_deep = load("b");
  ASSERT_FALSE(too_deep);
  EXPECT_EQ(too_deep.error(), "parse json: recursion limit exceeded");
}

TEST_F(BoardSourceTest, KeysGetTheirUrlsAndFailedKeysAreLogged) {
  // Three keys; the double presigns two of them and refuses the third.
  const json state = {{"entities",
                       {{{"id", 1}, {"components", {{{"type", "image"}, {"object_key", "k1"}}}}},
                        {{"id", 2}, {"components", {{{"type", "image"}, {"object_key", "k2"}}}}},
                        {{"id", 3}, {"components", {{{"type", "image"}, {"object_key", "k3"}}}}}}}};
  ASSERT_TRUE(service->force("GET /boards/{id}/snapshots/latest",
                             forced(200, json{{"seq", 0}, {"state", state}}.dump(), {{"ETag", "\"e\""}})));
  // The last argument lets the forced answer serve two requests. Which two keys get it depends on
  // the order in which the requests arrive, so the checks below count results and do not name the
  // failing key.
  ASSERT_TRUE(service->force("GET /boards/{id}/files/presign",
                             forced(200, R"({"url": "https://files.test/u"})", {}, 2)));
  kavelo::testing::LogCapture log;
  auto source = load("demo-empty");
  ASSERT_TRUE(source) << source.error();
  // The loader writes them beside the keys of the components it spawns.
  int with_url = 0;
  for (const auto& [key, url] : source->object_urls) {
    EXPECT_TRUE(key == "k1" || key == "k2" || key == "k3") << key;
    EXPECT_EQ(url, "https://files.test/u");
    ++with_url;
  }
  EXPECT_EQ(with_url, 2);
  // The refused key costs one warning, not the load: the board opens with the other two URLs.
  int warnings = 0;
  for (const auto& line : log.lines()) {
    if (line.starts_with("warning quillmere_client: presign k")) ++warnings;
  }
  EXPECT_EQ(warnings, 1);
  EXPECT_EQ(requests_to("/files/presign").size(), 3u);
}

// One character outside the plain set turns the whole id into the hex of its UTF-8 bytes, so "a/b"
// becomes 61 2f 62. "." and ".." are hexed too, although a dot within a longer id such as
// "A.b_c-9" is kept. An empty id stays empty.
TEST(SnapshotFileStem, KeepsPlainIdsAndHexesTheRest) {
  struct Case {
    std::string id;
    std::string stem;
  };
  const Case cases[] = {
      {"demo-welcome", "demo-welcome"},
      {"A.b_c-9", "A.b_c-9"},
      {"../x", "2e2e2f78"},
      {".", "2e"},
      {"..", "2e2e"},
      {"a/b", "612f62"},
      {"доска", "d0b4d0bed181d0bad0b0"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(snapshot_file_stem(c.id), c.stem) << c.id;
}

TEST(SnapshotCache, IdThatClimbsOutStaysInsideTheFolderAndWithoutEtagNothingIsWritten) {
  // The process id in the name keeps test processes that run at the same time out of each other's
  // folder.
  const fs::path folder = fs::temp_directory_path() / ("snapshot-cache-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  // The lookup refers to folder without copying it, so folder has to outlive each use of env, as
  // it does within this test.
  const quillmere::utils::EnvLookup env = [&](std::string_view name) -> std::optional<std::string> {
    if (name == "QUILLMERE_SESSION_FILE") return (folder / "conf" / "session.json").string();
    return std::nullopt;
  };
  const auto path = snapshot_dir(env, "../x");
  ASSERT_TRUE(path);
  // Despite its name, snapshot_dir gives the path of the board's file, and the parent of that path
  // is the snapshots folder.
  EXPECT_EQ(path->parent_path(), folder / "conf" / "snapshots");

  save_board_snapshot(env, "../x", std::string("e1"), 7, json{{"entities", json::array()}});
  EXPECT_TRUE(fs::exists(*path));
  // An unescaped "../x" would lead from conf/snapshots up to conf/x.json, so that file must not
  // appear.
  EXPECT_FALSE(fs::exists(folder / "conf" / "x.json"));
  auto cached = read_cached_snapshot(env, "../x");
  ASSERT_TRUE(cached);
  EXPECT_EQ(cached->etag, "e1");
  EXPECT_EQ(cached->seq, 7);

  // With no etag the save does nothing, and the file still holds seq 7 instead of 9.
  save_board_snapshot(env, "../x", std::nullopt, 9, json::object());
  EXPECT_EQ(read_cached_snapshot(env, "../x")->seq, 7) << "a snapshot without etag leaves the file alone";
  fs::remove_all(folder);
}

TEST(SnapshotCache, UnreadableFilesAreNoCache) {
  const fs::path folder = fs::temp_directory_path() / ("snapshot-bad-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  const quillmere::utils::EnvLookup env = [&](std::string_view name) -> std::optional<std::string> {
    if (name == "QUILLMERE_SESSION_FILE") return (folder / "session.json").string();
    return std::nullopt;
  };
  // Nothing has been written yet, so this is the plain case of no cache file.
  EXPECT_FALSE(read_cached_snapshot(env, "b"));
  write_text(folder / "snapshots" / "b.json", "not json");
  EXPECT_FALSE(read_cached_snapshot(env, "b"));
  write_text(folder / "snapshots" / "b.json",
             R"({"etag": "e", "seq": 1, "state": )" + std::string(600, '[') + std::string(600, ']') + "}");
  EXPECT_FALSE(read_cached_snapshot(env, "b")) << "a state nested past the limit is no cache";
  // Here the text is a JSON object and only its members have the wrong types. Such a file is still
  // a cache, with no etag, seq 0 and an empty entity list, unlike the files above.
  write_text(folder / "snapshots" / "b.json", R"({"etag": 5, "seq": "x"})");
  auto cached = read_cached_snapshot(env, "b");
  ASSERT_TRUE(cached);
  EXPECT_FALSE(cached->etag) << "an etag that is not a string does not count";
  EXPECT_EQ(cached->seq, 0);
  EXPECT_EQ(json::parse(cached->state_text), (json{{"entities", json::array()}}));
  // If no variable is set there is no place for a cache, and snapshot_dir returns nothing instead
  // of a path relative to the working directory.
  const quillmere::utils::EnvLookup no_home = [](std::string_view) { return std::optional<std::string>(); };
  EXPECT_FALSE(snapshot_dir(no_home, "b"));
  fs::remove_all(folder);
}

// A view save that gets no answer must end after about two seconds, without waiting for the
// service.
TEST_F(BoardSourceTest, BoundedViewSaveGivesUpAfterTwoSeconds) {
  local_service::ForcedAnswer silent;
  silent.silence = true;
  ASSERT_TRUE(service->force("POST /boards/{id}/view", silent));
  // The job's own end is timed; the abandoned request then winds down before the context runs out of work.
  boost::asio::io_context context;
  const auto started = std::chrono::steady_clock::now();
  std::optional<double> seconds;
  // The time is taken in the completion handler, at the moment the job ends. Taken after run(), it
  // would also include the abandoned request winding down.
  boost::asio::co_spawn(context,
                        save_board_view_bounded(service->api_base(), owner_token, "demo-welcome", BoardView{1, 2, 3}),
                        [&](std::exception_ptr) {
                          seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
                        });
  context.run();
  ASSERT_TRUE(seconds.has_value());
  // The bounds leave 0.3 s on either side of two seconds for timer and scheduling delays.
  EXPECT_GE(*seconds, 1.7);
  EXPECT_LE(*seconds, 2.3);
}

// Both save jobs send the same kind of body. They use different boards so that each request can be
// found by its path, and the values are exact in binary, so the floats compare equal after their
// trip through JSON.
TEST_F(BoardSourceTest, ViewSaveJobsPostTheView) {
  run_awaitable(save_board_view_task(service->api_base(), owner_token, "demo-welcome", BoardView{1.5f, -2, 0.5f}));
  run_awaitable(save_board_view_bounded(service->api_base(), owner_token, "demo-empty", BoardView{3, 4, 2}));
  const auto first = requests_to("/boards/demo-welcome/view");
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(json::parse(first.front().body), (json{{"x", 1.5}, {"y", -2.0}, {"zoom", 0.5}}));
  const auto second = requests_to("/boards/demo-empty/view");
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(json::parse(second.front().body), (json{{"x", 3.0}, {"y", 4.0}, {"zoom", 2.0}}));
}

}  // namespace
}  // namespace kavelo::app
