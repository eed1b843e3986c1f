/*
 * These tests feed messages to a Dispatcher over an AppState and check what the session, account
 * and report handlers leave behind: the state, the files in a temporary settings folder, the
 * shared board authentication, and the names and inputs of the jobs in the returned Task. Jobs are
 * inspected rather than run, except in one Google test that calls work() itself, so the answers to
 * the others are sent by hand as further messages. SessionHandlersTest sets up the folder,
 * environment and state, and the account and report fixtures add a second dispatcher over the same
 * state with scripted file dialogs. Environment variables and the shared board state belong to the
 * whole process, so these tests must not run side by side in one process.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/update/update_fixture.hpp"
#include "kavelo/app/board/board_source.hpp"
#include "kavelo/app/service/report_jobs.hpp"
#include "kavelo/app/update/dispatcher.hpp"
#include "kavelo/app/update/file_dialogs.hpp"
#include "kavelo/app/view/home_rules.hpp"
#include "kavelo/app/view/report_rules.hpp"
#include "quillmere/utils/clock.hpp"
#include "support/test_folder.hpp"

namespace kavelo::app {
namespace {

namespace fs = std::filesystem;

using test::NoDialogs;

// An absent value removes the variable, while an empty string sets it to empty. The token table
// needs that difference, because the two lead to different screens.
void set_or_unset(const char* name, const std::optional<std::string>& value) {
  if (value) {
    ::setenv(name, value->c_str(), 1);
  } else {
    ::unsetenv(name);
  }
}

// A file that cannot be opened gives nullopt and an empty file gives "", so a check can tell a
// missing file from a blank one. Binary mode keeps the bytes exact.
std::optional<std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Names come out in the task's own order, so comparing with a vector checks the order of the jobs
// as well as which ones there are.
std::vector<std::string> job_names(const Task& task) {
  std::vector<std::string> names;
  for (const Job* job : task.jobs()) names.push_back(job->name);
  return names;
}

// Each test gets its own settings folder (auth.token and session.json beside the session file) and an
// environment without the sign-in variables unless it sets them.
class SessionHandlersTest : public ::testing::Test {
 protected:
  // The folder is removed first, in case an aborted run left one behind. The conf folder is not
  // created here, so a handler that writes into it has to make it.
  void SetUp() override {
    folder_ = kavelo::testing::temp_folder_for_test("kavelo-signin-");
    fs::remove_all(folder_);
    set_or_unset("QUILLMERE_SESSION_FILE", (folder_ / "conf" / "session.json").string());
    // A loopback address keeps a request on this machine if a job ever runs, and gives the tests a
    // fixed api_base to expect.
    set_or_unset("QUILLMERE_API", "http://127.0.0.1:9/api/v1");
    set_or_unset("QUILLMERE_EMAIL", std::nullopt);
    set_or_unset("QUILLMERE_PASSWORD", std::nullopt);
    // One tab without a board id sits at index 0. A test that pushes a board tab therefore finds
    // it at index 1.
    state.session.tabs.assign(1, OpenTab{});
  }
  void TearDown() override {
    for (const char* name : {"QUILLMERE_SESSION_FILE", "QUILLMERE_API", "QUILLMERE_EMAIL", "QUILLMERE_PASSWORD"}) {
      ::unsetenv(name);
    }
    // The board authentication lives outside the fixture's state, so without this a signed-in test
    // would leak its token into the next one.
    clear_board_api_auth();
    fs::remove_all(folder_);
  }

  fs::path token_file() const { return folder_ / "conf" / "auth.token"; }
  // Writes the file and the state together, the way a signed-in session looks. Tests that need the
  // two to differ reset state.session.auth_token afterwards.
  void store_token(const std::string& token) {
    fs::create_directories(token_file().parent_path());
    std::ofstream(token_file(), std::ios::binary) << token;
    state.session.auth_token = token;
  }

  // Names the message type explicitly and brace-builds its payload from the arguments. Braces
  // forbid narrowing, which is why callers pass std::size_t{5} rather than a plain 5.
  template <typename Variant, typename... Args>
  Task send(Args&&... args) {
    return dispatcher.update(state, Message(std::in_place_type<Variant>, Variant{std::forward<Args>(args)...}));
  }

  // Members are built in the order they are declared, so clock and dialogs must stay above the
  // dispatcher that is constructed from them.
  fs::path folder_;
  // Fixed time in milliseconds. The report context test expects it in seconds: 1'700'000'000'000 /
  // 1000 = 1700000000.
  quillmere::utils::ManualClock clock{1'700'000'000'000};
  NoDialogs dialogs;
  Dispatcher dispatcher{clock, dialogs};
  AppState state;
};

TEST_F(SessionHandlersTest, SuccessfulSignInWritesAPrivateTokenFileAndStartsTheLoads) {
  // Stale values are planted first, so that the checks below show the handler overwriting them and
  // not just defaults that happen to match.
  state.session.screen = Screen::SignIn;
  state.session.sign_in_busy = true;
  state.session.sign_in_error = "old error";
  state.session.email_input = "me@example.org";
  state.session.password_input = "secret";

  const Task task = send<msg::SignInFinished>(Outcome<std::string>("tok-123"));

  EXPECT_EQ(read_file(token_file()), "tok-123");  // exact, no newline
  struct stat info{};
  ASSERT_EQ(::stat(token_file().c_str(), &info), 0);
  // st_mode also carries the file type, so 0777 keeps only the permission bits: read and write for
  // the owner, nothing for group or others.
  EXPECT_EQ(info.st_mode & 0777, 0600);
  // This has to be an ASSERT: after a failed call info could still hold the file's 0600, and 0600
  // & 0077 is 0, so the folder check would pass on the wrong data.
  ASSERT_EQ(::stat(token_file().parent_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0077, 0);  // the folder is private too

  EXPECT_EQ(state.session.screen, Screen::SignedIn);
  EXPECT_EQ(state.session.auth_token, "tok-123");
  EXPECT_FALSE(state.session.sign_in_busy);
  EXPECT_FALSE(state.session.sign_in_error);
  EXPECT_EQ(state.session.email_input, "me@example.org");
  // The password is wiped once it has served its purpose, while the address stays for the next
  // sign-in.
  EXPECT_EQ(state.session.password_input, "");

  EXPECT_EQ(job_names(task),
            (std::vector<std::string>{"load_profile", "load_projects", "load_boards", "load_color_preferences"}));
  for (const Job* job : task.jobs()) {
    EXPECT_EQ(job->input("api_base"), "http://127.0.0.1:9/api/v1");
    // The token travels with the job but is never shown among its inputs.
    EXPECT_NE(job->input("token"), "tok-123");
  }
  // Board requests take their credentials from this shared copy and not from the AppState, so
  // sign-in has to fill both.
  const auto auth = board_api_auth();
  ASSERT_TRUE(auth);
  EXPECT_EQ(auth->api_base, "http://127.0.0.1:9/api/v1");
  EXPECT_EQ(auth->token, "tok-123");
}

TEST_F(SessionHandlersTest, FailedSignInShowsTheErrorAndKeepsTheFields) {
  store_token("earlier");  // a failure touches no stored token
  // The state starts without a token while the file holds one. The checks at the end then show
  // that a failure neither loads the stored token nor deletes it.
  state.session.auth_token.reset();
  state.session.screen = Screen::SigningIn;
  state.session.sign_in_busy = true;
  state.session.email_input = "me@example.org";
  state.session.password_input = "wrong";

  const Task task =
      send<msg::SignInFinished>(Outcome<std::string>(std::unexpected("login failed: HTTP 401 Unauthorized")));

  EXPECT_TRUE(task.is_none());
  EXPECT_EQ(state.session.screen, Screen::SignIn);
  EXPECT_EQ(state.session.sign_in_error, "login failed: HTTP 401 Unauthorized");
  EXPECT_FALSE(state.session.sign_in_busy);
  EXPECT_EQ(state.session.email_input, "me@example.org");
  // Unlike after a success, the password stays, so the user can correct it instead of typing it
  // again.
  EXPECT_EQ(state.session.password_input, "wrong");
  EXPECT_FALSE(state.session.auth_token);
  EXPECT_EQ(read_file(token_file()), "earlier");
}

// One row of the token check table: the starting conditions, the service's answer, and what must
// follow. For email and password nullopt means the variable is unset and "" means it is set but
// empty.
struct TokenCheckCase {
  const char* name;
  bool token_in_state;
  TokenCheck answer;
  std::optional<std::string> email;
  std::optional<std::string> password;
  // Expected for the token file and for the token in the state alike, since the two must be kept
  // or dropped together.
  bool file_kept;
  Screen screen;
  std::vector<std::string> jobs;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it must stay
// in the namespace of TokenCheckCase. Without it a failure would show the struct as raw bytes.
void PrintTo(const TokenCheckCase& c, std::ostream* os) { *os << c.name; }

class TokenCheckedTable : public SessionHandlersTest, public ::testing::WithParamInterface<TokenCheckCase> {};

TEST_P(TokenCheckedTable, DecidesTheScreenTheFileAndTheNextJobs) {
  const TokenCheckCase& c = GetParam();
  store_token("stored-token");
  // Leaves the file in place but empties the state, which gives the row where an accepted answer
  // no longer has a token to belong to.
  if (!c.token_in_state) state.session.auth_token.reset();
  set_or_unset("QUILLMERE_EMAIL", c.email);
  set_or_unset("QUILLMERE_PASSWORD", c.password);
  state.session.api_base = "http://127.0.0.1:9/api/v1";
  state.session.screen = Screen::SigningIn;

  const Task task = send<msg::TokenChecked>(c.answer);

  EXPECT_EQ(fs::exists(token_file()), c.file_kept);
  // The same flag is checked twice on purpose: a token dropped from memory but left on disk would
  // come back at the next start.
  EXPECT_EQ(state.session.auth_token.has_value(), c.file_kept);
  EXPECT_EQ(state.session.screen, c.screen);
  EXPECT_EQ(job_names(task), c.jobs);
}

// The loads that begin a signed-in session, in the order the handler must return them. The table
// rows and the restored-tab test share this list.
const std::vector<std::string> loads{"load_profile", "load_projects", "load_boards", "load_color_preferences"};

// A refusal drops the token in each of its rows, and the environment's sign-in follows only when
// both variables exist; one alone leads to the form. The lambda turns the name field into the
// test's suffix, so names must be unique and use only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Answers, TokenCheckedTable,
    ::testing::Values(
        TokenCheckCase{"Accepted", true, TokenCheck::Accepted, "a@b", "pw", true, Screen::SignedIn, loads},
        // The service could not be asked: the token may well be good, so the session goes on.
        TokenCheckCase{"Unreachable", true, TokenCheck::Unreachable, std::nullopt, std::nullopt, true,
                       Screen::SignedIn, loads},
        TokenCheckCase{"RefusedNoEnvironment", true, TokenCheck::Refused, std::nullopt, std::nullopt, false,
                       Screen::SignIn, {}},
        TokenCheckCase{"RefusedOnlyEmail", true, TokenCheck::Refused, "a@b", std::nullopt, false, Screen::SignIn,
                       {}},
        TokenCheckCase{"RefusedOnlyPassword", true, TokenCheck::Refused, std::nullopt, "pw", false, Screen::SignIn,
                       {}},
        // Empty values count as set: the environment's sign-in runs and reports the failure itself.
        TokenCheckCase{"RefusedEmptyEnvironment", true, TokenCheck::Refused, "", "", false, Screen::SigningIn,
                       {"sign_in_from_env"}},
        TokenCheckCase{"RefusedWithEnvironment", true, TokenCheck::Refused, "a@b", "pw", false, Screen::SigningIn,
                       {"sign_in_from_env"}},
        TokenCheckCase{"AcceptedWithoutTokenInState", false, TokenCheck::Accepted, std::nullopt, std::nullopt,
                       false, Screen::SignIn, {}}),
    [](const ::testing::TestParamInfo<TokenCheckCase>& info) { return std::string(info.param.name); });

TEST_F(SessionHandlersTest, LoadedListsReplaceWhatTheHomeScreenShows) {
  // No value means the list has not arrived yet, which the page must be able to tell from a list
  // that arrived empty.
  EXPECT_FALSE(state.home.boards);
  BoardSummary board;
  board.id = "demo-welcome";
  board.title = "Welcome";
  EXPECT_TRUE(send<msg::BoardsLoaded>(std::vector<BoardSummary>{board}).is_none());
  // ASSERT stops the test here, because the next lines dereference the optional and call front().
  ASSERT_TRUE(state.home.boards);
  ASSERT_EQ(state.home.boards->size(), 1U);
  EXPECT_EQ(state.home.boards->front().id, "demo-welcome");
  EXPECT_EQ(state.home.boards->front().title, "Welcome");

  // A failed load answers an empty list: the page shows "no boards" rather than waiting forever.
  send<msg::BoardsLoaded>(std::vector<BoardSummary>{});
  ASSERT_TRUE(state.home.boards);
  EXPECT_TRUE(state.home.boards->empty());

  ProjectSummary project;
  project.id = "p1";
  send<msg::ProjectsLoaded>(std::vector<ProjectSummary>{project});
  ASSERT_TRUE(state.home.projects);
  ASSERT_EQ(state.home.projects->size(), 1U);
  EXPECT_EQ(state.home.projects->front().id, "p1");
}

TEST_F(SessionHandlersTest, SignOutForgetsTheSessionEverywhere) {
  store_token("tok");
  set_board_api_auth("http://127.0.0.1:9/api/v1", "tok");
  state.session.screen = Screen::SignedIn;
  state.session.email_input = "me@example.org";
  state.session.password_input = "pw";
  // The home tab and two boards, with the last one active. After signing out only a tab without a
  // board id may remain, and the index has to return to 0 or it would point past the end.
  state.session.tabs = {OpenTab{}, OpenTab{"b1", "One"}, OpenTab{"b2", "Two"}};
  state.session.active_tab = 2;
  state.home.boards = std::vector<BoardSummary>{};
  state.home.projects = std::vector<ProjectSummary>{};
  state.home.account_menu_open = true;
  dispatcher.slots().active_board_id = "b2";
  dispatcher.slots().board_registry.emplace("b2", std::make_unique<BoardInstance>("b2"));
  // b1 is marked ready but has no entry in the registry, so its flag must be cleared even though
  // there is no instance to destroy.
  shared_board_state().mark_board_ready("b1");
  shared_board_state().mark_board_ready("b2");
  set_board_title(dispatcher.slots(), "b2", "Two");

  EXPECT_TRUE(send<msg::SignOut>().is_none());

  EXPECT_FALSE(shared_board_state().is_board_ready("b1"));
  EXPECT_FALSE(shared_board_state().is_board_ready("b2"));
  EXPECT_TRUE(dispatcher.slots().board_titles->empty());

  // From here each place that held a trace of the session is checked in turn: disk, shared
  // authentication, dispatcher slots, session state and home page.
  EXPECT_FALSE(fs::exists(token_file()));
  EXPECT_FALSE(board_api_auth());
  EXPECT_TRUE(dispatcher.slots().board_registry.empty());
  EXPECT_FALSE(dispatcher.slots().active_board_id);
  EXPECT_EQ(state.session.screen, Screen::SignIn);
  EXPECT_FALSE(state.session.auth_token);
  EXPECT_EQ(state.session.email_input, "me@example.org");
  EXPECT_EQ(state.session.password_input, "");
  EXPECT_EQ(state.session.tabs.size(), 1U);
  EXPECT_FALSE(state.session.tabs.front().board_id);
  EXPECT_EQ(state.session.active_tab, 0U);
  // The lists go back to no value rather than to empty, so the next user sees a page that is
  // loading and not one that claims to have no boards.
  EXPECT_FALSE(state.home.boards);
  EXPECT_FALSE(state.home.projects);
  EXPECT_FALSE(state.home.account_menu_open);
  const auto session_file = read_file(folder_ / "conf" / "session.json");
  // Without a saved file the two searches below would prove nothing, so its existence is required
  // first.
  ASSERT_TRUE(session_file);
  EXPECT_EQ(session_file->find("b1"), std::string::npos);
  EXPECT_EQ(session_file->find("b2"), std::string::npos);
}

}  // namespace
}  // namespace kavelo::app

namespace kavelo::app {
namespace {

TEST_F(SessionHandlersTest, GoogleButtonStartsTheSignInJobWithTheEnvironmentsClient) {
  ::setenv("QUILLMERE_GOOGLE_CLIENT_ID", "cid-1", 1);
  ::unsetenv("QUILLMERE_GOOGLE_CLIENT_SECRET");
  state.session.sign_in_error = "old error";

  // The handler reads the environment during this call. The variable is removed right after it and
  // the job still reports cid-1, so the value was captured when the job was made.
  const Task task = send<msg::SignInWithGoogle>();

  ::unsetenv("QUILLMERE_GOOGLE_CLIENT_ID");
  EXPECT_TRUE(state.session.sign_in_busy);
  EXPECT_FALSE(state.session.sign_in_error);
  ASSERT_EQ(job_names(task), std::vector<std::string>{"google_sign_in"});
  const Job& job = *task.jobs().front();
  EXPECT_EQ(job.input("api_base"), "http://127.0.0.1:9/api/v1");
  EXPECT_EQ(job.input("client_id"), "cid-1");
  // The inputs report only whether a secret was set, as "absent" or "present", and never its text.
  EXPECT_EQ(job.input("client_secret"), "absent");
}

// An empty client id counts as missing. The handler still returns a job, and it is the job's own
// work that produces the error, so the test has to run it and deliver its answer.
TEST_F(SessionHandlersTest, GoogleSignInWithoutClientIdShowsTheErrorAndOpensNothing) {
  ::setenv("QUILLMERE_GOOGLE_CLIENT_ID", "", 1);
  ::setenv("QUILLMERE_GOOGLE_CLIENT_SECRET", "s", 1);
  int opened = 0;
  // Counts the calls in place of opening a browser; the comma operator then makes the lambda
  // return 0.
  dispatcher.set_url_opener([&opened](const std::string&) { return ++opened, 0; });

  Task task = send<msg::SignInWithGoogle>();
  ::unsetenv("QUILLMERE_GOOGLE_CLIENT_ID");
  ::unsetenv("QUILLMERE_GOOGLE_CLIENT_SECRET");
  ASSERT_EQ(task.jobs().size(), 1U);
  EXPECT_EQ(task.jobs().front()->input("client_secret"), "present");
  // Runs the job on the test's own thread and gets the message it would have posted. Passing that
  // message to update closes the loop from button to error text.
  MessagePtr answer = task.as_job()->work();
  dispatcher.update(state, std::move(*answer));

  EXPECT_EQ(opened, 0);
  EXPECT_FALSE(state.session.sign_in_busy);
  EXPECT_EQ(state.session.sign_in_error, "QUILLMERE_GOOGLE_CLIENT_ID не задан");
  EXPECT_EQ(state.session.screen, Screen::SignIn);
}

TEST_F(SessionHandlersTest, EmailFormSendsTheTrimmedAddressAndThePasswordAsTyped) {
  state.session.sign_in_error = "old";
  send<msg::ShowEmailSignIn>();
  EXPECT_TRUE(state.session.email_form_visible);
  EXPECT_FALSE(state.session.sign_in_error);
  // Only showing the form or submitting it clears an error. Typing must leave it, so the user can
  // read it while correcting the fields.
  state.session.sign_in_error = "kept while typing";
  send<msg::EmailChanged>(std::string("   "));
  send<msg::SignInPasswordChanged>(std::string(" secret "));
  EXPECT_EQ(state.session.sign_in_error, "kept while typing");
  EXPECT_TRUE(send<msg::SubmitEmailSignIn>().is_none()) << "a blank address does nothing";
  EXPECT_FALSE(state.session.sign_in_busy);
  // The no-break space and the tab check that trimming covers more than the plain space. The
  // address is good this time, so the refusal below can only come from the empty password.
  send<msg::EmailChanged>(std::string("\u00a0 me@example.org \t"));
  send<msg::SignInPasswordChanged>(std::string(""));
  EXPECT_TRUE(send<msg::SubmitEmailSignIn>().is_none()) << "an empty password does nothing";
  send<msg::SignInPasswordChanged>(std::string(" secret "));
  const Task task = send<msg::SubmitEmailSignIn>();
  ASSERT_EQ(job_names(task), std::vector<std::string>{"password_sign_in"});
  const Job& job = *task.jobs().front();
  EXPECT_EQ(job.input("email"), "me@example.org");
  EXPECT_EQ(job.input("api_base"), "http://127.0.0.1:9/api/v1");
  // Searches for a part and not for equality, so the password would be found even with its spaces
  // trimmed or inside a longer value.
  for (const JobInput& input : job.inputs) EXPECT_EQ(input.value.find("secret"), std::string::npos) << input.name;
  EXPECT_TRUE(state.session.sign_in_busy);
  EXPECT_FALSE(state.session.sign_in_error);
  send<msg::HideEmailSignIn>();
  EXPECT_FALSE(state.session.email_form_visible);
}

// A restored board tab loads once the profile has answered, so that the board joins its collaborators
// under the user's name rather than a nameless default; a later profile answer loads it no second time.
TEST_F(SessionHandlersTest, ARestoredBoardTabLoadsWhenTheProfileHasAnswered) {
  state.session.tabs.push_back(OpenTab{"b-restored", "Доска"});
  state.session.active_tab = 1;
  // Just the ordinary loads come back, with no board job among them: the board waits for the
  // profile even though its tab is already active.
  EXPECT_EQ(job_names(send<msg::SignInFinished>(Outcome<std::string>("tok-9"))), loads);
  Task task = send<msg::ProfileLoaded>(UserProfile{"u7", "Анна", "a@x", "", "", std::nullopt});
  EXPECT_EQ(shared_board_state().display_name(), "Анна") << "named before the board starts";
  EXPECT_EQ(job_names(task), (std::vector<std::string>{"prefetch_board", "load_member_avatars"}));
  // The same answer again gives no job at all: the board has already been started and this profile
  // has no picture address to fetch.
  EXPECT_TRUE(send<msg::ProfileLoaded>(UserProfile{"u7", "Анна", "a@x", "", "", std::nullopt}).is_none());
}

// The board waits for an answer, not for a success. If a failed profile did not release it, the
// restored tab would stay unloaded.
TEST_F(SessionHandlersTest, AFailedProfileStillLoadsTheRestoredBoard) {
  state.session.tabs.push_back(OpenTab{"b-restored", "Доска"});
  state.session.active_tab = 1;
  send<msg::SignInFinished>(Outcome<std::string>("tok-9"));
  EXPECT_EQ(job_names(send<msg::ProfileLoaded>(std::nullopt)),
            (std::vector<std::string>{"prefetch_board", "load_member_avatars"}));
}

// Returns the same scripted answer to each open_file call, where nullopt stands for a cancelled
// dialog. asked stays without a value until the first call, so a test can also prove that no
// dialog was opened.
class FixedDialogs final : public FileDialogs {
 public:
  std::optional<fs::path> open_file(const std::string& title, const FileFilter& filter) override {
    asked_title = title;
    asked = filter;
    return answer;
  }
  std::vector<fs::path> open_files(const std::string&, const FileFilter&) override { return {}; }
  std::optional<fs::path> save_file(const std::string&, const FileFilter&) override { return std::nullopt; }
  std::optional<fs::path> answer;
  std::optional<FileFilter> asked;
  std::string asked_title;
};

// The text a status line shows, or "" without one.
std::string shown(const std::optional<AccountStatus>& status) { return status ? account_status_text(*status) : ""; }

// Adds a dispatcher that uses FixedDialogs but works on the same state and clock. send still goes
// through the base dispatcher, so send_with_dialogs is needed only where a file is chosen.
class AccountHandlersTest : public SessionHandlersTest {
 protected:
  template <typename Variant, typename... Args>
  Task send_with_dialogs(Args&&... args) {
    return account_dispatcher.update(state, Message(std::in_place_type<Variant>, Variant{std::forward<Args>(args)...}));
  }
  // Must stay above the dispatcher that is constructed from it.
  FixedDialogs fixed_dialogs;
  Dispatcher account_dispatcher{clock, fixed_dialogs};
};

TEST_F(AccountHandlersTest, ProfileNamesTheLocalUserAndFetchesItsPictureOnce) {
  state.home.profile_avatar = std::make_shared<const RgbaPicture>(RgbaPicture{72, 72, {}});
  // Keeps the old handle so that each later step can be compared with it. The picture has no
  // pixels, because only which picture is held matters here.
  const RgbaPictureHandle old_picture = state.home.profile_avatar;
  Task task = send<msg::ProfileLoaded>(UserProfile{"u7", "anna", "a@x", "Анна", "", "https://x/p.png"});
  EXPECT_EQ(dispatcher.slots().local_user_id, "u7");
  EXPECT_EQ(shared_board_state().current_user_id(), "u7");
  // The name shown to collaborators is the username "anna", not the first name "Анна" that the
  // same profile carries.
  EXPECT_EQ(shared_board_state().display_name(), "anna");
  EXPECT_EQ(job_names(task), std::vector<std::string>{"fetch_profile_avatar"});
  // None: the profile goes, the picture stays until a new one arrives.
  task = send<msg::ProfileLoaded>(std::nullopt);
  EXPECT_TRUE(task.is_none());
  EXPECT_FALSE(state.session.profile);
  EXPECT_EQ(state.home.profile_avatar, old_picture);
  // Undecodable bytes keep it too.
  send<msg::ProfileAvatarFetched>(Bytes{1, 2, 3});
  EXPECT_EQ(state.home.profile_avatar, old_picture);
  // Without a picture address nothing is fetched.
  EXPECT_TRUE(send<msg::ProfileLoaded>(UserProfile{"u7", "anna", "a@x", "", "", std::nullopt}).is_none());
}

TEST_F(AccountHandlersTest, SettingsPageFillsTheFormAndSavesTrimmedNames) {
  state.session.profile = UserProfile{"u7", "anna", "a@x", "Анна", "К", std::nullopt};
  state.home.profile_status = AccountStatus{AccountOutcome::Failed, "old"};
  state.home.password_status = AccountStatus{AccountOutcome::Failed, "old"};
  state.home.account_menu_open = true;
  // Opening the page refills the profile fields and clears both statuses but does not touch the
  // password fields, which this value makes visible.
  state.home.current_password_input = "kept";
  send<msg::OpenSettings>();
  EXPECT_EQ(state.home.home_page, "settings");
  EXPECT_FALSE(state.home.account_menu_open);
  EXPECT_FALSE(state.home.profile_status);
  EXPECT_FALSE(state.home.password_status);
  EXPECT_EQ(state.home.username_input, "anna");
  EXPECT_EQ(state.home.last_name_input, "К");
  EXPECT_EQ(state.home.current_password_input, "kept");

  send<msg::UsernameChanged>(std::string("   "));
  EXPECT_TRUE(send<msg::SaveProfile>().is_none()) << "a blank name saves nothing";
  // Only the ends are trimmed: "  Анна К  " becomes "Анна К" with its inner space. An empty first
  // name is accepted, as only the username is required.
  send<msg::UsernameChanged>(std::string("  Анна К  "));
  send<msg::FirstNameChanged>(std::string(""));
  Task task = send<msg::SaveProfile>();
  ASSERT_EQ(job_names(task), std::vector<std::string>{"save_profile"});
  EXPECT_EQ(task.jobs().front()->input("username"), "Анна К");
  EXPECT_EQ(task.jobs().front()->input("first_name"), "");
  EXPECT_EQ(task.jobs().front()->input("user_id"), "u7");
  EXPECT_TRUE(state.home.saving_profile);
  EXPECT_TRUE(send<msg::SaveProfile>().is_none()) << "ignored while a save runs";

  // A failure ends the saving state, so the button works again, and starts no reload. The second
  // save below depends on that: with the flag still set it would be ignored.
  task = send<msg::ProfileSaved>(Done(std::unexpected(std::string("profile patch failed: HTTP 403 Forbidden"))));
  EXPECT_TRUE(task.is_none());
  EXPECT_FALSE(state.home.saving_profile);
  EXPECT_EQ(shown(state.home.profile_status), "profile patch failed: HTTP 403 Forbidden");
  send<msg::SaveProfile>();
  task = send<msg::ProfileSaved>(Done{});
  EXPECT_EQ(shown(state.home.profile_status), "Сохранено");
  EXPECT_EQ(job_names(task), std::vector<std::string>{"load_profile"});
}

TEST_F(AccountHandlersTest, PasswordChecksComeBeforeTheRequest) {
  struct Case {
    const char* next;
    const char* repeat;
    const char* status;
  };
  // The third pair has nine characters each, so it passes the length rule and reaches the
  // comparison, where the last digit differs.
  const Case refused[] = {
      {"1234567", "1234567", "Пароль не короче 8 символов"},
      {"пароль1", "пароль1", "Пароль не короче 8 символов"},  // seven characters, thirteen bytes
      {"123456789", "123456780", "Пароли не совпадают"},
  };
  for (const Case& c : refused) {
    send<msg::NewPasswordChanged>(std::string(c.next));
    send<msg::RepeatPasswordChanged>(std::string(c.repeat));
    EXPECT_TRUE(send<msg::ChangePassword>().is_none()) << c.next;
    EXPECT_EQ(shown(state.home.password_status), c.status) << c.next;
    EXPECT_FALSE(state.home.changing_password);
  }
  // An empty current password does not block the request. "пароль12" has exactly eight characters,
  // the shortest length allowed.
  send<msg::CurrentPasswordChanged>(std::string(""));
  send<msg::NewPasswordChanged>(std::string("пароль12"));
  send<msg::RepeatPasswordChanged>(std::string("пароль12"));
  const Task task = send<msg::ChangePassword>();
  ASSERT_EQ(job_names(task), std::vector<std::string>{"change_password"});
  for (const JobInput& input : task.jobs().front()->inputs) EXPECT_NE(input.value, "пароль12") << input.name;
  EXPECT_TRUE(state.home.changing_password);
  // Starting a request clears the refusal left by the loop above.
  EXPECT_FALSE(state.home.password_status);

  send<msg::PasswordChanged>(Done{});
  EXPECT_FALSE(state.home.changing_password);
  EXPECT_EQ(shown(state.home.password_status), "Пароль изменён");
  // All three fields are emptied on success, so no password stays in the state.
  EXPECT_EQ(state.home.current_password_input, "");
  EXPECT_EQ(state.home.new_password_input, "");
  EXPECT_EQ(state.home.repeat_password_input, "");
}

TEST_F(AccountHandlersTest, AvatarChoiceStartsTheUploadAndItsAnswerReloadsTheProfile) {
  EXPECT_TRUE(send_with_dialogs<msg::ChangeAvatar>().is_none()) << "no profile: nothing";
  // Without a profile the handler returns before it opens a dialog, so no filter was recorded. The
  // cancelled call that follows does record one.
  EXPECT_FALSE(fixed_dialogs.asked);
  state.session.profile = UserProfile{"u7", "anna", "a@x", "", "", std::nullopt};
  EXPECT_TRUE(send_with_dialogs<msg::ChangeAvatar>().is_none()) << "cancelled";
  ASSERT_TRUE(fixed_dialogs.asked);
  EXPECT_EQ(*fixed_dialogs.asked, (FileFilter{"Изображения", {"jpg", "jpeg", "png", "gif"}}));
  EXPECT_EQ(fixed_dialogs.asked_title, "Выберите изображение");
  fixed_dialogs.answer = fs::path("/pictures/me.png");
  Task task = send_with_dialogs<msg::ChangeAvatar>();
  ASSERT_EQ(job_names(task), std::vector<std::string>{"upload_avatar"});
  EXPECT_EQ(task.jobs().front()->input("path"), "/pictures/me.png");

  task = send<msg::AvatarUploaded>(Outcome<std::optional<std::string>>(std::unexpected(std::string("read: denied"))));
  EXPECT_EQ(shown(state.home.profile_status), "read: denied");
  // A success holds an optional address inside the outcome. The handler answers it by loading the
  // profile again, and that load is what leads to fetching the new picture.
  task = send<msg::AvatarUploaded>(Outcome<std::optional<std::string>>(std::optional<std::string>("https://x/new")));
  EXPECT_EQ(job_names(task), std::vector<std::string>{"load_profile"});
}


// Answers each open_files call with the next list of paths (empty: cancelled) and keeps the filter asked for.
class QueuedFilesDialogs final : public FileDialogs {
 public:
  std::optional<fs::path> open_file(const std::string&, const FileFilter&) override { return std::nullopt; }
  std::vector<fs::path> open_files(const std::string&, const FileFilter& filter) override {
    // Recorded before the queue is looked at, so a cancelled or unscripted call is counted too.
    asked.push_back(filter);
    if (answers.empty()) return {};
    std::vector<fs::path> next = std::move(answers.front());
    answers.erase(answers.begin());
    return next;
  }
  std::optional<fs::path> save_file(const std::string&, const FileFilter&) override { return std::nullopt; }
  std::vector<std::vector<fs::path>> answers;
  std::vector<FileFilter> asked;
};

class ReportHandlersTest : public SessionHandlersTest {
 protected:
  // The base SetUp has to run first for the folder, the environment and the home tab. Then the
  // state is filled directly, as if the user were already signed in.
  void SetUp() override {
    SessionHandlersTest::SetUp();
    state.session.api_base = "http://127.0.0.1:9/api/v1";
    state.session.asset_base = "https://boards.example/";
    state.session.auth_token = "tok";
  }
  template <typename Variant, typename... Args>
  Task report(Args&&... args) {
    return report_dispatcher.update(state, Message(std::in_place_type<Variant>, Variant{std::forward<Args>(args)...}));
  }
  // Goes through the edit messages instead of writing the state, so that the text is stored the
  // way typing stores it.
  void fill(std::string actions, std::string expected, std::string actual) {
    report<msg::ReportActionsEdited>(std::move(actions));
    report<msg::ReportExpectedEdited>(std::move(expected));
    report<msg::ReportActualEdited>(std::move(actual));
  }
  QueuedFilesDialogs files;
  Dispatcher report_dispatcher{clock, files};
};

TEST_F(ReportHandlersTest, OpeningKeepsAnUnsentReportAndClosesTheParticipantsPanel) {
  state.board.participants_panel_open = true;
  state.report.report_status = ReportStatus{ReportOutcome::SendFailed, "old"};
  fill("  typed ", "", "");
  state.report.report_attachments = {"/a.png"};
  EXPECT_TRUE(report<msg::ReportDialogOpened>().is_none());
  EXPECT_TRUE(state.report.report_dialog_open);
  EXPECT_FALSE(state.report.report_status);
  EXPECT_FALSE(state.board.participants_panel_open);
  EXPECT_EQ(state.report.report_actions, "  typed ") << "stored as typed";
  EXPECT_EQ(state.report.report_attachments, std::vector<std::string>{"/a.png"});

  report<msg::ReportLinkToggled>();
  EXPECT_TRUE(state.report.report_include_link);
  report<msg::ReportLinkToggled>();
  EXPECT_FALSE(state.report.report_include_link);

  // Cancelling resets the dialog, the sending flag and the status, but keeps the typed text for
  // the next time it opens.
  state.report.report_sending = true;
  state.report.report_status = ReportStatus{ReportOutcome::Sent, {}};
  report<msg::ReportCancelled>();
  EXPECT_FALSE(state.report.report_dialog_open);
  EXPECT_FALSE(state.report.report_sending);
  EXPECT_FALSE(state.report.report_status);
  EXPECT_EQ(state.report.report_actions, "  typed ");
}

TEST_F(ReportHandlersTest, AttachmentsStayFiveAtMostAndDistinct) {
  // Three paths are held after the first call. In the second, "/s//2.png" matches "/s/2.png" once
  // normalized, "/s/4.png" and "/s/5.png" bring the count to 5, and the last two are dropped. The
  // third is a cancelled dialog.
  files.answers = {{"/s/1.png", "/s/2.png", "/s/3.png"},
                   {"/s//2.png", "/s/4.png", "/s/5.png", "/s/6.png", "/s/7.png"},
                   {}};
  report<msg::ReportAttachRequested>();
  // "/s//2.png" is the file already held; of the new ones only two fit.
  EXPECT_TRUE(report<msg::ReportAttachRequested>().is_none());
  EXPECT_EQ(state.report.report_attachments,
            (std::vector<std::string>{"/s/1.png", "/s/2.png", "/s/3.png", "/s/4.png", "/s/5.png"}));
  ASSERT_EQ(files.asked.size(), 2U);
  EXPECT_EQ(files.asked[0], FileFilter{}) << "any file";

  // With five entries the valid indexes are 0 to 4, so 5 is the first one out of range.
  report<msg::ReportAttachmentRemoved>(std::size_t{5});
  EXPECT_EQ(state.report.report_attachments.size(), 5U) << "out of range: nothing";
  report<msg::ReportAttachmentRemoved>(std::size_t{1});
  EXPECT_EQ(state.report.report_attachments,
            (std::vector<std::string>{"/s/1.png", "/s/3.png", "/s/4.png", "/s/5.png"}));
  report<msg::ReportAttachRequested>();  // cancelled
  EXPECT_EQ(state.report.report_attachments.size(), 4U);
}

TEST_F(ReportHandlersTest, SubmitNeedsTextAndOnlyOneSendAtATime) {
  // Spaces, line breaks and the ideographic space U+3000 all count as blank, so a form with only
  // these has nothing to send.
  fill(" \n\t", "\u3000", "");
  EXPECT_TRUE(report<msg::ReportSubmitted>().is_none()) << "blank answers start nothing";
  EXPECT_FALSE(state.report.report_sending);

  // One answer with real text is enough; the other two may stay blank.
  report<msg::ReportActualEdited>(std::string("  a crash\n"));
  const Task first = report<msg::ReportSubmitted>();
  ASSERT_EQ(job_names(first), std::vector<std::string>{"send_support_report"});
  EXPECT_TRUE(state.report.report_sending);
  EXPECT_TRUE(report<msg::ReportSubmitted>().is_none()) << "a second send while one runs";
}

TEST_F(ReportHandlersTest, SubmitOnABoardTabSendsTrimmedAnswersTheLinkAndTheContext) {
  state.session.tabs.push_back(OpenTab{"b-9", "Roadmap"});
  state.session.active_tab = 1;
  state.session.profile = UserProfile{"u7", "anna", "a@x", "", "", std::nullopt};
  state.report.report_status = ReportStatus{ReportOutcome::SendFailed, "old"};
  fill("  clicked\n", "a frame ", "\tnothing");
  report<msg::ReportLinkToggled>();
  state.report.report_attachments = {"/s/1.png", "/s/2.mp4"};

  const Task task = report<msg::ReportSubmitted>();
  ASSERT_EQ(task.jobs().size(), 1U);
  const Job& job = *task.jobs().front();
  EXPECT_FALSE(state.report.report_status);
  EXPECT_EQ(job.input("api_base"), "http://127.0.0.1:9/api/v1");
  EXPECT_EQ(job.input("token"), "present");
  EXPECT_EQ(job.input("what_did_you_do"), "clicked");
  EXPECT_EQ(job.input("expected"), "a frame");
  EXPECT_EQ(job.input("actual"), "nothing");
  EXPECT_EQ(job.input("include_board_link"), "true");
  // asset_base already ends in a slash, so the link must be joined without adding a second one.
  EXPECT_EQ(job.input("board_link"), "https://boards.example/board/b-9");
  EXPECT_EQ(job.input("attachments"), "2");
  // The architecture differs between build machines and is taken from the program itself. The
  // system name is written out below, so the comparison holds only on Linux.
  const DesktopPlatform platform = current_platform();
  // Compared as exact text: the keys are in alphabetical order without spaces, so a renamed, added
  // or reordered key fails here.
  EXPECT_EQ(job.input("context_json"),
            R"({"apiBase":"http://127.0.0.1:9/api/v1","app":{"name":"Kavelo","version":"0.1.12"},)"
            R"("collectedAtUnix":1700000000,"desktop":{"arch":")" + platform.arch +
                R"(","family":"unix","os":"linux"},"runtime":{"boardId":"b-9","boardTitle":"Roadmap",)"
                R"("displayName":"anna","email":"a@x","userId":"u7","zoom":100},"source":"desktop"})");
}

TEST_F(ReportHandlersTest, SubmitOnTheHomeTabSendsNoBoard) {
  fill("x", "", "");
  // The link is asked for, yet the home tab has no board, so board_link must be empty rather than
  // an address without an id.
  report<msg::ReportLinkToggled>();
  const Task task = report<msg::ReportSubmitted>();
  ASSERT_EQ(task.jobs().size(), 1U);
  EXPECT_EQ(task.jobs().front()->input("board_link"), "");
  // Parsed before comparing, so spacing and key order do not matter. Unknown values must be
  // present as null; leaving the key out would fail.
  const auto context = nlohmann::json::parse(*task.jobs().front()->input("context_json"));
  EXPECT_EQ(context["runtime"], nlohmann::json::parse(R"({"boardId":null,"boardTitle":null,"displayName":null,
                                                          "email":null,"userId":null,"zoom":100})"));
}

TEST_F(ReportHandlersTest, FailedSendKeepsTheFormAndSuccessClearsIt) {
  fill("did", "hoped", "got");
  state.report.report_attachments = {"/s/1.png"};
  report<msg::ReportDialogOpened>();
  report<msg::ReportSubmitted>();

  // The failure ends the sending state but leaves the dialog, text and attachments, so the user
  // can try again without retyping.
  report<msg::ReportSent>(Done(std::unexpected(std::string("support report failed: HTTP 500 Internal Server Error: x"))));
  EXPECT_FALSE(state.report.report_sending);
  EXPECT_TRUE(state.report.report_dialog_open);
  EXPECT_EQ(state.report.report_status,
            (ReportStatus{ReportOutcome::SendFailed, "support report failed: HTTP 500 Internal Server Error: x"}));
  EXPECT_EQ(report_status_text(*state.report.report_status),
            "Не удалось отправить обращение: support report failed: HTTP 500 Internal Server Error: x");
  EXPECT_EQ(state.report.report_actions, "did");
  EXPECT_EQ(state.report.report_attachments, std::vector<std::string>{"/s/1.png"});

  // Sent again, then cancelled before the answer: the success still clears the form.
  ASSERT_EQ(report<msg::ReportSubmitted>().jobs().size(), 1U);
  // Cancelling closes the dialog but does not take back a send already under way, so its answer
  // still has to be handled.
  report<msg::ReportCancelled>();
  report<msg::ReportSent>(Done{});
  EXPECT_FALSE(state.report.report_dialog_open);
  // The status is set although the dialog is closed, so the user still learns that the report
  // arrived. It stays until dismissed.
  EXPECT_EQ(state.report.report_status, (ReportStatus{ReportOutcome::Sent, {}}));
  EXPECT_EQ(report_status_text(*state.report.report_status),
            "Обращение отправлено. Мы получили описание проблемы и технический контекст.");
  EXPECT_EQ(state.report.report_actions, "");
  EXPECT_EQ(state.report.report_expected, "");
  EXPECT_EQ(state.report.report_actual, "");
  EXPECT_TRUE(state.report.report_attachments.empty());

  report<msg::ReportStatusDismissed>();
  EXPECT_FALSE(state.report.report_status);
}

}  // namespace
}  // namespace kavelo::app
