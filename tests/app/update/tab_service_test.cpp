/*
 * Runs the jobs that selecting a board tab starts against a live local service, and feeds their
 * answers back to the dispatcher. The base fixture starts the service first, and environment
 * variables then point the app at its address and at a private session file. Finally the requests
 * the service recorded are checked for the signed-in token.
 */
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/update/update_fixture.hpp"
#include "local_service/service_fixture.hpp"

namespace kavelo::app::test {
namespace {

// A board tab opened against the local service: the jobs the selection starts reach the service with the
// signed-in token and answer with its records.
class TabServiceTest : public kavelo::testing::ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    // The process id keeps test processes that run side by side from sharing one session file.
    folder_ = fs::temp_directory_path() / ("kavelo-tab-service-" + std::to_string(::getpid()));
    ::setenv("QUILLMERE_SESSION_FILE", (folder_ / "session.json").c_str(), 1);
    ::setenv("QUILLMERE_API", service->api_base().c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("QUILLMERE_SESSION_FILE");
    ::unsetenv("QUILLMERE_API");
    // The ready mark set by the test lives outside the fixture and would carry over into later
    // tests.
    shared_board_state().forget_board_ready("demo-welcome");
    fs::remove_all(folder_);
  }

  quillmere::utils::ManualClock clock{1'700'000'000'000};
  NoDialogs dialogs;
  Dispatcher dispatcher{clock, dialogs};
  AppState state;
  fs::path folder_;
};

TEST_F(TabServiceTest, SelectingABoardTabLoadsItsVoteAndMemberPictures) {
  shared_board_state().mark_board_ready("demo-welcome");  // no prefetch: only the two service loads
  state.session.auth_token = owner_token;
  state.session.tabs = {OpenTab{}, OpenTab{"demo-welcome", "Добро пожаловать"}};
  MessagePtr selected = make_message<msg::TabSelected>(std::size_t{1});
  const Task task = dispatcher.update(state, std::move(*selected));
  const auto jobs = task.jobs();
  ASSERT_EQ(jobs.size(), 2u);
  for (const Job* job : jobs) {
    // The work runs right here on the test's thread, so each request is finished before the
    // recorded ones are read.
    MessagePtr answer = job->work();
    if (job->name == "load_voting") {
      const auto& loaded = get<msg::VotingLoaded>(*answer);
      ASSERT_TRUE(loaded.result) << loaded.result.error();
      EXPECT_TRUE(loaded.result->get().contains("candidateIds"));
    } else {
      EXPECT_EQ(job->name, "load_member_avatars");
      EXPECT_EQ(get<msg::MemberAvatarsLoaded>(*answer).board_id, "demo-welcome");
    }
    // Moves the answer away, so it comes after the checks that hold references into it.
    dispatcher.update(state, std::move(*answer));
  }
  EXPECT_TRUE(dispatcher.slots().pending_member_avatars.contains("demo-welcome"));
  const auto seen = service->requests();
  // One request for each of the two jobs; a prefetch or a repeated load would raise the count.
  ASSERT_EQ(seen.size(), 2u);
  for (const auto& request : seen) {
    EXPECT_EQ(request.header("authorization"), "Bearer " + owner_token) << request.path;
  }
}

}  // namespace
}  // namespace kavelo::app::test
