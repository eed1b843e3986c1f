// The board sources carry the snapshot state as checked text: what they accept, refuse and find on the way
// must be what the whole-document tree gave, and the loader must build the same world from the text.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "kavelo/app/board/board_loader.hpp"
#include "kavelo/app/board/board_source.hpp"
#include "quillmere/client/board/object_keys.hpp"
#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/components/json_decode.hpp"
#include "quillmere/renderer/host/host.hpp"
#include "quillmere/utils/clock.hpp"

namespace kavelo::app {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// What the tree path made of a snapshot file: the error, or the state.
std::expected<json, std::string> tree_state_of_file(std::string_view text) {
  // This is the yardstick for read_snapshot_text: parse the whole document, then take the state
  // out of it.
  auto parsed = quillmere::core::json_decode::parse_nested_json(text);
  if (!parsed) return std::unexpected("parse json: " + parsed.error());
  // Only the presence of the member counts, not its type, so {"state": 5} gives 5 and {"state":
  // null} gives null.
  if (parsed->is_object() && parsed->contains("state")) return std::move((*parsed)["state"]);
  // Without a state member the document itself is the state, even if it is an array or a string.
  return std::move(*parsed);
}

// Text that does not parse marks the test as failed and gives a null value, so the caller can go
// on to its own comparison.
json state_of(const std::string& state_text) {
  auto parsed = quillmere::core::json_decode::parse_nested_json(state_text);
  EXPECT_TRUE(parsed) << state_text;
  return parsed ? std::move(*parsed) : json();
}

struct TextCase {
  const char* name;
  std::string text;
};

// Texts around every rule the check applies, each read by the tree path too.
const TextCase tricky_texts[] = {
    {"state member", R"({"state": {"entities": [{"id": 1}]}, "seq": 4})"},
    {"state itself", R"( {"entities": [{"id": 2}]} )"},
    {"null state", R"({"state": null})"},
    {"state not an object", R"({"state": 5})"},
    {"array", "[1, 2]"},
    {"string", R"("text")"},
    {"empty object", "{}"},
    {"state twice", R"({"state": {"entities": []}, "state": {"entities": [{"id": 3}]}})"},
    {"escaped top name", R"({"st\u0061te": {"entities": [{"id": 4}]}})"},
    {"byte-order mark", "\xEF\xBB\xBF{\"entities\": []}"},
    {"overflowing number", R"({"entities": [{"id": 1e400}]})"},
    {"underflowing number", R"({"entities": [], "x": 1e-400})"},
    {"long integer", R"({"entities": [], "x": )" + std::string(320, '9') + "}"},
    {"number forms", R"({"a": [-0, 0.5e-3, 1E+2, -12.25, 10]})"},
    {"leading zero", R"({"a": 01})"},
    {"bare minus", R"({"a": -})"},
    {"bare fraction", R"({"a": 1.})"},
    {"bare exponent", R"({"a": 1e})"},
    {"leading point", R"({"a": .5})"},
    {"surrogate pair", R"({"a": "\ud83d\ude00"})"},
    {"lone high surrogate", R"({"a": "\ud83d"})"},
    {"lone low surrogate", R"({"a": "\ude00"})"},
    {"high surrogate and text", R"({"a": "\ud83dx"})"},
    {"bad hex", R"({"a": "\u12G4"})"},
    {"bad escape", R"({"a": "\x"})"},
    {"escapes", R"({"a": "\"\\\/\b\f\n\r\t\u00e9"})"},
    {"UTF-8", "{\"a\": \"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"}"},
    {"overlong UTF-8", "{\"a\": \"\xC0\x80\"}"},
    {"UTF-8 surrogate", "{\"a\": \"\xED\xA0\x80\"}"},
    {"past U+10FFFF", "{\"a\": \"\xF4\x90\x80\x80\"}"},
    {"cut UTF-8", "{\"a\": \"\xE2\x82\"}"},
    {"stray continuation", "{\"a\": \"\x80\"}"},
    {"raw tab in a string", "{\"a\": \"x\ty\"}"},
    {"literals", R"({"a": [true, false, null]})"},
    {"cut literal", R"({"a": tru})"},
    {"long literal", R"({"a": falsey})"},
    {"trailing text", "{} x"},
    {"trailing comma", "{},"},
    {"comma before close", R"({"a": 1,})"},
    {"comma in array", "[1,]"},
    {"lone comma", "{,}"},
    {"no colon", R"({"a" 1})"},
    {"unclosed", R"({"entities": [)"},
    {"empty text", ""},
    {"white space only", " \n"},
    {"too deep", std::string(600, '[') + std::string(600, ']')},
    {"deep in the state", R"({"state": {"entities": [], "x": )" + std::string(509, '[') + std::string(509, ']') + "}}"},
};

// The table holds no expected results. The tree reader supplies them, so both readers must accept
// the same texts, refuse the same texts and give the same error wording.
TEST(SnapshotTextSource, FileTextsReadAsTheTreeReadThem) {
  for (const TextCase& c : tricky_texts) {
    const auto expected = tree_state_of_file(c.text);
    const auto source = read_snapshot_text(c.text);
    // Depth has to be counted from the top of the document. In the last case 509 arrays lie within
    // the state object and the outer object, 511 levels in all, and a count begun at the state
    // would find one fewer.
    ASSERT_EQ(source.has_value(), expected.has_value())
        << c.name << ": " << (source ? std::string("read") : source.error());
    if (!expected) {
      EXPECT_EQ(source.error(), expected.error()) << c.name;
      continue;
    }
    // The source may keep the spacing and escapes of its input, so the two states are compared as
    // values and not as text.
    EXPECT_EQ(state_of(source->state_text), *expected) << c.name;
  }
}

class SnapshotTextCache : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("snapshot-text-" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    // The lookup holds its own copy of the folder. It answers for the session file alone, which
    // places the cache under this folder.
    env_ = [folder = folder_](std::string_view name) -> std::optional<std::string> {
      if (name == "QUILLMERE_SESSION_FILE") return (folder / "session.json").string();
      return std::nullopt;
    };
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Writes raw text to the very path that read_cached_snapshot looks up for board "b", so a test
  // can plant files that save_board_snapshot would never write. The path exists as long as env_
  // names a session file.
  void write_cache(const std::string& text) const {
    const fs::path path = *snapshot_dir(env_, "b");
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }

  fs::path folder_;
  quillmere::utils::EnvLookup env_;
};

// The cache as the tree path read it: none for a file that is no JSON object.
std::optional<CachedSnapshot> tree_cache_of(std::string_view text) {
  auto parsed = quillmere::core::json_decode::parse_nested_json(text);
  // A document that parses but is no object, such as an array, is no cache at all; wrong types
  // inside an object only lose that member.
  if (!parsed || !parsed->is_object()) return std::nullopt;
  CachedSnapshot cached;
  const json& value = *parsed;
  if (const auto etag = value.find("etag"); etag != value.end() && etag->is_string()) cached.etag = etag->get<std::string>();
  // A float such as 2.5 or a text leaves seq at its default. A non-negative integer is stored
  // unsigned, so 9223372036854775808, one past the signed maximum, must be caught here and becomes
  // 0, or the conversion would turn it negative.
  if (const auto seq = value.find("seq"); seq != value.end() && seq->is_number_integer()) {
    cached.seq = seq->is_number_unsigned() && seq->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)
                     ? 0
                     : seq->get<std::int64_t>();
  }
  // The check for the member comes first because operator[] on a const object must not be given an
  // absent name. A null state is kept as null; only an absent one becomes an empty entity list.
  const json state = value.contains("state") ? value["state"] : json{{"entities", json::array()}};
  // Keys are gathered from the state alone, so an object_key beside it in the file is not counted.
  quillmere::client::collect_object_keys(state, cached.object_keys);
  cached.state_text = state.dump();
  return cached;
}

TEST_F(SnapshotTextCache, FilesReadAsTheTreeReadThemWithTheSameKeys) {
  // The literal is split after \xAA because a hex escape takes every hex digit that follows, and
  // the "e" of "ey" would otherwise become part of it.
  const std::string kelvin_name = "\"object\xE2\x84\xAA" "ey\"";  // KELVIN SIGN lower-cases to "k"
  // Among these are key names in odd spellings, empty and numeric values under such names, and
  // names that just miss. Which of them count is decided by collect_object_keys on the tree, not
  // by this table.
  const TextCase cases[] = {
      {"written by the tree", json{{"etag", "e"}, {"seq", 3}, {"state", {{"entities", json::array()}}}}.dump()},
      {"spaced, seq first", "{\n  \"seq\": 9,\n  \"etag\": \"\\\"w/1\\\"\",\n  \"state\": {\"entities\": []}\n}\n"},
      {"no state", R"({"etag": "e", "seq": 1})"},
      {"null state", R"({"etag": "e", "state": null})"},
      {"etag not a string", R"({"etag": 5, "seq": "x", "state": {}})"},
      {"seq as a float", R"({"etag": "e", "seq": 2.5, "state": {}})"},
      {"seq past 64 signed bits", R"({"etag": "e", "seq": 9223372036854775808, "state": {}})"},
      {"negative seq", R"({"etag": "e", "seq": -4, "state": {}})"},
      {"not an object", R"([{"etag": "e"}])"},
      {"cut short", R"({"etag": "e", "seq": 1, "state": {"entities": [)"},
      {"not JSON", "not json"},
      {"too deep", R"({"etag": "e", "state": )" + std::string(600, '[') + std::string(600, ']') + "}"},
      {"keys of every spelling",
       R"({"etag": "e", "state": {"entities": [{"id": 1, "components": [{"type": "image", "object_key": "k1",
          "posterObjectKey": "k2", "OBJECT_KEY": "k3", "o_b_ject_key": "k4", "object_key_2": "", "objectkey": 7,
          "nested": {"deep": [{"file_object_key": "k\u0035"}]}}]}], "top_object_key": "k6", "objectke": "no"}})"},
      {"key name not plain ASCII",
       R"({"etag": "e", "state": {"entities": [{"id": 1, "components": [{"type": "image", )" + kelvin_name +
           R"(: "k7", "n\u00e4me": "x"}]}]}})"},
      {"escaped key name", R"({"etag": "e", "state": {"a": {"object\u005fkey": "k8"}}})"},
      {"keys outside the state", R"({"etag": "e", "object_key": "k9", "state": {"entities": []}})"},
  };
  for (const TextCase& c : cases) {
    // Each case overwrites the same cache file, so nothing of the case before it can be read back.
    write_cache(c.text);
    const auto expected = tree_cache_of(c.text);
    const auto cached = read_cached_snapshot(env_, "b");
    ASSERT_EQ(cached.has_value(), expected.has_value()) << c.name;
    if (!expected) continue;
    EXPECT_EQ(cached->etag, expected->etag) << c.name;
    EXPECT_EQ(cached->seq, expected->seq) << c.name;
    // The tree's state was written out again by dump(), so its text may differ from the file's,
    // and only the parsed values can be compared.
    EXPECT_EQ(state_of(cached->state_text), state_of(expected->state_text)) << c.name;
    EXPECT_EQ(cached->object_keys, expected->object_keys) << c.name;
  }
}

// The state is passed as text and has to come back whole from the file, which must hold the same
// document that the tree would have written.
TEST_F(SnapshotTextCache, ACacheWrittenFromTextIsReadBackAndMatchesTheTreeWriter) {
  // The id is 2^32 + 1, which no 32-bit number can hold, and the text holds a raw two-byte UTF-8
  // character; both must survive the trip.
  const std::string state_text = "{\"entities\": [{\"id\": 4294967297, \"components\": []}], \"t\": \"\xC3\xA9\"}";
  save_board_snapshot(env_, "b", std::string("\"e1\""), 12, std::string_view(state_text));
  const fs::path path = *snapshot_dir(env_, "b");
  std::ifstream file(path, std::ios::binary);
  const std::string written{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  const json tree_written = {{"etag", "\"e1\""}, {"seq", 12}, {"state", json::parse(state_text)}};
  EXPECT_EQ(json::parse(written), tree_written);

  const auto cached = read_cached_snapshot(env_, "b");
  ASSERT_TRUE(cached);
  EXPECT_EQ(cached->etag, "\"e1\"");
  EXPECT_EQ(cached->seq, 12);
  EXPECT_EQ(state_of(cached->state_text), json::parse(state_text));

  // The byte FF cannot occur in UTF-8. The save is dropped as a whole, so the entry written
  // before, with seq 12, is still there.
  save_board_snapshot(env_, "b", std::string("bad \xFF etag"), 13, std::string_view(state_text));
  EXPECT_EQ(read_cached_snapshot(env_, "b")->seq, 12) << "an etag that is not UTF-8 is not cached";
}

// Every entity of a world by wire id, with its components as the registry writes them.
std::map<std::uint64_t, std::vector<json>> world_picture(const quillmere::renderer::Host& host) {
  // Ordered by wire id, so two worlds compare equal whatever order their entities were created in.
  // Within an entity the order of components is compared as well.
  std::map<std::uint64_t, std::vector<json>> picture;
  for (const auto& [wire_id, entity] : host.world.entity_by_wire_id) {
    picture[wire_id] = host.component_registry->serialize_entity(host.world, entity);
  }
  return picture;
}

class SnapshotTextLoader : public ::testing::Test {
 protected:
  // Loads a board that is expected to open. If it does not, the error is recorded and null is
  // returned, so callers must assert on the pointer before they use it. The error text is
  // evaluated only on failure, since a successful result has none.
  std::unique_ptr<BoardInstance> load(BoardSource source) {
    BoardEngineOptions options;
    // The boards that a test compares get the same unmoving clock, so the time of loading cannot
    // make them differ. The options hold only a pointer to it, so a board must not outlive the
    // fixture.
    options.clock = &clock_;
    auto board = load_board(slots_, shared_, "b", std::move(source), std::move(options));
    EXPECT_TRUE(board) << board.error();
    return board ? std::move(*board) : nullptr;
  }

  quillmere::utils::ManualClock clock_{1'700'000'000'000};
  UiThreadSlots slots_;
  SharedBoardState shared_;
};

TEST_F(SnapshotTextLoader, TheDemoBoardBuildsTheSameWorldFromItsTextAsFromItsTree) {
  std::ifstream seed_file(KAVELO_DEMO_SEED, std::ios::binary);
  const json seed = json::parse(seed_file);
  std::size_t boards = 0;
  for (const json& board : seed["boards"]) {
    // Boards of the seed without a snapshot have no state to compare.
    if (!board.contains("snapshot")) continue;
    const json& state = board["snapshot"]["state"];
    BoardSource from_tree;
    // One source carries the state as a tree, the other as text in state_text, and load_board has
    // to treat both alike.
    from_tree.state = state;
    auto tree_board = load(std::move(from_tree));
    // Indented output with a seq beside the state makes the reader find the state inside a larger,
    // spaced text.
    auto file_source = read_snapshot_text(json{{"state", state}, {"seq", 1}}.dump(2));
    ASSERT_TRUE(file_source) << file_source.error();
    auto text_board = load(std::move(*file_source));
    ASSERT_TRUE(tree_board && text_board);
    const auto tree_world = world_picture(*tree_board->engine);
    // Two empty worlds would be equal too, so the comparison means something only if the board
    // really has entities.
    EXPECT_GT(tree_world.size(), 10u) << board["id"];
    EXPECT_EQ(world_picture(*text_board->engine), tree_world) << board["id"];
    ++boards;
  }
  // Guards against a seed in which the loop skipped every board and checked nothing.
  EXPECT_GT(boards, 0u);
}

TEST_F(SnapshotTextLoader, SpawnErrorsKeepTheirTextFromText) {
  // Generation 0 is no entity of the wire.
  const json state = {{"entities", {{{"id", 7}, {"components", {{{"type", "entity_type"}, {"entity_type", "shape"}}}}}}}};
  BoardSource from_tree;
  from_tree.state = state;
  // Calls load_board directly, because the fixture's load would count the expected error as a test
  // failure.
  auto tree_board = load_board(slots_, shared_, "b", std::move(from_tree));
  ASSERT_FALSE(tree_board);
  BoardSource from_text;
  from_text.state_text = state.dump();
  auto text_board = load_board(slots_, shared_, "b", std::move(from_text));
  ASSERT_FALSE(text_board);
  EXPECT_EQ(text_board.error(), tree_board.error());
  EXPECT_TRUE(text_board.error().starts_with("snapshot → commands: ")) << text_board.error();
}

TEST_F(SnapshotTextLoader, PresignedUrlsAreWrittenBesideTheKeysOfTheSpawnedComponents) {
  BoardSource source;
  source.state_text = R"({"entities": [{"id": 4294967297, "components": [
      {"type": "transform", "position": [0, 0], "rotation": 0, "scale": [1, 1]},
      {"type": "entity_type", "entity_type": "image"},
      {"type": "image.source", "object_key": "k1", "width": 10, "height": 10}]}]})";
  // Without its URL the image's component does not decode at all.
  source.object_urls = {{"k1", "https://files.test/1"}, {"k2", "https://files.test/2"}};
  auto board = load(std::move(source));
  ASSERT_TRUE(board);
  const auto picture = world_picture(*board->engine);
  const auto found = picture.find(4294967297);
  ASSERT_NE(found, picture.end());
  // Without this flag the loop would pass even if the image had lost its object_key and no URL had
  // been checked.
  bool image_seen = false;
  for (const json& component : found->second) {
    if (!component.contains("object_key")) continue;
    image_seen = true;
    EXPECT_EQ(component.value("url", ""), "https://files.test/1") << component.dump();
  }
  EXPECT_TRUE(image_seen);
}

// The loader opens a state's text through the direct reader and a source's tree through the ordering; with
// the URLs of object keys and the catch-up after the snapshot, both must build the same world.
TEST_F(SnapshotTextLoader, TextAndTreeBuildTheSameWorldWithUrlsAndCatchUp) {
  namespace core = quillmere::core;
  // The ids in this test are n * 2^32 + 1 for n from 1 to 5, so 8589934593 is the one with n = 2.
  // Their upper half is never 0, which an id such as 7 would have and be refused for.
  const auto entity = *core::Entity::from_bits(4294967297);
  const auto image = R"({"id": 4294967297, "components": [
      {"type": "transform", "position": [3, 4], "rotation": 0, "scale": [1, 1]},
      {"type": "entity_type", "entity_type": "image"},
      {"type": "image.source", "object_key": "k1", "width": 10, "height": 10}]})";
  const auto escaped_image = R"({"id": 8589934593, "components": [
      {"type": "transform", "position": [5, 6], "rotation": 0, "scale": [1, 1]},
      {"type": "entity_type", "entity_type": "image"},
      {"type": "image.source", "object\u005fkey": "k2", "width": 10, "height": 10}]})";
  const auto shape = R"({"id": 12884901889, "components": [
      {"type": "transform", "position": [7, 8], "rotation": 0, "scale": [1, 1]},
      {"type": "entity_type", "entity_type": "shape"},
      {"type": "bounds", "min": [-1, -1], "max": [1, 1]}]})";
  const auto grid = R"({"id": 17179869185, "components": [{"type": "grid"}, {"type": "layer.back"}]})";
  // A catch-up command that changes the first image after the snapshot, from position 3, 4 to 70,
  // 0.
  const std::vector<core::WorldCommand> moved{core::WorldCommand::SetComponent{
      entity, json{{"type", "transform"}, {"position", {70.0, 0.0}}, {"rotation", 0.0}, {"scale", {1.0, 1.0}}}}};
  // Here the catch-up brings the grid and removes the shape, so both the entities added and those
  // taken away after the snapshot are covered.
  const std::vector<core::WorldCommand> grid_later{
      core::WorldCommand::Spawn{*core::Entity::from_bits(21474836481), {json{{"type", "grid"}}}},
      core::WorldCommand::Despawn{*core::Entity::from_bits(12884901889)}};
  struct Case {
    const char* name;
    std::string state;
    std::vector<core::WorldCommand> later;
    // The number of components that should carry a url in the finished world. The URL map always
    // has two entries, but a case with only the k1 image expects 1.
    std::size_t urls = 0;
  };
  const std::vector<Case> cases{
      {"keys, an escaped key name and a shape", std::string(R"({"entities": [)") + image + "," + escaped_image + "," + shape + "]}", moved, 2},
      {"a grid in the snapshot", std::string(R"({"entities": [)") + grid + "," + image + "]}", {}, 1},
      {"a grid and a despawn in the catch-up", std::string(R"({"entities": [)") + shape + "," + image + "]}", grid_later, 1},
      // The later of two lists counts, which the direct reader leaves to the tree.
      {"a snapshot left to the tree", std::string(R"({"entities": [], "entities": [)") + escaped_image + "," + image + "]}", moved, 2},
  };
  const std::map<std::string, std::string> urls{{"k1", "https://files.test/1"}, {"k2", "https://files.test/2"}};
  for (const Case& c : cases) {
    // The two sources differ only in how they carry the state; URLs and later commands are the
    // same, so any difference between the worlds comes from the way the state was read.
    BoardSource from_tree;
    from_tree.state = state_of(c.state);
    from_tree.object_urls = urls;
    from_tree.commands = c.later;
    auto tree_board = load(std::move(from_tree));
    BoardSource from_text;
    from_text.state_text = c.state;
    from_text.object_urls = urls;
    from_text.commands = c.later;
    auto text_board = load(std::move(from_text));
    ASSERT_TRUE(tree_board && text_board) << c.name;
    const auto picture = world_picture(*text_board->engine);
    EXPECT_EQ(picture, world_picture(*tree_board->engine)) << c.name;
    // Counted apart from the comparison, because two worlds that had both lost their URLs would
    // still be equal.
    std::size_t urls_seen = 0;
    for (const auto& [wire_id, components] : picture) {
      for (const json& component : components) {
        if (component.contains("url")) ++urls_seen;
      }
    }
    const auto& host = *text_board->engine;
    // The grid is never written back: its entity is found by its component's type.
    const auto grids = std::ranges::count_if(host.world.world.entities(), [&host](quillmere::core::Entity entity) {
      return std::ranges::any_of(host.world.world.component_types(entity), [](quillmere::core::TypeId type) {
        return type.name() == "quillmere_plugins_grid::Grid";
      });
    });
    EXPECT_EQ(urls_seen, c.urls) << c.name;
    EXPECT_EQ(grids, 1) << c.name << ": one grid, the snapshot's, the catch-up's or the one put in front";
  }
}

// The text goes straight into state_text without passing read_snapshot_text, so the loader must
// find the broken JSON itself and report it with the same prefix as the file reader.
TEST_F(SnapshotTextLoader, AStateTextThatIsNoJsonFailsWithTheParsePrefix) {
  BoardSource source;
  source.state_text = R"({"entities": [{"id": 4294967297, "components": [)";
  auto board = load_board(slots_, shared_, "b", std::move(source));
  ASSERT_FALSE(board);
  EXPECT_TRUE(board.error().starts_with("parse json: ")) << board.error();
}

}  // namespace
}  // namespace kavelo::app
