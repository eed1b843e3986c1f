/*
 * Drives the voting, member, colour preference and picture jobs, mostly against a local test
 * service, and checks how replies turn into messages. The voting jobs share one message type, so a
 * single helper runs a job and takes out its outcome, which is either a JSON state or an error
 * text naming the call. The other loads report no error: a failed reply becomes an empty map, list
 * or byte string. Tests force an answer on a route just before the job that should meet it. The
 * last two tests need no service and use plain texts and a fake fetcher.
 */
#include "kavelo/app/service/voting_jobs.hpp"

#include <nlohmann/json.hpp>

#include "kavelo/app/service/picture_jobs.hpp"
#include "kavelo/app/service/rest_transport.hpp"
#include "local_service/service_fixture.hpp"

namespace kavelo::app {
namespace {

using local_service::ForcedAnswer;
using nlohmann::json;

// Describes a reply for service->force(), which applies it to the next request on the given route;
// fields not set here keep their defaults.
ForcedAnswer forced(int status, std::string body) {
  ForcedAnswer answer;
  answer.status = status;
  answer.body = std::move(body);
  return answer;
}

// Runs the job on the calling thread, so the request is finished on return. Start, vote, finish,
// end and read all answer with VotingLoaded, which lets one helper serve them. The outcome is
// returned by value and doesn't depend on the local message.
Outcome<JsonValue> voting_result(const Job& job) {
  const MessagePtr message = job.work();
  return get<msg::VotingLoaded>(*message).result;
}

class VotingJobsTest : public kavelo::testing::ServiceTest {
 protected:
  // Asks the running service for its address at each call, so it can be used only once the fixture
  // has set the service up.
  std::string base() const { return service->api_base(); }
  ServiceTransport transport() const { return rest_transport(base()); }
};

TEST_F(VotingJobsTest, TheFiveCallsStartVoteFinishEndAndReadTheVote) {
  // The steps build on each other: the vote needs the started voting, and the final read is
  // compared with the state that ending it returned. The two numbers are votes per participant,
  // then minutes, as the recorded body below confirms.
  const auto started = voting_result(
      send_voting_start(base(), owner_token, "demo-welcome", {"11", "12"}, 2, 5, false, transport()));
  ASSERT_TRUE(started) << started.error();
  EXPECT_EQ(started->get()["status"], "active");
  EXPECT_EQ(started->get()["startedBy"], "demo-user");

  EXPECT_EQ(started->get()["myStatus"], "joined") << "the starter takes part";

  const auto voted = voting_result(send_vote(base(), owner_token, "demo-welcome", "12", transport()));
  ASSERT_TRUE(voted) << voted.error();
  // Counts are keyed by candidate id. The owner has used one of the two votes allowed, so both the
  // count and the used votes are 1.
  EXPECT_EQ(voted->get()["counts"]["12"], 1);
  EXPECT_EQ(voted->get()["myVotesUsed"], 1);

  const auto finished = voting_result(send_voting_finish(base(), owner_token, "demo-welcome", transport()));
  ASSERT_TRUE(finished) << finished.error();
  EXPECT_EQ(finished->get()["myFinished"], true);

  const auto ended = voting_result(send_voting_end(base(), owner_token, "demo-welcome", transport()));
  ASSERT_TRUE(ended) << ended.error();
  EXPECT_EQ(ended->get()["status"], "ended");

  // The guest, who took no part, reads the same vote with its own "my…" members.
  const auto loaded = voting_result(load_voting(base(), guest_token, "demo-welcome", transport()));
  ASSERT_TRUE(loaded) << loaded.error();
  // The shared part of the state must be equal for both users, so the expected value starts from
  // the owner's copy. Only the personal members change: the guest has no myStatus, has not
  // finished and has used no votes, while the count for candidate 12 stays.
  json expected = ended->get();
  expected.erase("myStatus");
  expected["myFinished"] = false;
  expected["myVotesUsed"] = 0;
  EXPECT_EQ(loaded->get(), expected);

  const auto seen = service->requests();
  ASSERT_EQ(seen.size(), 5u);
  // Listed in the order the jobs ran above, since the loop compares by index.
  const std::vector<std::pair<std::string, std::string>> calls{
      {"POST", "/api/v1/boards/demo-welcome/voting"},        {"POST", "/api/v1/boards/demo-welcome/voting/vote"},
      {"POST", "/api/v1/boards/demo-welcome/voting/finish"}, {"POST", "/api/v1/boards/demo-welcome/voting/end"},
      {"GET", "/api/v1/boards/demo-welcome/voting"}};
  for (std::size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(std::pair(seen[i].method, seen[i].path), calls[i]) << i;
    EXPECT_TRUE(seen[i].header("authorization").has_value()) << i;
  }
  // The keys come out in alphabetical order, not in the order of the arguments, and the comparison
  // is by exact text.
  EXPECT_EQ(seen[0].body, R"({"anonymous":false,"candidateIds":["11","12"],"minutes":5,"votesPerParticipant":2})");
  EXPECT_EQ(seen[1].body, R"({"candidate":"12"})");
  // Finish and end have nothing to send, yet as POST calls they carry an empty JSON object; the
  // GET at the end has no body at all.
  EXPECT_EQ(seen[2].body, "{}");
  EXPECT_EQ(seen[3].body, "{}");
  EXPECT_EQ(seen[4].body, "");
}

TEST_F(VotingJobsTest, NothingIsClampedInTheStartBody) {
  // Negative numbers and an empty candidate list pass through unchanged, so limits are left to
  // whoever reads the body. The arguments -1 and -5 appear as votesPerParticipant and minutes.
  EXPECT_EQ(voting_start_body({}, -1, -5, true), R"({"anonymous":true,"candidateIds":[],"minutes":-5,"votesPerParticipant":-1})");
}

TEST_F(VotingJobsTest, EachFailureNamesItsCall) {
  struct Case {
    const char* route;
    // Dereferenced without a check in the loop, so a new case must supply an answer.
    std::optional<ForcedAnswer> answer;
    const char* error;  // prefix; empty for success
    bool null_state = false;
  };
  // The error prefix tells the stages apart. A status outside the success range gives "failed"
  // with the status, whatever the body holds, as the 409 with a valid "{}" shows. A success status
  // with an unreadable body gives "json", and this includes 204, whose body is empty. The text
  // null is valid JSON, so it counts as a success holding a null state.
  const std::vector<Case> cases{
      {"POST /boards/{id}/voting/end", forced(200, ""), "voting end json: "},
      {"POST /boards/{id}/voting/end", forced(204, ""), "voting end json: "},
      {"POST /boards/{id}/voting/end", forced(200, "null"), "", true},
      {"GET /boards/{id}/voting", forced(503, "busy"), "voting get failed: HTTP 503 Service Unavailable"},
      {"POST /boards/{id}/voting/finish", forced(200, "not json"), "voting finish json: "},
      {"POST /boards/{id}/voting/vote", forced(409, "{}"), "voting vote failed: HTTP 409 Conflict"},
      {"POST /boards/{id}/voting", forced(500, ""), "voting start failed: HTTP 500 Internal Server Error"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(service->force(c.route, *c.answer));
    // Job is held in an optional because its value is picked by the branches below.
    std::optional<Job> job;
    const std::string route = c.route;
    // The job must call the same route the answer was forced on, otherwise the service would reply
    // on its own. The endings are tried first; the GET route is told by its method, and what
    // remains is the start call.
    if (route.ends_with("/end")) job = send_voting_end(base(), owner_token, "demo-welcome", transport());
    else if (route.ends_with("/finish")) job = send_voting_finish(base(), owner_token, "demo-welcome", transport());
    else if (route.ends_with("/vote")) job = send_vote(base(), owner_token, "demo-welcome", "1", transport());
    else if (route.starts_with("GET")) job = load_voting(base(), owner_token, "demo-welcome", transport());
    else job = send_voting_start(base(), owner_token, "demo-welcome", {}, 1, 1, true, transport());
    const auto result = voting_result(*job);
    // An empty prefix marks a success. Without this branch the check below would pass for any
    // error, since every text starts with the empty one.
    if (*c.error == '\0') {
      ASSERT_TRUE(result) << c.route << ": " << result.error();
      EXPECT_TRUE(result->get().is_null()) << c.route;
    } else {
      ASSERT_FALSE(result) << c.route;
      EXPECT_TRUE(result.error().starts_with(c.error)) << result.error();
    }
  }
}

TEST_F(VotingJobsTest, AnUnreachableServiceIsTheRequestText) {
  // The test counts on nothing listening on this loopback port. The call then ends without any
  // HTTP status, and the error says "request" instead of "failed" or "json".
  const std::string closed = "http://127.0.0.1:9/api/v1";
  const auto result = voting_result(load_voting(closed, std::nullopt, "b", rest_transport(closed)));
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().starts_with("voting get request: ")) << result.error();
}

TEST_F(VotingJobsTest, TheMemberMapKeepsTheLaterDuplicateAndDropsEmptyPictures) {
  // Traced through the list: u1 gets old.png, then new.png replaces it, and the last u1 entry with
  // an empty picture neither replaces nor removes it. u2 has only an empty picture, the id 3 is
  // not a text and u4 has no picture member, so one entry is left.
  ASSERT_TRUE(service->force("GET /boards/{id}/members", forced(200, json::array({
      {{"user_id", "u1"}, {"profile_picture_url", "https://cdn.example/old.png"}},
      {{"user_id", "u2"}, {"profile_picture_url", ""}},
      {{"user_id", "u1"}, {"profile_picture_url", "https://cdn.example/new.png"}},
      {{"user_id", 3}, {"profile_picture_url", "https://cdn.example/3.png"}},
      {{"user_id", "u4"}},
      {{"user_id", "u1"}, {"profile_picture_url", ""}},
  }).dump())));
  const MessagePtr message = load_member_avatars(base(), owner_token, "demo-welcome", transport()).work();
  const auto& loaded = get<msg::MemberAvatarsLoaded>(*message);
  EXPECT_EQ(loaded.board_id, "demo-welcome");
  EXPECT_EQ(loaded.avatars, (std::map<std::string, std::string>{{"u1", "https://cdn.example/new.png"}}));
}

TEST_F(VotingJobsTest, AFailedMemberListIsAnEmptyMap) {
  ASSERT_TRUE(service->force("GET /boards/{id}/members", forced(500, "")));
  const MessagePtr failed = load_member_avatars(base(), owner_token, "demo-welcome", transport()).work();
  EXPECT_TRUE(get<msg::MemberAvatarsLoaded>(*failed).avatars.empty());
  // The status is a success and the body valid JSON, but the list is expected at the top level;
  // wrapped in an object it is treated like a failure.
  ASSERT_TRUE(service->force("GET /boards/{id}/members", forced(200, R"({"members": []})")));
  const MessagePtr odd = load_member_avatars(base(), owner_token, "demo-welcome", transport()).work();
  EXPECT_TRUE(get<msg::MemberAvatarsLoaded>(*odd).avatars.empty());
}

TEST_F(VotingJobsTest, ColorPreferencesFromTheServiceOrEmpty) {
  const MessagePtr fresh = load_color_preferences(base(), owner_token, transport()).work();
  EXPECT_TRUE(get<msg::ColorPrefsLoaded>(*fresh).recent.empty());
  // Stores colours through the service itself, so the next load shows a real round trip. ASSERT is
  // used because the checks after it mean nothing if the change was refused.
  ASSERT_EQ(call("PATCH", "/users/current/preferences", owner_token, R"({"recent": ["#ff0000"], "custom": ["#00ff00"]})").status, 200);
  const MessagePtr loaded = load_color_preferences(base(), owner_token, transport()).work();
  EXPECT_EQ(get<msg::ColorPrefsLoaded>(*loaded).recent, (std::vector<std::string>{"#ff0000"}));
  EXPECT_EQ(get<msg::ColorPrefsLoaded>(*loaded).custom, (std::vector<std::string>{"#00ff00"}));
  EXPECT_EQ(service->requests().back().path, "/api/v1/users/current/preferences");
  // The service still holds the colours saved above, so an empty result shows that a failed load
  // doesn't fall back on values read earlier.
  ASSERT_TRUE(service->force("GET /users/current/preferences", forced(500, "")));
  const MessagePtr failed = load_color_preferences(base(), owner_token, transport()).work();
  EXPECT_TRUE(get<msg::ColorPrefsLoaded>(*failed).recent.empty());
}

TEST_F(VotingJobsTest, AMissingPictureGivesEmptyBytesUnderItsKey) {
  // The address below lies under the service's base, so the fetcher's request meets this forced
  // 404. Its text body must not be passed on as picture data.
  ASSERT_TRUE(service->force("GET /files/download", forced(404, "no such file")));
  const std::string url = base() + "/files/download?key=missing.png";
  const MessagePtr message = fetch_avatar(url, cached_picture_fetcher()).work();
  const auto& fetched = get<msg::AvatarFetched>(*message);
  // The message repeats the requested address even on failure, which lets its receiver tell which
  // picture the empty bytes belong to.
  EXPECT_EQ(fetched.url, url);
  EXPECT_TRUE(fetched.bytes.empty());
}

}  // namespace
}  // namespace kavelo::app

namespace kavelo::app {
namespace {

// Elements that are not texts are skipped without ending the list, so "#222222" survives after the
// 5. Each list is judged on its own: a custom member of the wrong type leaves recent intact. A
// body that is not a JSON object gives two empty lists.
TEST(ColorPreferences, TextsOfBothListsInOrder) {
  struct Case {
    const char* name;
    const char* body;
    ColorPreferences expected;
  };
  for (const Case& c : {Case{"number between texts, no custom", R"({"recent": ["#111111", 5, "#222222"]})",
                             {{"#111111", "#222222"}, {}}},
                        Case{"both", R"({"recent": [], "custom": ["#abcdef"]})", {{}, {"#abcdef"}}},
                        Case{"custom not an array", R"({"recent": ["#1"], "custom": "#2"})", {{"#1"}, {}}},
                        Case{"not JSON", "<html>", {}}, Case{"an array", "[]", {}}}) {
    EXPECT_EQ(color_preferences_from_body(c.body), c.expected) << c.name;
  }
}

TEST(PictureJobs, ThePreviewAndProfileLoadsCarryTheirBytes) {
  // Stands in for the network: one address yields three bytes, and any other yields none, which is
  // also how a failed fetch looks to the jobs.
  const PictureFetcher fetcher = [](const std::string& url) {
    return url == "ok" ? Bytes{1, 2, 3} : Bytes{};
  };
  const MessagePtr preview = fetch_board_preview("b1", "ok", fetcher).work();
  EXPECT_EQ(get<msg::BoardPreviewFetched>(*preview).board_id, "b1");
  EXPECT_EQ(get<msg::BoardPreviewFetched>(*preview).bytes, (Bytes{1, 2, 3}));
  const MessagePtr own = fetch_profile_avatar("gone", fetcher).work();
  EXPECT_TRUE(get<msg::ProfileAvatarFetched>(*own).bytes.empty());
}

}  // namespace
}  // namespace kavelo::app
