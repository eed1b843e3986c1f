/*
 * Drives the voting routes of one board over HTTP and WebSocket, following the vote's revision
 * number: it rises by one with each accepted change and stays put when a request is refused or
 * repeats an answer. Every test begins with a new service that reads wall time from the fixture's
 * clock, so a vote runs out when the test moves that clock. post() returns the vote as the calling
 * user sees it, and pushed() reads the same kind of view from a socket. The owner starts the votes
 * and is joined at once, while the guest has to join before voting.
 */
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <quillmere/utils/clock.hpp>

#include "local_service/service_fixture.hpp"

namespace kavelo::testing {
namespace {

using nlohmann::json;

// The service's vote timer reads the clock on its own thread while the test moves it.
class SharedClock final : public quillmere::utils::Clock {
 public:
  explicit SharedClock(std::uint64_t unix_ms) : unix_ms_(unix_ms) {}
  std::uint64_t now_unix_ms() const override { return unix_ms_.load(); }
  // Only wall time is under the test's control; steady time runs on by itself.
  SteadyTime steady_now() const override { return std::chrono::steady_clock::now(); }
  void advance_ms(std::uint64_t ms) { unix_ms_ += ms; }

 private:
  std::atomic<std::uint64_t> unix_ms_;
};

// The votes of start_vote() last one minute, so one started at this time ends at
// 1'780'000'060'000, the "endsAt" expected below.
constexpr std::uint64_t vote_test_start_ms = 1'780'000'000'000;

class VotingRoutesTest : public ServiceTest {
 protected:
  SharedClock clock{vote_test_start_ms};

  // Replaces the base SetUp, so that the service has the test's clock from its start and no vote
  // exists yet.
  void SetUp() override { start(options()); }

  // The state folder is set even when none is passed, so a test without one overrides whatever
  // quick_service_options() chose.
  local_service::Options options(std::optional<std::filesystem::path> state_dir = std::nullopt) {
    auto options = quick_service_options();
    options.clock = &clock;
    options.state_dir = std::move(state_dir);
    return options;
  }

  // A route's answer: the status, and the parsed body of a 200.
  std::pair<int, json> post(const std::string& route, const std::string& token, const json& body) {
    const auto response = call("POST", "/boards/demo-welcome/voting" + route, token, body.dump());
    // Any other status gives a null json, so the tests of refusals look at the status alone.
    return {response.status, response.status == 200 ? json::parse(response.body) : json()};
  }

  // Starts a one-minute vote as the owner over candidates 11, 12 and 13. It becomes revision 1 of
  // a new session even when another vote is running.
  json start_vote(bool anonymous, std::int64_t votes = 2) {
    const auto [status, vote] = post("", owner_token,
                                     {{"candidateIds", {"11", "12", "13"}}, {"votesPerParticipant", votes},
                                      {"minutes", 1}, {"anonymous", anonymous}});
    EXPECT_EQ(status, 200);
    return vote;
  }

  std::unique_ptr<WireSocket> join(const std::string& session_id, const std::string& token) {
    auto socket = WireSocket::connect(service->port(), "/api/v1/boards/demo-welcome/ws?session_id=" + session_id, token);
    // ASSERT_TRUE cannot be used in a function that returns a value, so a failed join is recorded
    // here and the caller gets null.
    EXPECT_TRUE(socket);
    return socket;
  }

  // The vote of the next "preview" the socket gets.
  static json pushed(WireSocket& socket) {
    // Messages of other types are skipped, but previews are taken strictly in order: a test has to
    // read one per change from each socket, or a later call returns an older revision.
    const auto text = socket.read_type("preview");
    EXPECT_TRUE(text) << "no preview";
    if (!text) return json();
    const json message = json::parse(*text);
    return message.at("payload").at("voting");
  }
};

TEST_F(VotingRoutesTest, AStartIsRevisionOneOfANewSessionWithItsStarterJoined) {
  const json first = start_vote(false);
  // The session id differs in each run, so it is copied from the answer; dump() keeps its quotes.
  // Every other field has to match exactly, which also means that an extra field fails the test.
  EXPECT_EQ(first, json::parse(R"({
    "sessionId": )" + first.at("sessionId").dump() + R"(, "rev": 1, "status": "active", "endsAt": 1780000060000,
    "startedBy": "demo-user", "votesPerParticipant": 2, "anonymous": false,
    "candidateIds": ["11", "12", "13"], "counts": {"11": 0, "12": 0, "13": 0},
    "voters": {"11": [], "12": [], "13": []},
    "participants": [{"userId": "demo-user", "name": "Демо", "status": "joined", "done": false}],
    "myStatus": "joined", "myFinished": false, "myVotesUsed": 0})"));
  ASSERT_TRUE(first["sessionId"].is_string());
  EXPECT_FALSE(first["sessionId"].get<std::string>().empty());

  // The guest has not answered: no "myStatus" of its own.
  const json seen = json::parse(call("GET", "/boards/demo-welcome/voting", guest_token).body);
  EXPECT_FALSE(seen.contains("myStatus"));
  EXPECT_EQ(seen["myVotesUsed"], 0);
  EXPECT_EQ(seen["sessionId"], first["sessionId"]);

  // A second start replaces the running vote: the revision begins at 1 again, and only the session
  // id tells the two votes apart.
  const json second = start_vote(false);
  EXPECT_EQ(second["rev"], 1);
  EXPECT_NE(second["sessionId"], first["sessionId"]);
}

TEST_F(VotingRoutesTest, AStartOfAnotherShapeIsRefusedAndKeepsTheVote) {
  const json running = start_vote(false);
  // Valid as a whole and never posted unchanged. Each case replaces one value, so a 400 can come
  // only from that value; 0 and 21 votes and 0 and 61 minutes probe both ends of the ranges.
  const json good = {{"candidateIds", {"11", "12"}}, {"votesPerParticipant", 3}, {"minutes", 2}, {"anonymous", true}};
  struct Case {
    const char* what;
    const char* key;
    json value;
  };
  const Case cases[] = {
      {"one candidate", "candidateIds", json::array({"11"})},
      {"one candidate twice", "candidateIds", json::array({"11", "11"})},
      {"a number for a candidate", "candidateIds", json::array({"11", 12})},
      {"no votes", "votesPerParticipant", 0},
      {"21 votes", "votesPerParticipant", 21},
      {"half a vote", "votesPerParticipant", 1.5},
      {"no minutes", "minutes", 0},
      {"61 minutes", "minutes", 61},
      {"anonymity as text", "anonymous", "yes"},
  };
  for (const Case& c : cases) {
    json body = good;
    body[c.key] = c.value;
    EXPECT_EQ(post("", owner_token, body).first, 400) << c.what;
  }
  json without = good;
  without.erase("anonymous");
  EXPECT_EQ(post("", owner_token, without).first, 400);
  // The whole vote is compared, so a refused start may not even raise the revision.
  EXPECT_EQ(json::parse(call("GET", "/boards/demo-welcome/voting", owner_token).body), running);
}

TEST_F(VotingRoutesTest, EachUserCastsUpToTheAllowanceAndSeesOwnVotes) {
  start_vote(false);
  EXPECT_EQ(post("/vote", guest_token, {{"candidate", "11"}}).first, 400) << "the guest has not joined";
  const auto [joined_status, joined] = post("/participation", guest_token, {{"status", "joined"}});
  ASSERT_EQ(joined_status, 200);
  EXPECT_EQ(joined["rev"], 2);
  EXPECT_EQ(joined["myStatus"], "joined");
  // Participants are listed in the order they joined: the owner at 0 from the start, the guest at
  // 1.
  EXPECT_EQ(joined["participants"][1], (json{{"userId", "demo-guest"}, {"name", "Гость"}, {"status", "joined"}, {"done", false}}));

  EXPECT_EQ(post("/vote", owner_token, {{"candidate", "99"}}).first, 400) << "not a candidate";
  auto [status, vote] = post("/vote", owner_token, {{"candidate", "12"}});
  ASSERT_EQ(status, 200);
  EXPECT_EQ(vote["myVotesUsed"], 1);
  EXPECT_EQ(vote["myFinished"], false);
  // The names bound above are not const, so std::tie can store each later answer in them.
  std::tie(status, vote) = post("/vote", owner_token, {{"candidate", "12"}});
  ASSERT_EQ(status, 200);
  // Start is 1, the guest's joining 2 and the owner's two votes 3 and 4; the two refused votes
  // between them count for nothing.
  EXPECT_EQ(vote["rev"], 4);
  EXPECT_EQ(vote["myVotesUsed"], 2);
  EXPECT_EQ(vote["myFinished"], true) << "the last vote finishes the participant";
  EXPECT_EQ(post("/vote", owner_token, {{"candidate", "11"}}).first, 400) << "past the allowance";

  std::tie(status, vote) = post("/vote", guest_token, {{"candidate", "11"}});
  ASSERT_EQ(status, 200);
  EXPECT_EQ(vote["myVotesUsed"], 1) << "the guest's own votes";
  EXPECT_EQ(vote["myFinished"], false);
  // The owner voted for 12 twice, so its count is 2, while the list of voters below names the
  // owner once.
  EXPECT_EQ(vote["counts"], (json{{"11", 1}, {"12", 2}, {"13", 0}}));
  EXPECT_EQ(vote["voters"], (json{{"11", json::array({"demo-guest"})}, {"12", json::array({"demo-user"})}, {"13", json::array()}}))
      << "each voter once";
  const json owner_view = json::parse(call("GET", "/boards/demo-welcome/voting", owner_token).body);
  EXPECT_EQ(owner_view["myVotesUsed"], 2);
  EXPECT_EQ(owner_view["participants"][0]["done"], true);
}

TEST_F(VotingRoutesTest, AnAnonymousVoteShowsCountsButNoVoters) {
  start_vote(true);
  const auto [status, vote] = post("/vote", owner_token, {{"candidate", "13"}});
  ASSERT_EQ(status, 200);
  EXPECT_EQ(vote["counts"]["13"], 1);
  EXPECT_EQ(vote["myVotesUsed"], 1);
  // Every candidate keeps its key with an empty list, so a client can read the same shape for both
  // kinds of vote.
  EXPECT_EQ(vote["voters"], (json{{"11", json::array()}, {"12", json::array()}, {"13", json::array()}}));
}

TEST_F(VotingRoutesTest, AnswersAndFinishingNeedARunningVote) {
  EXPECT_EQ(post("/participation", guest_token, {{"status", "joined"}}).first, 400) << "no vote yet";
  start_vote(false);
  EXPECT_EQ(post("/participation", guest_token, {{"status", "maybe"}}).first, 400);
  EXPECT_EQ(post("/finish", guest_token, json::object()).first, 400) << "the guest has not joined";
  auto [status, vote] = post("/participation", guest_token, {{"status", "declined"}});
  EXPECT_EQ(vote["myStatus"], "declined");
  // Declining is recorded as an answer with its own revision, yet it gives no right to finish,
  // just like no answer at all.
  EXPECT_EQ(post("/finish", guest_token, json::object()).first, 400) << "a declined user takes no part";
  std::tie(status, vote) = post("/participation", guest_token, {{"status", "declined"}});
  EXPECT_EQ(vote["rev"], 2) << "the same answer again changes nothing";

  std::tie(status, vote) = post("/finish", owner_token, json::object());
  ASSERT_EQ(status, 200);
  // Start, the guest's decline and this finish make 3; the repeated decline added nothing.
  EXPECT_EQ(vote["rev"], 3);
  EXPECT_EQ(vote["myFinished"], true);
  // The owner has used none of two votes, so the refusal comes from having finished and not from
  // the allowance.
  EXPECT_EQ(post("/vote", owner_token, {{"candidate", "11"}}).first, 400) << "a finished participant votes no more";

  std::tie(status, vote) = post("/end", owner_token, json::object());
  EXPECT_EQ(vote["status"], "ended");
  EXPECT_EQ(vote["rev"], 4);
  std::tie(status, vote) = post("/end", owner_token, json::object());
  EXPECT_EQ(status, 200);
  EXPECT_EQ(vote["rev"], 4) << "an ended vote ends once";
  EXPECT_EQ(post("/participation", guest_token, {{"status", "joined"}}).first, 400);
}

TEST_F(VotingRoutesTest, EveryChangeIsPushedToEverySessionAsItsUserSeesIt) {
  // Both sockets are open before the vote starts, so each of them gets the preview of revision 1.
  auto owner = join("owner-session", owner_token);
  auto guest = join("guest-session", guest_token);
  const json started = start_vote(false);
  json at_owner = pushed(*owner);
  json at_guest = pushed(*guest);
  // The pushed view equals the answer to the owner's own request, field by field.
  EXPECT_EQ(at_owner, started);
  EXPECT_EQ(at_owner["rev"], 1);
  EXPECT_EQ(at_guest["rev"], 1);
  EXPECT_EQ(at_owner["myStatus"], "joined");
  EXPECT_FALSE(at_guest.contains("myStatus"));

  post("/participation", guest_token, {{"status", "joined"}});
  at_owner = pushed(*owner);
  at_guest = pushed(*guest);
  EXPECT_EQ(at_owner["rev"], 2);
  EXPECT_EQ(at_guest["rev"], 2);
  EXPECT_EQ(at_guest["myStatus"], "joined");

  post("/vote", guest_token, {{"candidate", "12"}});
  at_owner = pushed(*owner);
  at_guest = pushed(*guest);
  EXPECT_EQ(at_owner["rev"], 3);
  EXPECT_EQ(at_owner["counts"]["12"], 1);
  // One change is sent in two versions: the shared count is 1 for both users, but the used vote
  // shows only to the guest who cast it.
  EXPECT_EQ(at_owner["myVotesUsed"], 0);
  EXPECT_EQ(at_guest["myVotesUsed"], 1);

  // A refused vote changes nothing and pushes nothing: the next preview is the end's.
  EXPECT_EQ(post("/vote", guest_token, {{"candidate", "nope"}}).first, 400);
  post("/end", owner_token, json::object());
  EXPECT_EQ(pushed(*owner)["rev"], 4);
  at_guest = pushed(*guest);
  EXPECT_EQ(at_guest["rev"], 4);
  EXPECT_EQ(at_guest["status"], "ended");
}

TEST_F(VotingRoutesTest, TheTimerEndsTheVoteAtItsEnd) {
  auto guest = join("guest-session", guest_token);
  const json started = start_vote(false);
  EXPECT_EQ(pushed(*guest)["rev"], 1);
  // One second before the end the vote still has to take answers.
  clock.advance_ms(59'000);
  EXPECT_EQ(post("/participation", guest_token, {{"status", "joined"}}).first, 200) << "still running";
  EXPECT_EQ(pushed(*guest)["status"], "active");
  // This brings the clock exactly to "endsAt", so the vote has to end when the time is reached and
  // not only once it has passed. No request is made: the preview must come from the timer.
  clock.advance_ms(1'000);
  const json ended = pushed(*guest);
  EXPECT_EQ(ended["status"], "ended");
  // Start is 1, the guest's joining 2 and the timer's end 3.
  EXPECT_EQ(ended["rev"], 3);
  EXPECT_EQ(ended["sessionId"], started["sessionId"]);
  EXPECT_EQ(ended["myStatus"], "joined");
  EXPECT_EQ(post("/vote", guest_token, {{"candidate", "11"}}).first, 400);
  const auto [status, again] = post("/end", owner_token, json::object());
  EXPECT_EQ(again["rev"], 3) << "the starter's own end call after the timer changes nothing";
}

TEST_F(VotingRoutesTest, AVoteKeptOverARestartStillEndsOnTime) {
  const auto folder = std::filesystem::path(KAVELO_TEST_OUTPUT_DIR) / "local_service_vote_restart";
  std::filesystem::remove_all(folder);
  service.reset();
  start(options(folder));
  const json started = start_vote(false);
  // The running service is destroyed before the next one opens the same folder. start() alone
  // would destroy it only after the new one is up.
  service.reset();
  // The minute runs out while no service exists, so the end has to be noticed after the restart.
  clock.advance_ms(61'000);
  start(options(folder));
  // The deadline uses real time because the test's clock now stands still. No socket is joined, so
  // the end is found by asking repeatedly.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  json seen;
  do {
    seen = json::parse(call("GET", "/boards/demo-welcome/voting", owner_token).body);
    if (seen["status"] == "ended") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (std::chrono::steady_clock::now() < until);
  EXPECT_EQ(seen["status"], "ended");
  // start() seeds the demo data again, and the same session id shows that the stored vote outlived
  // that too.
  EXPECT_EQ(seen["sessionId"], started["sessionId"]);
  EXPECT_EQ(seen["rev"], 2);
  service.reset();
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace kavelo::testing
