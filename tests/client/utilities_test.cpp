/*
 * Checks the client's helpers that need no service: base64url, SHA-256 and UUID text, the walks
 * over board JSON that find object keys and write URLs, and the readers for events and
 * participants. The object key tests follow the real order of work: collect_object_keys fills a
 * set of texts, a map from key to URL is made, and resolve_object_urls writes the URLs back into
 * the same JSON. collect_object_key_sites with its own resolve is a second route that must end in
 * the same result. Several tests build odd shapes, such as very deep nesting or colliding names,
 * where a walk that edits what it visits could go astray.
 */
#include <map>
#include <set>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "quillmere/client/board/object_keys.hpp"
#include "quillmere/client/events/commands_from_events.hpp"
#include "quillmere/client/rest/participant.hpp"
#include "quillmere/client/util/encoding.hpp"
#include "support/log_capture.hpp"

namespace {

namespace client = quillmere::client;
using nlohmann::json;

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// Writes two lowercase digits for each byte, high half first: 0xBA gives 11 and 10, hence "ba".
std::string hex(std::span<const std::uint8_t> bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  for (const auto byte : bytes) {
    text += digits[byte >> 4];
    text += digits[byte & 0x0F];
  }
  return text;
}

TEST(Base64Url, UrlSafeAlphabetWithoutPadding) {
  // The short rows cover one, two and three input bytes. The others aim at the two characters that
  // differ from plain base64: 0xFB 0xFF splits into the six-bit values 62, 63 and 60, which give
  // "-_8".
  const struct {
    std::vector<std::uint8_t> bytes;
    std::string text;
  } cases[] = {{bytes_of("abc"), "YWJj"}, {bytes_of("a"), "YQ"}, {bytes_of("ab"), "YWI"}, {{}, ""},
               {{0xFB, 0xFF}, "-_8"}, {{0xFB, 0xEF, 0xBE}, "----"}, {{0xFF, 0xFF, 0xFF}, "____"}};
  for (const auto& row : cases) EXPECT_EQ(client::base64url_encode(row.bytes), row.text) << row.text;
  std::vector<std::uint8_t> all(256);
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<std::uint8_t>(i);
  for (std::size_t n = 0; n < 40; ++n) {
    // Each length starts at another offset, so the contents vary. The furthest window is n = 39,
    // which ends at 39 * 5 + 39 = 234 and stays inside the 256 bytes.
    const auto text = client::base64url_encode(std::span(all).subspan(n * 5, n));
    // Three bytes make four characters, and a rest of one or two bytes makes two or three. For n =
    // 5 that is 4 * 1 + 3 = 7, where padded text would have 8.
    EXPECT_EQ(text.size(), 4 * (n / 3) + (n % 3 == 0 ? 0 : n % 3 + 1)) << n;
    EXPECT_EQ(text.find_first_of("=+/"), std::string::npos) << text;
  }
}

TEST(Sha256, DigestsTheStandardSamplesIncrementally) {
  // The third message is 56 bytes long. With the mandatory padding byte and the 8-byte length it
  // no longer fits one 64-byte block, so finish has to process a second one.
  const struct {
    std::string message;
    std::string digest;
  } cases[] = {
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
  };
  for (const auto& row : cases) {
    client::Sha256 whole;
    whole.update(row.message);
    EXPECT_EQ(hex(whole.finish()), row.digest);
    client::Sha256 pieces;
    // Feeding single bytes must give the same digest as one update. For the empty message the loop
    // does not run, so finish is called on an untouched hasher.
    for (const char c : row.message) pieces.update(std::string_view(&c, 1));
    EXPECT_EQ(hex(pieces.finish()), row.digest);
  }
  client::Sha256 million;
  // 1000 bytes are 15 blocks of 64 and 40 bytes over, so the first update leaves a partly filled
  // block that the next one must complete.
  const std::string chunk(1000, 'a');
  for (int i = 0; i < 1000; ++i) million.update(chunk);
  EXPECT_EQ(hex(million.finish()), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(UuidV4, HasTheVersionVariantAndShapeEveryTime) {
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    const auto uuid = client::new_uuid_v4_string();
    // Stops the test on a wrong length, since the fixed positions below would otherwise be read
    // out of range.
    ASSERT_EQ(uuid.size(), 36U);
    EXPECT_EQ(uuid[8], '-');
    EXPECT_EQ(uuid[13], '-');
    EXPECT_EQ(uuid[18], '-');
    EXPECT_EQ(uuid[23], '-');
    // Position 14 holds the version digit. Position 19 holds the variant, whose top two bits are
    // 10, which leaves 8, 9, a and b.
    EXPECT_EQ(uuid[14], '4');
    EXPECT_NE(std::string("89ab").find(uuid[19]), std::string::npos) << uuid;
    EXPECT_EQ(uuid.find_first_not_of("0123456789abcdef-"), std::string::npos) << uuid;
    seen.insert(uuid);
  }
  // The set swallows duplicates, so any repeated UUID would make it smaller than the number of
  // rounds.
  EXPECT_EQ(seen.size(), 1000U);
}

TEST(CollectObjectKeys, FindsEverySpellingOnceAndSkipsEmptyTexts) {
  // Names match whatever their case, even with U+212A, the Kelvin sign, whose lowercase is "k".
  // "object_key_count" and "key" do not match. "objectKey" holds an object here, so it yields no
  // key itself but is still searched, which finds "k4".
  const json board = {{"posterObjectKey", "k1"},
                      {"items", {{{"object_key", "k1"}}, {{"object_key", ""}}}},
                      {"deep", {{"OBJECT_KEY", "k2"}, {"poster_object_key", "k3"}, {"object_key_count", 5}}},
                      {"objectKey", {{"nested", {{"Object\u212Aey", "k4"}}}}},
                      {"key", "not-a-key"}};
  std::set<std::string> keys;
  client::collect_object_keys(board, keys);
  EXPECT_EQ(keys, (std::set<std::string>{"k1", "k2", "k3", "k4"}));
}

TEST(ResolveObjectUrls, AddsSnakeCaseUrlsOnlyForKnownKeys) {
  json board = {{"object_key", "k1"},
                {"poster_object_key", "k2"},
                {"posterObjectKey", "k1"},
                {"url", "stale"},
                {"children", {{{"thumb_object_key", "k1"}}}}};
  // Only k1 has a URL. "object_key" therefore overwrites the stale "url", while
  // "poster_object_key" with k2 gets nothing. "posterObjectKey" has a known key but is not in
  // snake case, so it gets no URL under either spelling.
  client::resolve_object_urls(board, {{"k1", "https://files/k1"}});
  EXPECT_EQ(board["url"], "https://files/k1");
  EXPECT_FALSE(board.contains("poster_url"));
  EXPECT_FALSE(board.contains("posterUrl"));
  EXPECT_EQ(board["children"][0]["thumb_url"], "https://files/k1");
  const json before = board;
  // With no known keys nothing is touched: URLs written earlier stay and are not cleared.
  client::resolve_object_urls(board, {});
  EXPECT_EQ(board, before);
}

// The URL replaces a container member that the walk has not entered yet; nothing of it may be visited.
TEST(ResolveObjectUrls, ReplacesANonStringMemberWithoutEnteringIt) {
  // Members are visited in name order, and "object_key" sorts before "url", so the old object is
  // overwritten while it still lies ahead of the walk. Its "deep" array and inner key must vanish
  // with it.
  json board = {{"object_key", "k1"}, {"url", {{"object_key", "k1"}, {"deep", {1, 2}}}}, {"a_object_key", "k1"}};
  client::resolve_object_urls(board, {{"k1", "https://files/k1"}});
  EXPECT_EQ(board, (json{{"object_key", "k1"}, {"url", "https://files/k1"}, {"a_object_key", "k1"},
                         {"a_url", "https://files/k1"}}));
}

// Two names can give one URL name; the later member in name order is stored last and stays.
TEST(ResolveObjectUrls, CollidingUrlNamesKeepTheLaterMember) {
  // Every "object_key" in a name becomes "url", so the first two names both give "a_url_url".
  // "a_url_object_key" sorts after "a_object_key_object_key", hence its k1 wins over k2.
  json board = {{"a_object_key_object_key", "k2"}, {"a_url_object_key", "k1"}, {"b_object_key", "k1"}};
  client::resolve_object_urls(board, {{"k1", "https://files/k1"}, {"k2", "https://files/k2"}});
  EXPECT_EQ(board["a_url_url"], "https://files/k1");
  EXPECT_EQ(board["b_url"], "https://files/k1");
}

// Many distinct keys, some already in the set: each text once, nothing lost, whatever the order met.
TEST(CollectObjectKeys, ManyDistinctKeysEachOnce) {
  json items = json::array();
  std::map<std::string, std::string> urls;
  for (int i = 0; i < 3000; ++i) {
    // The index wraps at 1500, so each key turns up in two items.
    const std::string key = "boards/b/" + std::to_string(i % 1500);
    items.push_back({{"object_key", key}, {"posterObjectKey", key + "p"}});
    urls[key] = "https://files/" + key;
  }
  // One entry is unrelated and one equals a key in the items. The total is then "already" plus
  // 1500 plain keys plus 1500 with the "p" ending, which is 3001.
  std::set<std::string> keys = {"already", "boards/b/7"};
  client::collect_object_keys(items, keys);
  EXPECT_EQ(keys.size(), 1U + 3000U) << "\"boards/b/7\" was there already";
  EXPECT_TRUE(keys.contains("already"));
  EXPECT_TRUE(keys.contains("boards/b/1499p"));
  client::resolve_object_urls(items, urls);
  for (int i = 0; i < 3000; ++i) {
    const std::string key = "boards/b/" + std::to_string(i % 1500);
    ASSERT_EQ(items[i]["url"], "https://files/" + key) << i;
    ASSERT_FALSE(items[i].contains("posterUrl")) << i;
  }
}

// The walks recurse only so deep and take a stack of their own below: keys on both sides of that depth
// are found and written, and a value nested far deeper than any call stack is walked to its bottom.
TEST(ObjectKeyWalks, KeysAtEveryDepth) {
  for (const int depth : {0, 1, 63, 64, 65, 66, 200, 200'000}) {
    json value = {{"object_key", "bottom"}, {"list", {1, {{"poster_object_key", "in-array"}}}}};
    for (int level = 0; level < depth; ++level) {
      // Layers alternate between an array, with the inner value at index 1, and an object, with it
      // under "x". The value is moved into its new layer, because copying it at each level would
      // make the deepest case far too slow.
      json wrapped = level % 2 == 0 ? json::array({1, std::move(value)}) : json{{"x", std::move(value)}};
      value = std::move(wrapped);
    }
    std::set<std::string> keys;
    client::collect_object_keys(value, keys);
    EXPECT_EQ(keys, (std::set<std::string>{"bottom", "in-array"})) << depth;
    client::resolve_object_urls(value, {{"bottom", "https://b"}, {"in-array", "https://a"}});
    // Goes down by a loop, since recursion in the test itself would overflow the stack at 200,000
    // levels. The outermost layer may be of either kind, so each step asks.
    const json* at = &value;
    while (!at->contains("object_key")) at = at->is_array() ? &(*at)[1] : &(*at)["x"];
    EXPECT_EQ((*at)["url"], "https://b") << depth;
    EXPECT_EQ((*at)["list"][1]["poster_url"], "https://a") << depth;
  }
}

// The walks read ahead of the element they are on: every element of arrays of any length is still visited
// once, whatever mix of scalars and containers it holds and in whatever order its elements were allocated.
TEST(ObjectKeyWalks, VisitEveryElementOfShortAndLongArrays) {
  for (const int length : {0, 1, 2, 4, 5, 6, 9, 40}) {
    for (const bool built_backwards : {false, true}) {
      json items = json::array();
      std::map<std::string, std::string> urls;
      std::set<std::string> expected;
      for (int i = 0; i < length; ++i) {
        // Building backwards inserts at the front in falling order. For length 3 the elements are
        // made as 2, 1, 0 yet end up as 0, 1, 2, so both builds hold the same contents and differ
        // only in the order of allocation.
        const int at = built_backwards ? length - 1 - i : i;
        const std::string key = "k" + std::to_string(at);
        json element = json{{"object_key", key}};
        // The index modulo 3 picks the kind: 0 stays an object, 1 is wrapped in an array, 2
        // becomes a bare number that adds no key.
        if (at % 3 == 1) element = json::array({std::move(element)});
        if (at % 3 == 2) element = at;
        if (at % 3 != 2) {
          expected.insert(key);
          urls[key] = "https://files/" + key;
        }
        items.insert(built_backwards ? items.begin() : items.end(), std::move(element));
      }
      std::set<std::string> keys;
      client::collect_object_keys(items, keys);
      EXPECT_EQ(keys, expected) << length << built_backwards;
      client::resolve_object_urls(items, urls);
      for (int at = 0; at < length; ++at) {
        const std::string url = "https://files/k" + std::to_string(at);
        // A number has no URL to read, so a ready-made object lets the shared comparison pass for
        // it. The real check for numbers is the one below, that the value is unchanged.
        const json& written = at % 3 == 0 ? items[at] : at % 3 == 1 ? items[at][0] : json{{"url", url}};
        EXPECT_EQ(written["url"], url) << length << built_backwards << at;
        if (at % 3 == 2) {
          EXPECT_EQ(items[at], at);
        }
      }
    }
  }
}

// Writing through the sites the key walk listed gives what the whole walk gives, also where a URL replaces a
// container holding later sites (also after URLs of the same object were written), where two names give one
// URL name, and on a value nested past the recursion.
TEST(ObjectKeySites, WriteWhatTheWholeWalkWrites) {
  json deep = {{"object_key", "k1"}};
  for (int level = 0; level < 300; ++level) deep = json{{"x", std::move(deep)}, {"a_object_key", "k2"}};
  const std::map<std::string, std::string> urls = {{"k1", "https://files/k1"}, {"k2", "https://files/k2"}};
  // All cases run through both routes. The array case adds an empty key, an uppercase name and the
  // bare text "object_key", which is an element and not a member name.
  const json cases[] = {
      {{"object_key", "k1"}, {"poster_object_key", "k2"}, {"posterObjectKey", "k1"}, {"url", "stale"},
       {"children", {{{"thumb_object_key", "k1"}}, {{"object_key", "unknown"}}}}},
      {{"object_key", "k1"}, {"url", {{"object_key", "k1"}, {"deep", {1, {{"b_object_key", "k2"}}}}}},
       {"z", {{"object_key", "k2"}}}},
      {{"a_object_key_object_key", "k2"}, {"a_url_object_key", "k1"}, {"b_object_key", "k1"}},
      {{"a_object_key", "k2"}, {"a_url", "stale"}, {"object_key", "k1"}, {"url", {{"object_key", "k2"}}}},
      json::array({{{"object_key", ""}}, {{"OBJECT_KEY", "k1"}}, 3, "object_key"}),
      deep,
  };
  for (const json& original : cases) {
    json walked = original;
    client::resolve_object_urls(walked, urls);
    json through_sites = original;
    std::set<std::string> keys;
    std::set<std::string> keys_of_walk;
    // The sites refer to places inside through_sites, which is why the later resolve call takes no
    // JSON. That value must stay alive and unchanged between the two calls.
    const client::ObjectKeySites sites = client::collect_object_key_sites(through_sites, keys);
    client::collect_object_keys(original, keys_of_walk);
    EXPECT_EQ(keys, keys_of_walk);
    client::resolve_object_urls(sites, urls);
    // The message is cut to 200 characters because the deep case would print hundreds of levels.
    EXPECT_EQ(through_sites, walked) << original.dump().substr(0, 200);
  }
}

// Builds the nesting the reader expects, payload, then actions, then one "forward" per action. A
// value that is not a list is put in as it is, so tests can pass malformed ones.
json event_with(std::vector<json> forward_lists) {
  json actions = json::array();
  for (auto& forward : forward_lists) actions.push_back({{"forward", std::move(forward)}});
  return {{"payload", {{"actions", std::move(actions)}}}};
}

TEST(CommandsFromEvents, CollectsForwardListsInOrder) {
  // The ids start at 2^32, so reading them through a 32-bit type would lose the upper half and
  // fail the comparison below.
  const json despawn_a = {{"type", "despawn"}, {"entity", 4294967296}};
  const json despawn_b = {{"type", "despawn"}, {"entity", 4294967297}};
  const json despawn_c = {{"type", "despawn"}, {"entity", 4294967298}};
  // A payload that is text and a "forward" that is an object are passed over silently, and the
  // commands around them keep their order.
  const std::vector<json> events = {event_with({json::array({despawn_a, despawn_b})}),
                                    json{{"payload", "odd"}},
                                    event_with({json::object(), json::array({despawn_c})})};
  const auto commands = client::commands_from_events(events);
  ASSERT_EQ(commands.size(), 3U);
  EXPECT_EQ(commands[0].entity().to_bits(), 4294967296U);
  EXPECT_EQ(commands[2].entity().to_bits(), 4294967298U);
}

TEST(CommandsFromEvents, OneBadCommandGivesNoneAndOneWarning) {
  kavelo::testing::LogCapture capture("warn");
  // The second event is valid by itself, yet its command is dropped too: one unreadable command
  // empties the result for the whole call, not just for its own event.
  const std::vector<json> events = {
      event_with({json::array({{{"type", "despawn"}, {"entity", 4294967296}}, {{"type", "explode"}}})}),
      event_with({json::array({{{"type", "despawn"}, {"entity", 4294967297}}})})};
  EXPECT_TRUE(client::commands_from_events(events).empty());
  const auto lines = capture.lines();
  ASSERT_EQ(lines.size(), 1U);
  EXPECT_THAT(lines[0], ::testing::HasSubstr("quillmere_client: commands_from_events: deserialize failed: "));
}

TEST(ParticipantsFromJson, ReadsLenientlyWithoutFallingBackFromANonStringName) {
  // Rows without a text user_id are left out, as is the bare text. A display_name of 5 gives an
  // empty name although a username is there, since the fallback applies only when display_name is
  // absent. An empty picture URL becomes nullopt.
  const std::vector<json> values = {{{"user_id", "u"}, {"username", "n"}},
                                    {{"display_name", "nobody"}},
                                    {{"user_id", "v"}, {"display_name", 5}, {"username", "n"}, {"profile_picture_url", ""}},
                                    {{"user_id", "w"}, {"display_name", "W"}, {"profile_picture_url", "http://p"}},
                                    {{"user_id", 7}},
                                    "text"};
  const auto participants = client::participants_from_json(values);
  EXPECT_EQ(participants, (std::vector<client::Participant>{{"u", "n", std::nullopt},
                                                            {"v", "", std::nullopt},
                                                            {"w", "W", "http://p"}}));
}

}  // namespace
