/*
 * Sends share dialog messages to the dispatcher and checks the state they leave and the task they
 * return. Jobs are compared by name and input; a job's work runs only when a test hands it to
 * answer_of, and other answers are sent by hand as messages. The fixture opens the dialog for
 * board-1 first, so a test starts from the state that opening leaves. Steps within a test build on
 * each other, so their order matters.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/update/update_fixture.hpp"
#include "kavelo/app/view/home_rules.hpp"
#include "support/log_capture.hpp"

namespace kavelo::app::test {
namespace {

using nlohmann::json;

// Takes the text of a JSON array and keeps its order. The parsed value lives until the loop ends,
// so its elements can be moved out; malformed text throws and fails the test.
std::vector<JsonValue> records(const char* array) {
  std::vector<JsonValue> list;
  for (json& element : json::parse(array)) list.emplace_back(std::move(element));
  return list;
}

class ShareHandlersTest : public UpdateTest {
 protected:
  void SetUp() override {
    UpdateTest::SetUp();
    state.session.auth_token = "tok";
    // The trailing slash matters: the link tests expect it to be joined to the path without a
    // second one.
    state.session.asset_base = "https://web.example/";
    send<msg::OpenShareDialog>("board-1");
  }
  // Runs a job and hands its message to the dispatcher, as the window layer does.
  Task answer_of(const Job& job) {
    // Only the work is called, at once and on the test's thread; the job's delay field is not
    // consulted.
    MessagePtr message = job.work();
    return dispatcher.update(state, std::move(*message));
  }
  // The expectation reports a wrong count but does not stop, so at(0) is what keeps an empty list
  // from being read: it throws. The job belongs to the task, so use the reference only while that
  // task lives.
  const Job& only_job(const Task& task) {
    const auto jobs = task.jobs();
    EXPECT_EQ(jobs.size(), 1u);
    return *jobs.at(0);
  }
  // Looks only inside a batch, where the first toolkit part settles the answer: null if it is some
  // other operation. The pointer leads into the task, which must outlive it.
  const toolkit::ClipboardWrite* clipboard_write(const Task& task) {
    if (const Batch* batch = task.as_batch()) {
      for (const Task& part : batch->tasks) {
        if (const ToolkitOp* op = part.as_toolkit()) return std::get_if<toolkit::ClipboardWrite>(op);
      }
    }
    return nullptr;
  }
};

TEST_F(ShareHandlersTest, OpeningResetsTheDialogForItsBoardAndLoadsIt) {
  // This and the lines below fill the state with values that differ from the expected ones, so a
  // field that opening left alone would show.
  state.home.board_menu = BoardRef{"board-2", "Вторая"};
  state.share.share_members = records(R"([{"user_id":"u1"}])");
  state.share.share_search_results = records(R"([{"id":"u2"}])");
  state.share.embed_token = "old";
  state.share.embed_section_open = true;
  // Link access and roles count differently: editor is 2 as link access but 1 as a role, where 0
  // is viewer and 2 is owner.
  state.share.link_access = 2;
  state.share.invite_role = 0;
  state.share.share_is_owner = true;
  state.share.share_search_generation = 7;
  const Task task = send<msg::OpenShareDialog>("board-2");
  EXPECT_FALSE(state.home.board_menu);
  EXPECT_TRUE(state.share.share_open);
  EXPECT_EQ(state.share.share_board_id, "board-2");
  EXPECT_TRUE(state.share.share_members.empty());
  EXPECT_TRUE(state.share.share_search_results.empty());
  EXPECT_FALSE(state.share.embed_token);
  EXPECT_FALSE(state.share.embed_section_open);
  EXPECT_EQ(state.share.link_access, 0);
  EXPECT_EQ(state.share.invite_role, 1) << "editor";
  EXPECT_FALSE(state.share.share_is_owner);
  EXPECT_EQ(state.share.share_search_generation, 7u) << "the generation is not reset";
  EXPECT_EQ(job_names(task), (std::vector<std::string>{"load_board_members", "load_share_board"}));
  for (const Job* job : task.jobs()) EXPECT_EQ(job->input("board_id"), "board-2");
}

// Both letters are sent before either wait is answered, which stands for typing the second within
// the 300 milliseconds. The wait for "a" then finds itself outdated, and only the one for "ab"
// leads to a search.
TEST_F(ShareHandlersTest, TwoLettersWithinTheWaitSendOneSearchForBoth) {
  const Task first = send<msg::ShareSearchChanged>("a");
  const Task second = send<msg::ShareSearchChanged>("ab");
  EXPECT_EQ(only_job(first).name, "debounce_user_search");
  EXPECT_EQ(only_job(first).delay, std::chrono::milliseconds(300));
  EXPECT_TRUE(answer_of(only_job(first)).is_none()) << "the older wait starts nothing";
  const Task search = answer_of(only_job(second));
  EXPECT_EQ(only_job(search).name, "search_users");
  EXPECT_EQ(only_job(search).input("query"), "ab");
}

TEST_F(ShareHandlersTest, ClearingTheSearchEmptiesTheResultsAndSendsNothing) {
  state.share.share_search_results = records(R"([{"id":"u2"}])");
  // Blanks alone count as an empty search, so no wait is started either.
  EXPECT_TRUE(send<msg::ShareSearchChanged>("   ").is_none());
  EXPECT_TRUE(state.share.share_search_results.empty());
  // A late answer of an earlier search still fills the list.
  send<msg::UserSearchResults>(Outcome<std::vector<JsonValue>>(records(R"([{"id":"u3"}])")));
  EXPECT_EQ(state.share.share_search_results.size(), 1u);
}

TEST_F(ShareHandlersTest, MembersAreNotOffered) {
  // The second member has no user_id. It must not match a found user who has no id, which is why
  // such a user is among the results below.
  send<msg::MembersLoaded>(Outcome<std::vector<JsonValue>>(records(R"([{"user_id":"u1"},{"role":"viewer"}])")));
  send<msg::UserSearchResults>(
      Outcome<std::vector<JsonValue>>(records(R"([{"id":"u1"},{"id":"u2"},{"name":"no id"},{"id":5}])")));
  // Unwrapped to plain JSON so whole records can be compared. Of the four found, u1 is dropped as
  // a member; u2, the record without an id and the one whose id is the number 5 remain, in order.
  std::vector<json> offered;
  for (const JsonValue& value : state.share.share_search_results) offered.push_back(value.get());
  EXPECT_EQ(offered, (std::vector<json>{json::parse(R"({"id":"u2"})"), json::parse(R"({"name":"no id"})"),
                                        json::parse(R"({"id":5})")}));
  kavelo::testing::LogCapture log{"warning"};
  send<msg::UserSearchResults>(Outcome<std::vector<JsonValue>>(std::unexpected(std::string("user search failed: HTTP 500"))));
  EXPECT_EQ(state.share.share_search_results.size(), 3u) << "a failure keeps the former results";
  EXPECT_EQ(log.lines(), std::vector<std::string>{"warning kavelo::update: share search: user search failed: HTTP 500"});
}

TEST_F(ShareHandlersTest, TheBoardRecordSetsLinkAccessAndOwnership) {
  // Only the exact strings count. An unknown access, a number in place of a name, "Owner" with a
  // capital or a record that is not an object all fall back to no access or no ownership.
  const struct {
    const char* record;
    std::uint8_t access;
    bool owner;
  } cases[] = {
      {R"({"link_access":"viewer","user_role":"owner"})", 1, true},
      {R"({"link_access":"editor","user_role":"editor"})", 2, false},
      {R"({"link_access":"public"})", 0, false},
      {R"({"link_access":3,"user_role":"Owner"})", 0, false},
      {R"([])", 0, false},
  };
  for (const auto& c : cases) {
    // Set anew for each case, so that a fallback to 0 or false has to be written by the handler
    // and cannot be left over from the case before.
    state.share.link_access = 2;
    state.share.share_is_owner = true;
    send<msg::ShareBoardLoaded>(Outcome<JsonValue>(JsonValue(json::parse(c.record))));
    EXPECT_EQ(state.share.link_access, c.access) << c.record;
    EXPECT_EQ(state.share.share_is_owner, c.owner) << c.record;
  }
  state.share.link_access = 1;
  send<msg::ShareBoardLoaded>(Outcome<JsonValue>(std::unexpected(std::string("board failed: HTTP 404 Not Found"))));
  EXPECT_EQ(state.share.link_access, 1) << "a failed read changes nothing";
}

TEST_F(ShareHandlersTest, MemberChangesSendTheirRoleNames) {
  // Gives the invitation a search text to clear.
  send<msg::ShareSearchChanged>("ann");
  // The role is chosen beforehand because InviteMember carries only the user id; role 0 becomes
  // "viewer" in the job.
  send<msg::InviteRoleSelected>(std::uint8_t{0});
  const Task invite = send<msg::InviteMember>("u7");
  EXPECT_EQ(only_job(invite).name, "invite_board_member");
  EXPECT_EQ(only_job(invite).input("role"), "viewer");
  EXPECT_EQ(only_job(invite).input("user_id"), "u7");
  EXPECT_TRUE(state.share.share_search_text.empty());
  EXPECT_TRUE(state.share.share_busy);
  // The invitation is still unanswered and the busy flag still set, yet a job is returned: the
  // flag does not hold back further changes here.
  const Task owner = send<msg::ChangeMemberRole>("u7", std::uint8_t{2});
  EXPECT_EQ(only_job(owner).name, "change_member_role");
  EXPECT_EQ(only_job(owner).input("role"), "owner");
  EXPECT_EQ(only_job(send<msg::RemoveMember>("u7")).name, "remove_board_member");
  const Task access = send<msg::SetLinkAccess>(std::uint8_t{2});
  EXPECT_EQ(state.share.link_access, 2) << "shown at once";
  EXPECT_EQ(only_job(access).input("access"), "editor");
}

TEST_F(ShareHandlersTest, AFailedChangeReloadsTheMembersAndTheRecord) {
  // The new access is shown before the server agrees, so a refusal leaves a wrong value on
  // display. That is why the failure below reloads the board record too, while a success reloads
  // only the members.
  send<msg::SetLinkAccess>(std::uint8_t{1});
  kavelo::testing::LogCapture log{"warning"};
  const Task failed = send<msg::ShareChangeDone>(Done(std::unexpected(std::string("link access failed: HTTP 403 Forbidden"))));
  EXPECT_FALSE(state.share.share_busy);
  EXPECT_EQ(job_names(failed), (std::vector<std::string>{"load_board_members", "load_share_board"}));
  EXPECT_EQ(log.lines(), std::vector<std::string>{"warning kavelo::update: share action: link access failed: HTTP 403 Forbidden"});
  EXPECT_EQ(job_names(send<msg::ShareChangeDone>(Done{})), std::vector<std::string>{"load_board_members"});
  send<msg::CloseShareDialog>();
  EXPECT_TRUE(send<msg::ShareChangeDone>(Done{}).is_none()) << "a closed dialog reloads nothing";
}

TEST_F(ShareHandlersTest, CopyingTheLinkAndTheEmbedCode) {
  const Task link = send<msg::CopyBoardLink>();
  // An assertion that stops the test, since the next line reads through the pointer.
  ASSERT_NE(clipboard_write(link), nullptr);
  EXPECT_EQ(clipboard_write(link)->text, "https://web.example/board/board-1") << "no doubled slash";
  EXPECT_TRUE(state.share.link_copied);
  // The clipboard write is a toolkit operation in the same batch, not a job, so only the timer
  // appears among the names.
  EXPECT_EQ(job_names(link), std::vector<std::string>{"expire_copy_notice"});

  EXPECT_TRUE(send<msg::CopyEmbedCode>().is_none()) << "no token, no code and no notice";
  EXPECT_FALSE(state.share.embed_copied);
  // The token holds a double quote, which would end the src attribute early. It has to arrive
  // percent-encoded: t"1 becomes t%221.
  send<msg::EmbedTokenLoaded>(Outcome<std::optional<std::string>>(std::optional<std::string>("t\"1")));
  const Task code = send<msg::CopyEmbedCode>();
  ASSERT_NE(clipboard_write(code), nullptr);
  EXPECT_EQ(clipboard_write(code)->text,
            "<iframe src=\"https://web.example/embed/board-1?embed_token=t%221\" width=\"800\" height=\"600\" "
            "style=\"border:0;border-radius:8px\" allowfullscreen></iframe>");
  EXPECT_TRUE(state.share.embed_copied);
  // The first wait to end clears both notices.
  send<msg::CopyNoticeExpired>();
  EXPECT_FALSE(state.share.link_copied);
  EXPECT_FALSE(state.share.embed_copied);
}

TEST_F(ShareHandlersTest, TheEmbedSectionLoadsItsTokenOnce) {
  EXPECT_EQ(only_job(send<msg::ToggleEmbedSection>()).name, "load_embed_token");
  EXPECT_FALSE(state.share.share_busy) << "the read sets no busy flag";
  // The second toggle closes the section, and closing loads nothing.
  EXPECT_TRUE(send<msg::ToggleEmbedSection>().is_none());
  EXPECT_FALSE(state.share.embed_section_open);
  // The token arrives while the section is closed and is still kept, so the next opening has no
  // need to load it.
  send<msg::EmbedTokenLoaded>(Outcome<std::optional<std::string>>(std::optional<std::string>("tok-e")));
  EXPECT_TRUE(send<msg::ToggleEmbedSection>().is_none()) << "a token is held already";

  const Task removal = send<msg::DeleteEmbed>();
  EXPECT_FALSE(state.share.embed_token) << "forgotten at once";
  EXPECT_EQ(only_job(removal).name, "delete_embed_token");
  EXPECT_EQ(only_job(send<msg::CreateEmbed>()).name, "create_embed_token");
  kavelo::testing::LogCapture log{"warning"};
  // A failed creation is reported through the same message as a loaded token; it ends the busy
  // state and logs one warning.
  send<msg::EmbedTokenLoaded>(Outcome<std::optional<std::string>>(std::unexpected(std::string("embed create: no token"))));
  EXPECT_FALSE(state.share.share_busy);
  EXPECT_EQ(log.lines(), std::vector<std::string>{"warning kavelo::update: share embed: embed create: no token"});
}

}  // namespace
}  // namespace kavelo::app::test
