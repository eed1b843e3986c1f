/*
 * Exercises the service's HTTP routes from outside: each test sends real requests with a demo
 * user's token and checks status, headers and body, and a few look at the state folder or the
 * request log as well. Most run on the seeded in-memory service of the fixture; those that need
 * other options drop it and start a new one. Signed addresses are taken from one answer and
 * requested next without a token, which ties uploads, presigning, downloads and PDF pages
 * together. The seed tests run services of their own, because a board that was already seeded
 * keeps its old content.
 */
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "quillmere/utils/text.hpp"

#include "local_service/service_fixture.hpp"
#include "lottie_samples.hpp"
#include "support/test_pdf.hpp"
#include "support/test_folder.hpp"

namespace kavelo::testing {
namespace {

using local_service::ForcedAnswer;
using local_service::LoginMode;
using nlohmann::json;

// The demo owner's credentials, which the seed provides; the login and request log tests share
// them.
const std::string login_body = R"({"email":"demo@kavelo.local","password":"demo"})";

// Each mode must hand the token out in its own place and in no other, so all three places are read
// for each row. EmptyCookie and None are logins that succeed with 200 and yet give the client no
// token.
TEST_F(ServiceTest, LoginHandsOutTheTokenInTheChosenMode) {
  struct Case {
    const char* name;
    LoginMode mode;
    bool in_body, in_header, in_cookie;
  };
  const Case cases[] = {
      {"body", LoginMode::Body, true, false, false},
      {"header", LoginMode::Header, false, true, false},
      {"cookie", LoginMode::Cookie, false, false, true},
      {"empty cookie", LoginMode::EmptyCookie, false, false, false},
      {"none", LoginMode::None, false, false, false},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    service->set_login_mode(row.mode);
    const auto response = call("POST", "/login", "", login_body);
    ASSERT_EQ(response.status, 200);
    // Parsed without exceptions, since a login that hands the token out elsewhere need not have a
    // JSON body.
    const auto body = json::parse(response.body, nullptr, false);
    std::optional<std::string> token;
    if (body.is_object() && body.contains("access_token")) token = body["access_token"].get<std::string>();
    EXPECT_EQ(token.has_value(), row.in_body);
    const auto authorization = response.header("Authorization");
    EXPECT_EQ(authorization.has_value(), row.in_header);
    // Drops the seven characters of "Bearer ".
    if (authorization) token = authorization->substr(7);
    bool cookie_with_token = false;
    for (const auto& cookie : response.headers_named("Set-Cookie")) {
      // "auth_token=" is 11 characters long, so index 11 is the first of the value. A ';' there
      // means that the cookie was set empty, which must not count as a token.
      if (cookie.starts_with("auth_token=") && cookie[11] != ';') {
        cookie_with_token = true;
        token = cookie.substr(11, cookie.find(';') - 11);
      }
    }
    EXPECT_EQ(cookie_with_token, row.in_cookie);
    if (token) {
      // Base64url carries 6 bits in a character: 32 bytes are 256 bits, and 256 / 6 rounds up to
      // 43 without padding.
      EXPECT_EQ(token->size(), 43u) << "32 bytes in Base64url";
      EXPECT_EQ(call("GET", "/me", *token).status, 200);
    }
  }
}

// Looks for a prefix of a name or of a part of the address, so that a query cannot list people by
// a fragment they have in common.
TEST_F(ServiceTest, UserSearchFindsPeopleOnlyFromTheStartOfANameOrAnAddressPart) {
  const auto found = [&](const std::string& query) {
    const auto response = call("GET", "/users/search?q=" + query, owner_token);
    EXPECT_EQ(response.status, 200) << query;
    std::vector<std::string> ids;
    for (const auto& user : json::parse(response.body)) ids.push_back(user["id"]);
    return ids;
  };
  using Ids = std::vector<std::string>;
  EXPECT_EQ(found("gue"), Ids{"demo-guest"});
  // Letter case does not matter, and a query may run across the '@' as long as it starts where a
  // part starts.
  EXPECT_EQ(found("GUEST@KAV"), Ids{"demo-guest"});
  EXPECT_EQ(found("%D0%93%D0%BE%D1%81"), Ids{"demo-guest"}) << "the start of the display name";
  EXPECT_EQ(found("kavelo").size(), 2u) << "an address part";
  // uest, avelo and ocal lie inside guest, kavelo and local but not at their start. The rows with
  // %40, which is '@', and with dots show that the signs between the parts match nothing on their
  // own.
  for (const char* query : {"%40", ".", "ab", "%40.%40", "gu.", "uest", "avelo", "%40kavelo", "ocal"}) {
    EXPECT_EQ(found(query), Ids{}) << query;
  }
}

TEST_F(ServiceTest, UserSearchAnswersAtMostTwentyUsers) {
  json users = json::array();
  // 30 users who all match "tester", more than the cap, so the cap and not the number of matches
  // decides the answer.
  for (int index = 0; index < 30; ++index) {
    const std::string name = "tester" + std::to_string(index);
    users.push_back({{"id", "user-" + name}, {"email", name + "@example.org"}, {"password", "x"}, {"username", name},
                     {"display_name", name}});
  }
  ASSERT_TRUE(service->seed(json{{"users", users}}));
  // A limit of 50 is cut to 20, while one below the cap, 5, is kept as asked.
  EXPECT_EQ(json::parse(call("GET", "/users/search?q=tester&limit=50", owner_token).body).size(), 20u);
  EXPECT_EQ(json::parse(call("GET", "/users/search?q=tester&limit=5", owner_token).body).size(), 5u);
}

TEST_F(ServiceTest, LoginRefusesAWrongPasswordWith401) {
  // The password differs from the right one only in the case of its first letter. The unknown
  // address on the next line must get the same status, so the answer does not tell which of the
  // two was wrong.
  EXPECT_EQ(call("POST", "/login", "", R"({"email":"demo@kavelo.local","password":"Demo"})").status, 401);
  EXPECT_EQ(call("POST", "/login", "", R"({"email":"nobody@kavelo.local","password":"demo"})").status, 401);
}

TEST_F(ServiceTest, TheCookieOfACookieLoginSignsLaterRequestsIn) {
  service->set_login_mode(LoginMode::Cookie);
  const auto login = call("POST", "/login", "", login_body);
  std::string cookie;
  for (const auto& value : login.headers_named("Set-Cookie")) {
    // Keeps name and value up to the first ';'. What follows are attributes for the browser, which
    // a Cookie header does not send back.
    if (value.starts_with("auth_token=")) cookie = value.substr(0, value.find(';'));
  }
  // Another cookie comes first, so the service has to search the list rather than read only its
  // start.
  const auto me = http_request(service->port(), "GET", "/api/v1/me", {{"Cookie", "theme=light; " + cookie}});
  ASSERT_EQ(me.status, 200);
  EXPECT_EQ(json::parse(me.body)["id"], "demo-user");
}

TEST_F(ServiceTest, RequestsWithoutAValidTokenGet401) {
  // No token, a made-up token and a board route without one must all end the same way.
  EXPECT_EQ(call("GET", "/me", "").status, 401);
  EXPECT_EQ(call("GET", "/me", "not-a-token").status, 401);
  EXPECT_EQ(call("GET", "/boards/demo-welcome", "").status, 401);
}

TEST_F(ServiceTest, DemoBoardsLoadWithTheirMetadata) {
  const auto board = call("GET", "/boards/demo-welcome", owner_token);
  ASSERT_EQ(board.status, 200);
  const auto value = json::parse(board.body);
  EXPECT_EQ(value["title"], "Добро пожаловать");
  EXPECT_EQ(value["owner_id"], "demo-user");
  EXPECT_EQ(value["grid_type"], "dots");
  EXPECT_EQ(value["background_color"], "#f5f5f5");
  EXPECT_EQ(call("GET", "/boards/no-such-board", owner_token).status, 404);
}

TEST_F(ServiceTest, PatchRenamesAndRefusesNonMembersWith403) {
  ASSERT_EQ(call("PATCH", "/boards/demo-welcome", owner_token, R"({"title":"Новое"})").status, 200);
  EXPECT_EQ(json::parse(call("GET", "/boards/demo-welcome", owner_token).body)["title"], "Новое");
  // The guest is no member of the empty board, as the members test shows by adding them, so the
  // request is understood but refused.
  EXPECT_EQ(call("PATCH", "/boards/demo-empty", guest_token, R"({"title":"x"})").status, 403);
}

TEST_F(ServiceTest, BadJsonGets400AndChangesNothing) {
  EXPECT_EQ(call("PATCH", "/boards/demo-welcome", owner_token, "{\"title\":").status, 400);
  // 100000 opening brackets are a body nested too deep to recurse into. The service has to answer
  // 400 and keep its stack.
  EXPECT_EQ(call("PATCH", "/boards/demo-welcome", owner_token, std::string(100000, '[')).status, 400);
  EXPECT_EQ(json::parse(call("GET", "/boards/demo-welcome", owner_token).body)["title"], "Добро пожаловать");
}

TEST_F(ServiceTest, SavedViewIsReturnedToTheUserWhoSavedIt) {
  // Both demo users' views of the welcome board come with the seed; no one has one of the empty board.
  EXPECT_EQ(json::parse(call("GET", "/boards/demo-welcome/view", owner_token).body),
            json::parse(R"({"x":150.0,"y":20.0,"zoom":1.0})"));
  EXPECT_EQ(json::parse(call("GET", "/boards/demo-welcome/view", guest_token).body),
            json::parse(R"({"x":150.0,"y":20.0,"zoom":1.0})"));
  EXPECT_EQ(call("GET", "/boards/demo-empty/view", owner_token).status, 404);
  // A null zoom is valid and must come back as null, not as 0 or the old 1.0. The last check shows
  // that views are kept for each user: the owner's is still the seeded one.
  ASSERT_EQ(call("POST", "/boards/demo-welcome/view", guest_token, R"({"x":10.5,"y":-2,"zoom":null})").status, 200);
  const auto view = call("GET", "/boards/demo-welcome/view", guest_token);
  ASSERT_EQ(view.status, 200);
  EXPECT_EQ(json::parse(view.body), json::parse(R"({"x":10.5,"y":-2,"zoom":null})"));
  EXPECT_EQ(json::parse(call("GET", "/boards/demo-welcome/view", owner_token).body),
            json::parse(R"({"x":150.0,"y":20.0,"zoom":1.0})"));
}

TEST_F(ServiceTest, MembersAreAnArrayWithUserRecordsAndOnlyTheOwnerAddsMembers) {
  const auto members = json::parse(call("GET", "/boards/demo-welcome/members", owner_token).body);
  ASSERT_TRUE(members.is_array());
  ASSERT_EQ(members.size(), 2u);
  // Index 1 is the owner, so the guest comes first in the list; a change of the list's order would
  // show here.
  EXPECT_EQ(members[1]["user_id"], "demo-user");
  EXPECT_EQ(members[1]["display_name"], "Демо");
  EXPECT_EQ(call("POST", "/boards/demo-welcome/members", guest_token, R"({"role":"viewer","user_id":"demo-user"})").status,
            403);
  EXPECT_EQ(call("POST", "/boards/demo-empty/members", owner_token, R"({"role":"viewer","user_id":"demo-guest"})").status,
            200);
  // The guest could not open this board as a non-member; the new role has to take effect with no
  // new sign-in.
  EXPECT_EQ(call("GET", "/boards/demo-empty", guest_token).status, 200);
}

TEST_F(ServiceTest, VotingEndAnswersWithTheVotingState) {
  // Ended without having been started in this test: the route still answers with a complete state,
  // so a client can read the four keys without testing for them.
  const auto response = call("POST", "/boards/demo-welcome/voting/end", owner_token, "{}");
  ASSERT_EQ(response.status, 200);
  const auto state = json::parse(response.body);
  for (const char* key : {"candidateIds", "counts", "voters", "participants"}) EXPECT_TRUE(state.contains(key)) << key;
}

// The seeded events carry no seq of their own and are numbered 1 to 5 in order. `since` is
// exclusive: since=2 with limit=2 gives 3 and 4.
TEST_F(ServiceTest, EventsReturnOnlyLaterSeqsUpToTheLimitWithTheSmallestRetained) {
  json events_board = {{"id", "events-board"}, {"owner_id", "demo-user"}, {"events", json::array()}};
  for (int index = 0; index < 5; ++index) {
    events_board["events"].push_back({{"event_type", "world_commit"}, {"payload", json::object()}});
  }
  ASSERT_TRUE(service->seed({{"boards", {events_board}}}));
  auto response = call("GET", "/boards/events-board/events?since=2&limit=2", owner_token);
  ASSERT_EQ(response.status, 200);
  auto events = json::parse(response.body);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0]["seq"], 3);
  EXPECT_EQ(events[1]["seq"], 4);
  // Sent with each answer, so that a client can tell whether events it has not seen are already
  // gone and it needs a snapshot.
  EXPECT_EQ(response.header("x-min-event-seq"), "1");

  // Drops the events before 4. Asking from 0 now gives 4 and 5, and the header rises to 4, so the
  // gap is visible to the client.
  ASSERT_TRUE(service->set_min_retained_seq("events-board", 4));
  response = call("GET", "/boards/events-board/events?since=0&limit=2000", owner_token);
  events = json::parse(response.body);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0]["seq"], 4);
  EXPECT_EQ(response.header("x-min-event-seq"), "4");
  // A `since` that is no number is refused and not read as 0, which would send the whole history.
  EXPECT_EQ(call("GET", "/boards/events-board/events?since=x", owner_token).status, 400);
}

TEST_F(ServiceTest, SeededEventsKeepTheirForwardCommands) {
  const auto events = json::parse(call("GET", "/boards/demo-welcome/events?since=0&limit=2000", owner_token).body);
  // Only one event is left on the seeded board, with seq 3: the snapshot stands at seq 2, so this
  // is the first event a client applies on top of it.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["seq"], 3);
  EXPECT_EQ(events[0]["payload"]["actions"][0]["forward"][0]["type"], "spawn");
}

TEST_F(ServiceTest, SnapshotAnswers200WithETagThen304ForAMatchAnd404WithoutOne) {
  const auto first = call("GET", "/boards/demo-welcome/snapshots/latest", owner_token);
  ASSERT_EQ(first.status, 200);
  const auto etag = first.header("ETag");
  ASSERT_TRUE(etag);
  const auto body = json::parse(first.body);
  EXPECT_EQ(body["seq"], 2);
  // The latest snapshot carries every entity the demo board was seeded with.
  std::size_t seeded = 0;
  const json seed = demo_seed();
  for (const auto& board : seed["boards"]) {
    if (board["id"] == "demo-welcome") seeded = board["snapshot"]["state"]["entities"].size();
  }
  // Guards the comparison below: if the board were not found in the seed, `seeded` would stay 0.
  EXPECT_GE(seeded, 7u);
  EXPECT_EQ(body["state"]["entities"].size(), seeded);
  // Sends the tag back exactly as received. A match has to answer 304 with no body, while the
  // foreign tag further down must bring the whole snapshot again.
  const auto again = call("GET", "/boards/demo-welcome/snapshots/latest", owner_token, {}, {{"If-None-Match", *etag}});
  EXPECT_EQ(again.status, 304);
  EXPECT_TRUE(again.body.empty());
  EXPECT_EQ(call("GET", "/boards/demo-welcome/snapshots/latest", owner_token, {}, {{"If-None-Match", "\"other\""}}).status,
            200);
  EXPECT_EQ(call("GET", "/boards/demo-empty/snapshots/latest", owner_token).status, 404);
}

class UploadTest : public ServiceTest {
 protected:
  // Sends one file to an upload route of the welcome board. The file name is fixed, so what a test
  // varies is the route, the field name, the content type and the bytes.
  WireResponse upload(const std::string& segment, const std::string& field, const std::string& type,
                      const std::string& bytes, const std::string& token) {
    auto [content_type, body] = multipart_body(field, "a.bin", type, bytes);
    return call("POST", "/boards/demo-welcome/" + segment, token, std::move(body), {{"Content-Type", content_type}});
  }
};

TEST_F(UploadTest, AnUploadIsPresignedAndDownloadedThroughItsSignedUrl) {
  const auto stored = upload("images", "image", "image/png", "PNG-BYTES", owner_token);
  ASSERT_EQ(stored.status, 200) << stored.body;
  const auto answer = json::parse(stored.body);
  const std::string key = answer["object_key"];
  const auto presigned = call("GET", "/boards/demo-welcome/files/presign?key=" + key, owner_token);
  ASSERT_EQ(presigned.status, 200);
  const std::string url = json::parse(presigned.body)["url"];
  // Signed addresses are absolute, while http_request takes a port and a target, so the origin is
  // checked and then cut off.
  const std::string prefix = "http://127.0.0.1:" + std::to_string(service->port());
  ASSERT_TRUE(url.starts_with(prefix));
  // Requested without a token: the signature in the address is all the permission a download
  // needs.
  const auto file = http_request(service->port(), "GET", url.substr(prefix.size()));
  EXPECT_EQ(file.status, 200);
  EXPECT_EQ(file.body, "PNG-BYTES");
  EXPECT_EQ(file.header("Content-Type"), "image/png");
  std::string forged = url.substr(prefix.size());
  // Changes the last character to one that is certainly different: '0' becomes '1' and anything
  // else becomes '0'.
  forged.back() = forged.back() == '0' ? '1' : '0';
  EXPECT_EQ(http_request(service->port(), "GET", forged).status, 403);
}

// Players read videos in ranges: one range is answered with its part, anything else with the whole file.
TEST_F(UploadTest, DownloadsAnswerASingleByteRangeWithItsPart) {
  std::string bytes(1000, '\0');
  // The alphabet repeated, so that a part cut at the wrong offset shows: position 100 is 'w', as
  // 100 % 26 is 22, and position 101 is 'x'.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + i % 26);
  const auto stored = upload("images", "image", "image/png", bytes, owner_token);
  ASSERT_EQ(stored.status, 200) << stored.body;
  const std::string url = json::parse(stored.body)["url"];
  // Drops the scheme, host and port and keeps the signed query.
  const std::string target = url.substr(url.find("/api/v1"));
  struct Case {
    const char* range;
    int status;
    std::string body;
    std::optional<std::string> content_range;
  };
  // Both ends of a range are inclusive: 100-199 is 100 bytes. An open end runs to 999, "-5" means
  // the last five bytes, from 995, and an end beyond the file is cut back to 999. A start at 1000
  // is past the last byte, hence 416 with the size alone. Several ranges, another unit, text that
  // is no number and a reversed pair are ignored and bring the whole file with 200.
  const Case cases[] = {
      {"bytes=100-199", 206, bytes.substr(100, 100), "bytes 100-199/1000"},
      {"bytes=990-", 206, bytes.substr(990), "bytes 990-999/1000"},
      {"bytes=-5", 206, bytes.substr(995), "bytes 995-999/1000"},
      {"bytes=900-5000", 206, bytes.substr(900), "bytes 900-999/1000"},
      {"bytes=1000-", 416, "", "bytes */1000"},
      {"bytes=0-1,5-6", 200, bytes, std::nullopt},
      {"items=0-1", 200, bytes, std::nullopt},
      {"bytes=abc", 200, bytes, std::nullopt},
      {"bytes=9-3", 200, bytes, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.range);
    const auto answer = http_request(service->port(), "GET", target, {{"Range", c.range}});
    EXPECT_EQ(answer.status, c.status);
    // The body of a 416 is left unchecked; its status and Content-Range are what the client goes
    // by.
    if (c.status != 416) {
      EXPECT_EQ(answer.body, c.body);
    }
    // Compared as optionals: a full answer must have no Content-Range at all, and an empty one
    // would fail.
    EXPECT_EQ(answer.header("Content-Range"), c.content_range);
    EXPECT_EQ(answer.header("Accept-Ranges"), "bytes");
  }
  const auto whole = http_request(service->port(), "GET", target);
  EXPECT_EQ(whole.status, 200);
  EXPECT_EQ(whole.body, bytes);
  EXPECT_EQ(whole.header("Accept-Ranges"), "bytes");
  // The extra character spoils the signed query. The refusal has to come before the range is
  // looked at, or 206 would be the answer.
  EXPECT_EQ(http_request(service->port(), "GET", target + "0", {{"Range", "bytes=0-1"}}).status, 403)
      << "a range never gets past the signature";
}

// Asset caches key their files by the address up to its "?": each upload's link must differ before it.
TEST_F(UploadTest, DownloadLinksCarryTheKeyInThePathAndTheQueryFormStaysAnswered) {
  const auto first = json::parse(upload("images", "image", "image/png", "FIRST", owner_token).body);
  const auto second = json::parse(upload("images", "image", "image/png", "SECOND", owner_token).body);
  const std::string first_url = first["url"];
  const std::string second_url = second["url"];
  const auto before_query = [](const std::string& url) { return url.substr(0, url.find('?')); };
  EXPECT_NE(before_query(first_url), before_query(second_url));
  const std::string key = first["object_key"];
  EXPECT_TRUE(before_query(first_url).ends_with("/files/download/" + quillmere::utils::percent_encode(key)))
      << first_url;

  const std::string prefix = "http://127.0.0.1:" + std::to_string(service->port());
  ASSERT_TRUE(second_url.starts_with(prefix));
  EXPECT_EQ(http_request(service->port(), "GET", second_url.substr(prefix.size())).body, "SECOND");
  // Everything after the '?' of the new link, put unchanged behind the key of the query form.
  const std::string query = first_url.substr(first_url.find('?') + 1);
  const auto old_form = http_request(service->port(), "GET",
                                     "/api/v1/files/download?key=" + quillmere::utils::percent_encode(key) + "&" + query);
  EXPECT_EQ(old_form.status, 200);
  EXPECT_EQ(old_form.body, "FIRST");
}

// The demo board's file cards name files the seed stores: each is presigned and downloaded like an upload.
TEST_F(UploadTest, FilesOfTheDemoSeedAreStoredUnderTheirKeys) {
  const json seed = demo_seed();
  ASSERT_TRUE(seed.contains("uploads"));
  const std::string prefix = "http://127.0.0.1:" + std::to_string(service->port());
  for (const json& stored : seed["uploads"]) {
    // Such entries have no "text" to compare with; the SeedAssets test covers them.
    if (stored.contains("asset")) continue;  // a built file: this service has no assets folder
    const std::string key = stored["object_key"];
    SCOPED_TRACE(key);
    const auto presigned =
        call("GET", "/boards/demo-welcome/files/presign?key=" + quillmere::utils::percent_encode(key), owner_token);
    ASSERT_EQ(presigned.status, 200) << presigned.body;
    const std::string url = json::parse(presigned.body)["url"];
    ASSERT_TRUE(url.starts_with(prefix));
    const auto file = http_request(service->port(), "GET", url.substr(prefix.size()));
    EXPECT_EQ(file.status, 200);
    // The seed holds these files as plain text, so what is downloaded can be compared with the
    // seed itself.
    EXPECT_EQ(file.body, stored["text"].get<std::string>());
    EXPECT_EQ(file.header("Content-Type"), stored["content_type"].get<std::string>());
  }
  // The entry has a key but neither text nor an asset, so there are no bytes to store. The seed
  // must fail rather than make an empty file.
  EXPECT_FALSE(service->seed(json{{"uploads", json::array({json{{"object_key", "k"}}})}}))
      << "an upload without its text is refused";
}

// A stored file of the seed may name a file of the assets folder: its bytes are read from there. One the
// folder lacks is left out, and a path out of the folder fails the seed.
TEST(SeedAssets, AStoredFileNamingAnAssetIsServedWithTheAssetsBytes) {
  const auto assets = kavelo::testing::temp_folder_for_test("seed-assets-");
  std::filesystem::remove_all(assets);
  std::filesystem::create_directories(assets / "demo");
  // The length is given because the bytes start with zeros, where a plain C string would end: 4 +
  // 8 + 2 = 14. The literal is split after \x18, as the 'f' that follows is a hex digit and would
  // be taken into the escape.
  const std::string clip("\x00\x00\x00\x18" "ftypmp42\xff\xfe", 14);
  // The stream is a temporary, closed and flushed at the end of this statement, so the file is
  // complete before the service starts.
  std::ofstream(assets / "demo" / "clip.mp4", std::ios::binary) << clip;
  auto options = kavelo::testing::quick_service_options();
  options.assets_dir = assets;
  auto started = local_service::Service::start(std::move(options));
  ASSERT_TRUE(started) << started.error();
  auto& service = *started;
  const auto stored = [](const char* key, const char* asset) {
    return json{{"object_key", key}, {"board_id", "demo-welcome"}, {"content_type", "video/mp4"}, {"asset", asset}};
  };
  json seed = demo_seed();
  // Replaces all uploads of the demo seed: one asset that exists and one that does not. The seed
  // as a whole must succeed even so.
  seed["uploads"] = {stored("boards/demo-welcome/files/clip", "demo/clip.mp4"),
                     stored("boards/demo-welcome/files/gone", "demo/missing.mp4")};
  ASSERT_TRUE(service->seed(seed));
  const std::string token = *service->issue_token("demo-user");
  const auto presign = [&](const std::string& key) {
    return http_request(service->port(), "GET",
                        "/api/v1/boards/demo-welcome/files/presign?key=" + quillmere::utils::percent_encode(key),
                        {{"Authorization", "Bearer " + token}});
  };
  const auto presigned = presign("boards/demo-welcome/files/clip");
  ASSERT_EQ(presigned.status, 200) << presigned.body;
  const std::string url = json::parse(presigned.body)["url"];
  const std::string prefix = "http://127.0.0.1:" + std::to_string(service->port());
  const auto file = http_request(service->port(), "GET", url.substr(prefix.size()));
  EXPECT_EQ(file.status, 200);
  EXPECT_EQ(file.body, clip);
  EXPECT_EQ(file.header("Content-Type"), "video/mp4");
  EXPECT_NE(presign("boards/demo-welcome/files/gone").status, 200) << "a missing asset leaves its file out";

  // Two ways out of the folder: climbing with "..", and an absolute path, which replaces the
  // folder when std::filesystem joins the two. Unlike a missing file, both must fail the seed.
  EXPECT_FALSE(service->seed(json{{"uploads", {stored("boards/demo-welcome/files/up", "../secret")}}}));
  EXPECT_FALSE(service->seed(json{{"uploads", {stored("boards/demo-welcome/files/abs", "/etc/passwd")}}}));
  // Stopped before its assets folder is removed.
  service->stop();
  std::filesystem::remove_all(assets);
}

// A converted PDF of the seed: its stored file (an asset of the build) is opened at the seed, and the
// board's pages of that document are given its page count, size and signed, origin-relative page addresses,
// which the service then answers without a token.
class SeedDocuments : public ::testing::Test {
 protected:
  SeedDocuments() {
    std::filesystem::remove_all(assets);
    std::filesystem::create_directories(assets / "demo");
    // One file is a real PDF of two pages. The other has only the header of one, so it gets past a
    // look at the first bytes and fails when it is opened.
    std::ofstream(assets / "demo" / "doc.pdf", std::ios::binary) << kavelo::testing::make_test_pdf();
    std::ofstream(assets / "demo" / "broken.pdf", std::ios::binary) << "%PDF-1.4 not really";
    start();
  }

  // A service of its own, in memory: a board seeded before would be kept as it was.
  void start() {
    if (service) service->stop();
    auto options = kavelo::testing::quick_service_options();
    options.assets_dir = assets;
    auto started = local_service::Service::start(std::move(options));
    EXPECT_TRUE(started) << started.error();
    // Null when the start failed. The constructor cannot end a test, so each test asserts the
    // service before it uses it.
    service = started ? std::move(*started) : nullptr;
  }
  ~SeedDocuments() override {
    if (service) service->stop();
    std::filesystem::remove_all(assets);
  }

  // The demo seed with its document's file replaced by one of the assets folder.
  static json seed_with_file(const char* asset, const char* document_id = "demo-welcome-doc") {
    json seed = demo_seed();
    // Arrays made as such: a braced list of one value is that value itself for some compilers.
    seed["uploads"] = json::array({json{{"object_key", "boards/demo-welcome/pdf/doc"}, {"board_id", "demo-welcome"},
                                        {"content_type", "application/pdf"}, {"file_name", "Отчёт.pdf"}, {"asset", asset}}});
    seed["documents"] = json::array(
        {json{{"id", document_id}, {"board_id", "demo-welcome"}, {"source_object_key", "boards/demo-welcome/pdf/doc"}}});
    return seed;
  }

  // The demo board's page components as the service hands the board out, by page index.
  std::vector<json> pages() {
    const std::string token = *service->issue_token("demo-user");
    const auto snapshot = http_request(service->port(), "GET", "/api/v1/boards/demo-welcome/snapshots/latest",
                                       {{"Authorization", "Bearer " + token}});
    EXPECT_EQ(snapshot.status, 200);
    const json board = json::parse(snapshot.body);
    std::vector<json> out;
    for (const json& entity : board["state"]["entities"]) {
      for (const json& component : entity["components"]) {
        if (component["type"] == "pdf.page") out.push_back(component);
      }
    }
    // Sorted by page number through a projection, so that the tests can index the pages whatever
    // the order of the entities in the snapshot.
    std::ranges::sort(out, {}, [](const json& page) { return page["pageIndex"].get<int>(); });
    return out;
  }

  const std::filesystem::path assets = kavelo::testing::temp_folder_for_test("seed-documents-");
  std::unique_ptr<local_service::Service> service;
};

TEST_F(SeedDocuments, TheBoardsPagesGetTheDocumentsOutlineAndAddressesThatAreServed) {
  ASSERT_TRUE(service);
  const auto seeded = service->seed(seed_with_file("demo/doc.pdf"));
  ASSERT_TRUE(seeded) << seeded.error();
  const auto placed = pages();
  ASSERT_EQ(placed.size(), 2u);
  const std::string prefix = "/api/v1/docs/demo-welcome-doc/pages/";
  for (std::size_t index = 0; index < placed.size(); ++index) {
    SCOPED_TRACE(index);
    const json& page = placed[index];
    EXPECT_EQ(page["pageCount"], 2);
    EXPECT_EQ(page["width"], kavelo::testing::TestPdfPage::width);
    EXPECT_EQ(page["height"], kavelo::testing::TestPdfPage::height);
    EXPECT_EQ(page["sourceObjectKey"], "boards/demo-welcome/pdf/doc");
    EXPECT_EQ(page["sourceName"], "Отчёт.pdf");
    // One template serves all pages of the document: a client puts a page number in place of {n}
    // and keeps the signature.
    const std::string url_template = page["urlTemplate"];
    ASSERT_TRUE(url_template.starts_with(prefix + "{n}.svg?sig=")) << url_template;
    const std::string svg_url = page["svgUrl"];
    // Skips the three characters of "{n}" after the prefix, which leaves ".svg?sig=" and the
    // signature. For index 0 this gives the prefix, "0" and that rest.
    EXPECT_EQ(svg_url, prefix + std::to_string(index) + url_template.substr(prefix.size() + 3));
    // No token is sent, because an image in a page cannot add a header; the signature stands in
    // for it.
    const auto served = http_request(service->port(), "GET", svg_url);
    EXPECT_EQ(served.status, 200) << svg_url;
    EXPECT_EQ(served.header("Content-Type"), "image/svg+xml");
    EXPECT_NE(served.body.find("<svg"), std::string::npos);
  }
  const std::string forged = prefix + "0.svg?sig=" + std::string(64, '0');
  // A wrong signature gets 404 here, the same as a page that does not exist, while file downloads
  // answer 403.
  EXPECT_EQ(http_request(service->port(), "GET", forged).status, 404) << "the signature is checked";
}

TEST_F(SeedDocuments, ADocumentWithoutItsFileOrNotAPdfIsLeftOutAndItsPagesKeepTheirFields) {
  ASSERT_TRUE(service);
  for (const char* asset : {"demo/missing.pdf", "demo/broken.pdf"}) {
    SCOPED_TRACE(asset);
    // A new service for each row, as the board seeded for the row before would not be filled in
    // again.
    start();
    ASSERT_TRUE(service);
    const auto seeded = service->seed(seed_with_file(asset));
    ASSERT_TRUE(seeded) << seeded.error();
    const auto placed = pages();
    ASSERT_EQ(placed.size(), 2u);
    // The page still has the empty address it was seeded with and no template, so a client can see
    // that there is nothing to load. The seed itself succeeds.
    EXPECT_EQ(placed[0]["svgUrl"], "");
    EXPECT_FALSE(placed[0].contains("urlTemplate"));
  }
}

TEST_F(SeedDocuments, AnEntryThatIsNoDocumentFailsTheSeed) {
  ASSERT_TRUE(service);
  struct Case {
    const char* name;
    json documents;
  };
  // The first three rows lack something the seed cannot do without. The last two have ids that
  // would change the page address they become part of: "../d" climbs out of its path segment, and
  // "d?sig=x" starts a query early.
  const Case cases[] = {
      {"not an array", json::object()},
      {"no id", json::array({json{{"board_id", "demo-welcome"}, {"source_object_key", "boards/demo-welcome/pdf/doc"}}})},
      {"no source", json::array({json{{"id", "d"}, {"board_id", "demo-welcome"}}})},
      {"an id that leaves its path segment", json::array({json{{"id", "../d"}, {"board_id", "demo-welcome"},
                                                               {"source_object_key", "boards/demo-welcome/pdf/doc"}}})},
      {"an id with a query", json::array({json{{"id", "d?sig=x"}, {"board_id", "demo-welcome"},
                                               {"source_object_key", "boards/demo-welcome/pdf/doc"}}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    json seed = seed_with_file("demo/doc.pdf");
    // Each row starts from a seed that is otherwise valid, so only the documents can make it fail.
    seed["documents"] = c.documents;
    EXPECT_FALSE(service->seed(seed));
  }
}

TEST_F(UploadTest, PresignWithoutAKeyOrWithAStrangeKeyIsRefused) {
  // A key that is absent or empty is a malformed request, 400. One that names nothing stored is
  // 404, and the encoded "../../etc/passwd" is treated as just that and not as a path.
  EXPECT_EQ(call("GET", "/boards/demo-welcome/files/presign", owner_token).status, 400);
  EXPECT_EQ(call("GET", "/boards/demo-welcome/files/presign?key=", owner_token).status, 400);
  EXPECT_EQ(call("GET", "/boards/demo-welcome/files/presign?key=..%2F..%2Fetc%2Fpasswd", owner_token).status, 404);
}

TEST_F(UploadTest, RefusalsCarryAnErrorTheClientCanShow) {
  struct Case {
    const char* name;
    std::string segment, field, type;
    int status;
  };
  // 400 is for a form without the expected field or with contents that cannot be read, 415 for a
  // content type the route does not take. The PDF row has the right field and type, but its
  // contents, "bytes", are no PDF.
  const Case cases[] = {
      {"wrong field", "images", "file", "image/png", 400},
      {"wrong type", "images", "image", "text/html", 415},
      {"audio as video", "video", "video", "audio/mpeg", 415},
      {"pdf without pages", "pdf", "pdf", "application/pdf", 400},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const auto response = upload(row.segment, row.field, row.type, "bytes", owner_token);
    EXPECT_EQ(response.status, row.status);
    // Each refusal needs a text under "error", since that is what the client shows.
    EXPECT_TRUE(json::parse(response.body)["error"].is_string());
  }
  EXPECT_EQ(upload("images", "image", "image/png", "x", "").status, 401);
}

TEST_F(UploadTest, OversizedBodiesGet413PayloadTooLarge) {
  auto options = quick_service_options();
  options.max_upload_body = 1000;
  // Drops the fixture's service before a new one starts with the small limit.
  service.reset();
  start(options);
  // 5000 bytes against a limit of 1000, so the size of the multipart wrapping plays no part.
  const auto response = upload("files", "file", "application/octet-stream", std::string(5000, 'x'), owner_token);
  EXPECT_EQ(response.status, 413);
  EXPECT_EQ(json::parse(response.body), json::parse(R"({"error":"payload too large"})"));
  EXPECT_EQ(call("GET", "/me", owner_token).status, 200) << "the service goes on";
}

// The address of one page of an uploaded PDF, from the upload's template.
std::string page_path(const json& answer, int index) {
  std::string page = answer["pageSvgUrlTemplate"];
  page.replace(page.find("{n}"), 3, std::to_string(index));
  return "/api/v1" + page;
}

TEST_F(UploadTest, APdfGetsItsPageCountAndSizeAndEachPageIsServedAsSvg) {
  // The test PDF has two pages of 612 by 792 points, so the numbers below come from reading the
  // file and not from the request.
  const auto response = upload("pdf", "pdf", "application/pdf", make_test_pdf(), owner_token);
  ASSERT_EQ(response.status, 200) << response.body;
  const auto answer = json::parse(response.body);
  EXPECT_EQ(answer["pageCount"], 2);
  EXPECT_EQ(answer["pageWidth"], 612.0);
  EXPECT_EQ(answer["pageHeight"], 792.0);
  ASSERT_TRUE(answer["pageSvgUrlTemplate"].get<std::string>().starts_with("/"));

  const auto first = http_request(service->port(), "GET", page_path(answer, 0));
  ASSERT_EQ(first.status, 200) << first.body;
  EXPECT_EQ(first.header("Content-Type"), "image/svg+xml");
  EXPECT_TRUE(first.body.starts_with("<svg")) << first.body.substr(0, 200);
  // The view box repeats the page's size in points, so the drawing has the same proportions as the
  // width and height the upload answered with.
  EXPECT_NE(first.body.find("viewBox=\"0 0 612 792\""), std::string::npos);
  // The vocabulary the board's page reader takes: no style sheets, no glyph symbols, no offsets on uses.
  EXPECT_EQ(first.body.find("style="), std::string::npos);
  EXPECT_EQ(first.body.find("<symbol"), std::string::npos);
  EXPECT_EQ(first.body.find("<rect"), std::string::npos);
  EXPECT_EQ(first.body.find("rgb("), std::string::npos);
  EXPECT_EQ(first.body.find("<use x="), std::string::npos);
  EXPECT_EQ(first.body.find(" x=\"72\" y=\"100\""), std::string::npos);
  EXPECT_NE(first.body.find("<path id=\"glyph"), std::string::npos) << "glyphs are paths with ids";
  EXPECT_NE(first.body.find("fill=\"#1933b2\""), std::string::npos) << "the text colour as #rrggbb";

  const auto again = http_request(service->port(), "GET", page_path(answer, 0));
  EXPECT_EQ(again.body, first.body) << "a page is drawn once and kept";
  const auto second = http_request(service->port(), "GET", page_path(answer, 1));
  EXPECT_EQ(second.status, 200);
  EXPECT_NE(second.body, first.body);

  // Pages count from 0, so a document of two has 0 and 1, and 2 is the first beyond it. The
  // address is correctly signed, as one signature covers all pages, and so the error names the
  // page.
  const auto beyond = http_request(service->port(), "GET", page_path(answer, 2));
  EXPECT_EQ(beyond.status, 404);
  EXPECT_EQ(json::parse(beyond.body)["error"], "no such page");
  std::string forged = page_path(answer, 0);
  // Only the last character of the signature differs from the valid address.
  forged.back() = forged.back() == '0' ? '1' : '0';
  EXPECT_EQ(http_request(service->port(), "GET", forged).status, 404);
}

// With a state folder the drawn pages are kept there, and served from there after a restart.
TEST_F(UploadTest, DrawnPagesAreKeptInTheStateFolder) {
  const auto folder = std::filesystem::path(KAVELO_TEST_OUTPUT_DIR) / "local_service_pdf_pages";
  std::filesystem::remove_all(folder);
  auto options = quick_service_options();
  options.state_dir = folder;
  service.reset();
  start(options);
  const auto answer = json::parse(upload("pdf", "pdf", "application/pdf", make_test_pdf(), owner_token).body);
  // Asks for the second page only. The count of one kept file below shows that pages are drawn
  // when requested and not all at upload.
  const auto drawn = http_request(service->port(), "GET", page_path(answer, 1));
  ASSERT_EQ(drawn.status, 200);

  std::vector<std::filesystem::path> kept;
  for (const auto& entry : std::filesystem::directory_iterator(folder / "pages")) kept.push_back(entry.path());
  ASSERT_EQ(kept.size(), 1u);
  std::ifstream file(kept.front(), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), drawn.body);
  // Other users of the machine must not be able to read the page, as it shows the contents of a
  // board's file.
  EXPECT_EQ(std::filesystem::status(kept.front()).permissions() & std::filesystem::perms::others_read,
            std::filesystem::perms::none);

  // Marked, to tell a kept page from one drawn again.
  std::ofstream(kept.front(), std::ios::binary | std::ios::trunc) << "<svg id=\"kept\"/>";
  service.reset();
  start(options);
  // The address was signed by the service before the restart. It must still be accepted, so the
  // signing has to outlast the process along with the state folder.
  EXPECT_EQ(http_request(service->port(), "GET", page_path(answer, 1)).body, "<svg id=\"kept\"/>");
  service.reset();
  std::filesystem::remove_all(folder);
}

TEST_F(UploadTest, WhatPopplerCannotOpenIsNotAPdf) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  std::string truncated = make_test_pdf();
  // Keeps the first 40 bytes: the header is right, but the end of the file, where a PDF's
  // cross-reference data is found, is gone.
  truncated.resize(40);
  const Case cases[] = {
      {"a text file", "Dear diary, today I uploaded a text file.\n"},
      {"a PDF header and nothing else", "%PDF-1.7\n"},
      {"the first bytes of a PDF", truncated},
      {"a PDF header before garbage", "%PDF-1.4\n" + std::string(4096, '\x07')},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const auto response = upload("pdf", "pdf", "application/pdf", row.bytes, owner_token);
    EXPECT_EQ(response.status, 400);
    EXPECT_EQ(json::parse(response.body)["error"], "not a pdf file");
  }
  // Broken files must cost only their own request, not the service.
  EXPECT_EQ(call("GET", "/me", owner_token).status, 200) << "the service goes on";
}

TEST_F(ServiceTest, ForcedAnswersReplaceTheNextResponsesOfARoute) {
  // The route is named by its pattern, with {id} in place of a board. The count is used up by
  // matching requests: two answers of 500, then the real one.
  ASSERT_TRUE(service->force("GET /boards/{id}/snapshots/latest", ForcedAnswer{.count = 2, .status = 500}));
  EXPECT_EQ(call("GET", "/boards/demo-welcome/snapshots/latest", owner_token).status, 500);
  EXPECT_EQ(call("GET", "/boards/demo-welcome/snapshots/latest", owner_token).status, 500);
  EXPECT_EQ(call("GET", "/boards/demo-welcome/snapshots/latest", owner_token).status, 200);
  // Without a status the forced answer is a 200. The body sent here is no PDF upload, so the
  // answer shows that the real handler was not run.
  ASSERT_TRUE(service->force("POST /boards/{id}/pdf", ForcedAnswer{.body = R"({"docId":"d","pageCount":0})"}));
  const auto forced = call("POST", "/boards/demo-welcome/pdf", owner_token, "{}");
  EXPECT_EQ(forced.status, 200);
  EXPECT_EQ(forced.body, R"({"docId":"d","pageCount":0})");
  // A pattern that matches no route is reported, so a misspelt one does not silently leave a test
  // without its forced answer.
  EXPECT_FALSE(service->force("GET /nowhere", {}));
}

TEST_F(ServiceTest, RequestsAreRecordedWithHeadersAndParts) {
  // Empties the record, so that the two requests below are entries 0 and 1.
  service->clear_records();
  auto [content_type, body] = multipart_body("image", "p.png", "image/png", "abc");
  call("POST", "/boards/demo-welcome/images", owner_token, body, {{"Content-Type", content_type}});
  call("GET", "/boards/demo-welcome/snapshots/latest", owner_token, {}, {{"If-None-Match", "\"e\""}});
  const auto requests = service->requests();
  ASSERT_EQ(requests.size(), 2u);
  ASSERT_EQ(requests[0].parts.size(), 1u);
  EXPECT_EQ(requests[0].parts[0].file_name, "p.png");
  EXPECT_EQ(requests[0].parts[0].bytes, "abc");
  // Header names are found whatever their case: sent as If-None-Match, asked for in lower case.
  EXPECT_EQ(requests[1].header("if-none-match"), "\"e\"");
  EXPECT_EQ(requests[1].path, "/api/v1/boards/demo-welcome/snapshots/latest");
}

// The build's generated icon atlases, manifests and previews are what the service serves under /assets/.
TEST_F(ServiceTest, ServesTheGeneratedIconAssets) {
  const std::filesystem::path folder = KAVELO_ASSET_DIR;
  auto options = quick_service_options();
  options.assets_dir = folder;
  service.reset();
  start(options);
  const auto file_bytes = [](const std::filesystem::path& file) {
    std::ifstream input(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
  };
  // Each row pairs a request target with the file it must come from. In the third, %20 has to be
  // decoded, because the file's name contains a space.
  const std::pair<const char*, std::filesystem::path> cases[] = {
      {"/assets/svg/icons.atlas", folder / "svg" / "icons.atlas"},
      {"/assets/svg/manifest.json", folder / "svg" / "manifest.json"},
      {"/assets/emoji/smiles/Thumbs%20up.svg", folder / "emoji" / "smiles" / "Thumbs up.svg"},
      {"/assets/emoji/system_emoji.atlas", folder / "emoji" / "system_emoji.atlas"},
  };
  for (const auto& [target, file] : cases) {
    const std::string expected = file_bytes(file);
    // An empty or missing file would otherwise be compared with an empty answer and could pass.
    ASSERT_FALSE(expected.empty()) << file;
    const auto response = http_request(service->port(), "GET", target);
    EXPECT_EQ(response.status, 200) << target;
    EXPECT_TRUE(response.body == expected) << target;
  }
}

// The built-in animations are served by their file names, spaces percent-encoded, as the generator wrote them.
TEST_F(ServiceTest, ServesTheGeneratedAnimations) {
  auto options = quick_service_options();
  options.assets_dir = std::filesystem::path(KAVELO_ASSET_DIR);
  service.reset();
  start(options);
  const auto cat = http_request(service->port(), "GET", "/assets/lottie/laughing%20cat.json");
  EXPECT_EQ(cat.status, 200);
  EXPECT_EQ(cat.header("content-type"), std::optional<std::string>("application/json"));
  EXPECT_TRUE(cat.body == lottie_samples::laughing_cat());
  for (const lottie_samples::Sample& sample : lottie_samples::builtin_samples()) {
    std::string target = "/assets/lottie/";
    // Only spaces are encoded, so a sample whose name holds another reserved character would need
    // more here.
    for (const char c : sample.file_name) target += c == ' ' ? std::string("%20") : std::string(1, c);
    const auto response = http_request(service->port(), "GET", target);
    EXPECT_EQ(response.status, 200) << target;
    // Checked against the generator's text and not against the file on disk, so a stale or altered
    // file in the asset folder fails too.
    EXPECT_TRUE(response.body == sample.text()) << target;
  }
  EXPECT_EQ(http_request(service->port(), "GET", "/assets/lottie/Unknown.json").status, 404);
}

TEST_F(ServiceTest, AssetsNeverLeaveTheirFolder) {
  const auto folder = std::filesystem::path(KAVELO_TEST_OUTPUT_DIR) / "local_service_assets";
  std::filesystem::create_directories(folder / "svg");
  std::ofstream(folder / "svg" / "icons.atlas") << "ATLAS";
  // The file really exists one level above the assets folder, exactly where the targets below
  // lead. A 404 therefore means refused and not merely absent.
  std::ofstream(folder.parent_path() / "secret.txt") << "SECRET";
  auto options = quick_service_options();
  options.assets_dir = folder;
  service.reset();
  start(options);
  // Shows that the folder is being served, without which the 404s below would prove nothing.
  EXPECT_EQ(http_request(service->port(), "GET", "/assets/svg/icons.atlas").body, "ATLAS");
  // The same climb written three ways: plain, with the slashes encoded, and with the dots encoded.
  // The last two look harmless until they are decoded, so the check has to come after decoding.
  for (const char* target : {"/assets/../secret.txt", "/assets/svg/..%2F..%2Fsecret.txt", "/assets/%2e%2e/secret.txt"}) {
    EXPECT_EQ(http_request(service->port(), "GET", target).status, 404) << target;
  }
}

}  // namespace
}  // namespace kavelo::testing

namespace kavelo::testing {
namespace {

TEST_F(ServiceTest, RequestLogHoldsMethodAndPathOnly) {
  const auto log = std::filesystem::path(KAVELO_TEST_OUTPUT_DIR) / "local_service" / "request.log";
  std::filesystem::create_directories(log.parent_path());
  // Starts from no file, since the text is compared as a whole and lines of an earlier run would
  // break it.
  std::filesystem::remove(log);
  service->stop();
  auto options = quick_service_options();
  options.request_log = log;
  start(std::move(options));
  ASSERT_EQ(call("POST", "/login", "", login_body).status, 200);
  call("GET", "/me?secret=query-token", owner_token);
  // Read while the service still runs, so a line must have reached the file by the time its
  // request is answered.
  std::ifstream input(log);
  const std::string text{std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>()};
  // The query of the second request is missing from its line. An exact comparison also catches any
  // further request in the log.
  EXPECT_EQ(text, "POST /api/v1/login\nGET /api/v1/me\n");
  EXPECT_EQ(text.find("demo\""), std::string::npos) << "no body";
  EXPECT_EQ(text.find(owner_token), std::string::npos) << "no header";
}

TEST(LocalServiceOptions, UnwritableRequestLogRefusesToStart) {
  auto options = quick_service_options();
  // Two folders of this path do not exist, so the log cannot be opened. The start has to fail with
  // an error instead of running without the log that was asked for.
  options.request_log = std::filesystem::path(KAVELO_TEST_OUTPUT_DIR) / "no-such-folder" / "x" / "request.log";
  EXPECT_FALSE(local_service::Service::start(std::move(options)).has_value());
}

}  // namespace
}  // namespace kavelo::testing
