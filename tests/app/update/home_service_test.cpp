/*
 * Plays home and share dialog steps against a running local service, so the answers come from it
 * and not from the test. send() gives a message to the dispatcher and returns the task unrun;
 * drive() runs its jobs, feeds the answers back and follows the tasks they start, so the state has
 * settled when it returns. Names of the jobs that ran collect in `ran`, in order, until a test
 * clears them. The tests rely on the service's demo boards and users.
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

// The home screen's handlers against the local service: every job a handler starts runs and its answer
// goes back through the dispatcher, as the window layer does it.
class HomeServiceTest : public kavelo::testing::ServiceTest {
 protected:
  void SetUp() override {
    // Has to come first: the service address and the tokens used below are read from the base
    // fixture.
    ServiceTest::SetUp();
    // The process id keeps test programs running side by side out of each other's session folder.
    folder_ = fs::temp_directory_path() / ("kavelo-home-service-" + std::to_string(::getpid()));
    ::setenv("QUILLMERE_SESSION_FILE", (folder_ / "session.json").c_str(), 1);
    ::setenv("QUILLMERE_API", service->api_base().c_str(), 1);
    // Tests act as the owner unless they replace the token before sending anything.
    state.session.auth_token = owner_token;
  }
  void TearDown() override {
    ::unsetenv("QUILLMERE_SESSION_FILE");
    ::unsetenv("QUILLMERE_API");
    // Removing a folder that was never created is not an error, so tests that save no session end
    // normally.
    fs::remove_all(folder_);
  }

  template <typename Variant, typename... Args>
  Task send(Args&&... args) {
    MessagePtr message = make_message<Variant>(std::forward<Args>(args)...);
    return dispatcher.update(state, std::move(*message));
  }
  // Runs every job of the task, and of the tasks their answers start, except those named in `skip`.
  void drive(const Task& task, const std::vector<std::string>& skip = {"prefetch_board", "load_member_avatars",
                                                                       "fetch_board_preview"}) {
    // Goes depth first: everything an answer starts is finished before the next job of the same
    // task runs. A skipped job is neither run nor added to `ran`, and the recursion ends when a
    // task has no other jobs.
    for (const Job* job : task.jobs()) {
      if (std::ranges::find(skip, job->name) != skip.end()) continue;
      ran.push_back(job->name);
      MessagePtr answer = job->work();
      const Task next = dispatcher.update(state, std::move(*answer));
      drive(next, skip);
    }
  }
  // A list that has not been loaded counts as not containing the title.
  bool listed(const std::string& title) const {
    if (!state.home.boards) return false;
    return std::ranges::any_of(*state.home.boards, [&](const BoardSummary& board) { return board.title == title; });
  }

  quillmere::utils::ManualClock clock{1'700'000'000'000};
  NoDialogs dialogs;
  Dispatcher dispatcher{clock, dialogs};
  AppState state;
  std::vector<std::string> ran;

 private:
  fs::path folder_;
};

TEST_F(HomeServiceTest, ACreatedBoardIsListedAndOpenInANewActiveTab) {
  // The project is handed over by hand so that OpenCreateBoard has one to preselect; the create
  // request then carries its id to the service.
  drive(send<msg::ProjectsLoaded>(std::vector<ProjectSummary>{{"demo-project", "Демо-проект", "", "", false}}));
  send<msg::OpenCreateBoard>();
  send<msg::NewBoardNameChanged>("Планёрка");
  drive(send<msg::CreateBoard>());
  EXPECT_EQ(ran, (std::vector<std::string>{"create_board", "load_boards", "open_board"}));
  EXPECT_TRUE(listed("Планёрка"));
  ASSERT_EQ(state.session.tabs.size(), 2u);
  EXPECT_EQ(state.session.active_tab, 1u);
  EXPECT_EQ(state.session.tabs[1].title, "Планёрка");
  EXPECT_FALSE(state.home.create_board_open);
  EXPECT_FALSE(state.home.creating_board);
}

TEST_F(HomeServiceTest, RenameFavouriteAndDeleteReachTheServiceAndReloadTheLists) {
  state.home.board_menu = BoardRef{"demo-empty", "Пустая доска"};
  send<msg::StartRenameBoard>();
  send<msg::RenameTextChanged>("Полная доска");
  drive(send<msg::SubmitRename>());
  EXPECT_TRUE(listed("Полная доска"));
  EXPECT_FALSE(state.home.rename_open);

  drive(send<msg::ToggleBoardFavorite>("demo-empty"));
  // Searches by id, since the title was changed by the rename above.
  const auto favourite = std::ranges::find(*state.home.boards, std::string("demo-empty"), &BoardSummary::id);
  ASSERT_NE(favourite, state.home.boards->end());
  EXPECT_TRUE(favourite->is_favorite);

  drive(send<msg::ConfirmDeleteBoard>("demo-empty"));
  // This title was listed after the rename, so its absence now comes from the delete.
  EXPECT_FALSE(listed("Полная доска"));
  ASSERT_TRUE(state.home.projects);
  EXPECT_EQ(state.home.projects->size(), 1u) << "the projects were reloaded too";
}

// The guest may not set the link: the picker's optimistic value is put right by the record reload.
TEST_F(HomeServiceTest, ARefusedLinkAccessChangeIsPutRight) {
  state.session.auth_token = guest_token;
  drive(send<msg::OpenShareDialog>("demo-welcome"));
  EXPECT_EQ(state.share.share_members.size(), 2u);
  EXPECT_FALSE(state.share.share_is_owner);
  EXPECT_EQ(state.share.link_access, 0);
  // Drops the jobs of opening the dialog, so the list below holds only what the refused change set
  // off.
  ran.clear();
  drive(send<msg::SetLinkAccess>(std::uint8_t{2}));
  EXPECT_EQ(ran, (std::vector<std::string>{"set_link_access", "load_board_members", "load_share_board"}));
  EXPECT_EQ(state.share.link_access, 0);
  EXPECT_FALSE(state.share.share_busy);
}

TEST_F(HomeServiceTest, TheOwnerInvitesAFoundUserWhoIsThenNoLongerOffered) {
  drive(send<msg::OpenShareDialog>("demo-empty"));
  EXPECT_TRUE(state.share.share_is_owner);
  ASSERT_EQ(state.share.share_members.size(), 1u);
  // This edit's task is held back and driven only after the newer edit has finished, like a wait
  // that ends late. Its outdated job must not lead to a second search.
  const Task wait = send<msg::ShareSearchChanged>("гость");
  ran.clear();
  drive(send<msg::ShareSearchChanged>("guest"));
  drive(wait);
  ASSERT_EQ(state.share.share_search_results.size(), 1u);
  EXPECT_EQ(state.share.share_search_results[0].get()["id"], "demo-guest");
  EXPECT_EQ(std::ranges::count(ran, "search_users"), 1) << "only the latest edit searches";

  drive(send<msg::InviteMember>("demo-guest"));
  EXPECT_EQ(state.share.share_members.size(), 2u);
  // The same search found the guest before the invitation; now that the guest is a member the
  // result is empty.
  drive(send<msg::ShareSearchChanged>("guest"));
  EXPECT_TRUE(state.share.share_search_results.empty()) << "a member is not offered";

  drive(send<msg::ToggleEmbedSection>());
  EXPECT_FALSE(state.share.embed_token);
  drive(send<msg::CreateEmbed>());
  ASSERT_TRUE(state.share.embed_token);
  drive(send<msg::DeleteEmbed>());
  EXPECT_FALSE(state.share.embed_token);
  // Toggled twice, closed and then open again, so the missing token is checked after a reopening
  // and not only right after the delete.
  drive(send<msg::ToggleEmbedSection>());
  drive(send<msg::ToggleEmbedSection>());
  EXPECT_FALSE(state.share.embed_token) << "the service forgot it too";
}

}  // namespace
}  // namespace kavelo::app::test
