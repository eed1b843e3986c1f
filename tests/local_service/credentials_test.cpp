// Passwords, logins and tokens: how they are kept, how often a login may fail, when a token stops working.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <quillmere/utils/clock.hpp>

#include "local_service/service_fixture.hpp"
#include "support/test_folder.hpp"

namespace kavelo::testing {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// One statement on a state folder's database, for what the service itself would never write (records of an
// older version) and for reading back what it stored.
class StateDatabase {
 public:
  // SQLite creates a missing file but not its folder, so the folder must exist. A constructor
  // cannot return an error; the failure is recorded and the test goes on.
  explicit StateDatabase(const std::filesystem::path& file) {
    if (sqlite3_open(file.string().c_str(), &db_) != SQLITE_OK) ADD_FAILURE() << "cannot open " << file;
  }
  // A failed open usually still leaves a handle that has to be closed, and closing null does
  // nothing, so no check is needed.
  ~StateDatabase() { sqlite3_close(db_); }
  // The object owns the connection; a copy would close it a second time.
  StateDatabase(const StateDatabase&) = delete;
  StateDatabase& operator=(const StateDatabase&) = delete;

  void exec(const std::string& sql) {
    char* message = nullptr;
    // SQLite allocates the message on an error and the caller has to free it; on success it stays
    // null, and freeing null does nothing.
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
      ADD_FAILURE() << sql << ": " << (message ? message : "?");
    }
    sqlite3_free(message);
  }

  // The first column of the first row, or "" when there is none.
  std::string text(const std::string& sql) {
    // A statement that fails to prepare also gives "", so a mistake in the SQL looks like a
    // missing row. The statement stays null then, which finalize accepts.
    sqlite3_stmt* statement = nullptr;
    std::string value;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW) {
      // The column is null for an SQL NULL. The bytes belong to the statement, so they are copied
      // into value before it is finalized.
      if (const auto* bytes = sqlite3_column_text(statement, 0)) value = reinterpret_cast<const char*>(bytes);
    }
    sqlite3_finalize(statement);
    return value;
  }

 private:
  sqlite3* db_ = nullptr;
};

// Built through json so that quotes or backslashes in a password are escaped.
std::string credentials_body(const std::string& email, const std::string& password) {
  return json{{"email", email}, {"password", password}}.dump();
}

class CredentialsTest : public ServiceTest {
 protected:
  // 2026-03-01T00:00:00Z
  quillmere::utils::ManualClock clock{1772323200000};
  std::filesystem::path folder = temp_folder_for_test("kavelo-credentials-");

  // Starts no service: each test first picks its own limits, rounds or lifetime and then calls
  // start().
  void SetUp() override { std::filesystem::remove_all(folder); }
  void TearDown() override {
    // The service goes first, so that its database is closed when the folder is removed.
    service.reset();
    std::filesystem::remove_all(folder);
  }

  // Without a state folder, for tests that neither restart the service nor look into its database.
  local_service::Options options() {
    auto options = quick_service_options();
    options.clock = &clock;
    return options;
  }

  local_service::Options stored_options() {
    // this-> is needed: the new variable hides the method of the same name, even within its own
    // initializer.
    auto options = this->options();
    options.state_dir = folder / "state";
    return options;
  }

  std::filesystem::path database() const { return folder / "state" / "state.sqlite3"; }

  WireResponse login(const std::string& email, const std::string& password) {
    return call("POST", "/login", "", credentials_body(email, password));
  }

  // Records a refused login as a failure without ending the test; an error object has no
  // access_token and gives an empty token.
  std::string login_token(const std::string& email, const std::string& password) {
    const auto response = login(email, password);
    EXPECT_EQ(response.status, 200) << response.body;
    return json::parse(response.body, nullptr, false).value("access_token", std::string());
  }

  // Opens the database anew for each call, so it sees what the service has stored by then, whether
  // or not that is still running. An unknown user gives an empty text, which does not parse to an
  // object, and so an empty hash.
  std::string stored_hash(const std::string& user_id) {
    StateDatabase db(database());
    const auto record = json::parse(db.text("SELECT record FROM users WHERE id = '" + user_id + "'"), nullptr, false);
    return record.is_object() ? record.value("password_hash", std::string()) : std::string();
  }
};

TEST(LocalServiceDefaults, PasswordsAreHashedWith600000RoundsOfPbkdf2Sha256) {
  EXPECT_EQ(local_service::Options{}.password_rounds, 600'000u);
  // The default as the service applies it: one seeded user under the default options.
  const auto folder = temp_folder_for_test("kavelo-default-rounds-");
  std::filesystem::remove_all(folder);
  // Plain options on purpose: the quick ones of the fixture hash with 1000 rounds, as the next
  // test shows, and would hide the default.
  local_service::Options options;
  options.state_dir = folder / "state";
  {
    // The block ends the service before its database is read below.
    auto service = local_service::Service::start(options);
    ASSERT_TRUE(service) << service.error();
    ASSERT_TRUE((*service)->seed(json{{"users", {{{"id", "u"}, {"email", "u@x"}, {"password", "pw"}}}}}));
  }
  StateDatabase db(folder / "state" / "state.sqlite3");
  const auto record = json::parse(db.text("SELECT record FROM users WHERE id = 'u'"));
  EXPECT_TRUE(record["password_hash"].get<std::string>().starts_with("pbkdf2-sha256$600000$")) << record.dump();
  std::filesystem::remove_all(folder);
}

TEST_F(CredentialsTest, APasswordIsKeptAsAHashNamingItsMethodAndRounds) {
  start(stored_options());
  const std::string hash = stored_hash("demo-user");
  // method $ rounds $ salt $ 64 hex digits
  ASSERT_TRUE(hash.starts_with("pbkdf2-sha256$1000$")) << hash;
  // Counts what follows the last '$'. SHA-256 gives 32 bytes, which is 64 hex digits.
  EXPECT_EQ(hash.size() - hash.rfind('$') - 1, 64u);
  EXPECT_EQ(hash.find("demo\""), std::string::npos);
  EXPECT_EQ(login("demo@kavelo.local", "demo").status, 200);
  EXPECT_EQ(login("demo@kavelo.local", "Demo").status, 401);
  // Read after a successful login, the moment at which an outdated hash would be replaced.
  EXPECT_EQ(stored_hash("demo-user"), hash) << "a current hash is kept as it is";
}

// A state folder of the first version: the password hash as bare hex digits of 10,000 rounds, its salt
// beside it (the digits below were computed outside the service).
TEST_F(CredentialsTest, AHashOfTheFirstFormStillVerifiesAndIsReplacedOnLogin) {
  // This first start is there to create the database and its tables; the service is then stopped
  // so that the old record is in place before the next one reads it.
  start(stored_options());
  service.reset();
  {
    StateDatabase db(database());
    const json old_user = {{"id", "old-user"},
                           {"email", "old@kavelo.local"},
                           {"username", "old"},
                           {"display_name", "Old"},
                           {"password_salt", "00112233445566778899aabbccddeeff"},
                           {"password_hash", "9c25bb28be4d554b6e7ce41270f7003e6c3a7a08c5671c8f24117b24a3eb9555"}};
    // The record goes into the SQL between single quotes, which works because none of its values
    // contains one.
    db.exec("INSERT INTO users (id, record) VALUES ('old-user', '" + old_user.dump() + "')");
  }
  start(stored_options());
  // The wrong password comes first: the old hash must be checked before it is replaced, or a guess
  // would become the new password.
  EXPECT_EQ(login("old@kavelo.local", "old-secrets").status, 401);
  EXPECT_EQ(stored_hash("old-user"), "9c25bb28be4d554b6e7ce41270f7003e6c3a7a08c5671c8f24117b24a3eb9555")
      << "a wrong password replaces nothing";
  EXPECT_EQ(login("old@kavelo.local", "old-secret").status, 200);
  const std::string replaced = stored_hash("old-user");
  // The new hash follows the setting of the running service, 1000 rounds, and not the 10,000 of
  // the old form.
  EXPECT_TRUE(replaced.starts_with("pbkdf2-sha256$1000$")) << replaced;
  // The new hash verifies, also after a restart.
  service.reset();
  start(stored_options());
  EXPECT_EQ(login("old@kavelo.local", "old-secret").status, 200);
  EXPECT_EQ(login("old@kavelo.local", "old-secrets").status, 401);
  // Already in the current form, so the later logins leave it as it is.
  EXPECT_EQ(stored_hash("old-user"), replaced);
}

TEST_F(CredentialsTest, AHashOfFewerRoundsThanTheSettingIsReplacedOnLogin) {
  start(stored_options());
  const std::string before = stored_hash("demo-user");
  service.reset();
  auto stronger = stored_options();
  // Twice the rounds of the stored hash, so that hash counts as outdated from this start on.
  stronger.password_rounds = 2000;
  start(stronger);
  // Verifies with the 1000 rounds named in the stored hash, then stores a new one: the password
  // itself is at hand during a login and at no other time.
  EXPECT_EQ(login("demo@kavelo.local", "demo").status, 200);
  const std::string after = stored_hash("demo-user");
  EXPECT_NE(after, before);
  EXPECT_TRUE(after.starts_with("pbkdf2-sha256$2000$")) << after;
  // This login is checked against the replaced hash.
  EXPECT_EQ(login("demo@kavelo.local", "demo").status, 200);
}

TEST_F(CredentialsTest, FailedLoginsOfOneAccountAreLimitedUntilTheWindowPasses) {
  auto limited = options();
  limited.failed_logins_per_account = 3;
  limited.failed_login_window = 10min;
  start(limited);
  // The third failure reaches the limit but is itself still answered 401; the refusal with 429
  // begins with the next attempt.
  for (int attempt = 0; attempt < 3; ++attempt) EXPECT_EQ(login("demo@kavelo.local", "guess").status, 401);
  clock.advance(1min);
  // At the limit even the right password is refused: guessing on would otherwise go on unhindered.
  const auto refused = login("demo@kavelo.local", "demo");
  EXPECT_EQ(refused.status, 429);
  EXPECT_TRUE(json::parse(refused.body)["error"].is_string());
  // The seconds left of the window: 10 minutes less the 1 that has passed is 9 minutes, or 540.
  EXPECT_EQ(refused.header("Retry-After"), "540");
  EXPECT_EQ(login("guest@kavelo.local", "guest").status, 200) << "another account is not held up";
  // 1 + 9 minutes bring the clock to the end of the 10-minute window, counted from the failures.
  clock.advance(9min);
  EXPECT_EQ(login("demo@kavelo.local", "demo").status, 200);
}

TEST_F(CredentialsTest, ASuccessfulLoginClearsTheAccountsFailures) {
  auto limited = options();
  limited.failed_logins_per_account = 3;
  start(limited);
  // Two failures a round stay below the limit of 3. If they were not cleared, round 1 would make
  // the third failure with its first guess and get 429 for its second. The clock stands still, so
  // the window passing cannot be what clears them.
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(login("demo@kavelo.local", "guess").status, 401);
    EXPECT_EQ(login("demo@kavelo.local", "guess").status, 401);
    EXPECT_EQ(login("demo@kavelo.local", "demo").status, 200) << "round " << round;
  }
}

TEST_F(CredentialsTest, FailedLoginsFromOneAddressAreLimitedWhateverTheEmail) {
  auto limited = options();
  // Set far out of reach so that the limit per address is the one that takes effect.
  limited.failed_logins_per_account = 100;
  limited.failed_logins_per_address = 4;
  start(limited);
  // E-mails nobody has count as those of users: a refusal tells nothing about who exists.
  for (const char* email : {"a@x", "b@x", "c@x", "demo@kavelo.local"}) EXPECT_EQ(login(email, "guess").status, 401);
  // Four failures under four different e-mails have used up the address, so even the right
  // password of an account without failures is refused.
  EXPECT_EQ(login("guest@kavelo.local", "guest").status, 429);
  EXPECT_EQ(login("nobody@x", "guess").status, 429);
  clock.advance(15min);
  EXPECT_EQ(login("guest@kavelo.local", "guest").status, 200);
}

TEST_F(CredentialsTest, AnUnknownEmailsLoginTakesAsLongAsAWrongPassword) {
  auto slow = options();
  slow.password_rounds = 200'000;  // the hash dominates the time of a request
  // Zero turns both limits off; the 14 wrong logins below must all get 401, as a quick 429 would
  // spoil the times.
  slow.failed_logins_per_account = 0;
  slow.failed_logins_per_address = 0;
  start(slow);
  const auto time_ms = [&](const std::string& email) {
    // Real time is needed here; the manual clock of the service does not move by itself.
    const auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(login(email, "wrong").status, 401);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
  };
  // Taken in turns, so that the machine's load changing meanwhile weighs on both alike.
  std::vector<double> known;
  std::vector<double> unknown;
  for (int attempt = 0; attempt < 7; ++attempt) {
    known.push_back(time_ms("demo@kavelo.local"));
    unknown.push_back(time_ms("nobody@kavelo.local"));
  }
  // Takes a copy, as it sorts. Of 7 times it picks index 3, the middle one, so a few slow requests
  // do not sway the result.
  const auto median = [](std::vector<double> times) {
    std::ranges::sort(times);
    return times[times.size() / 2];
  };
  const double known_ms = median(known);
  const double unknown_ms = median(unknown);
  // Without the stand-in hash an unknown e-mail is answered in about a hundredth of the time.
  EXPECT_GT(unknown_ms, 0.3 * known_ms) << "known " << known_ms << " ms, unknown " << unknown_ms << " ms";
  // Bounds the ratio from the other side too. With 100 ms for a known e-mail, the unknown one must
  // take more than 30 ms and less than about 333 ms.
  EXPECT_GT(known_ms, 0.3 * unknown_ms) << "known " << known_ms << " ms, unknown " << unknown_ms << " ms";
}

TEST_F(CredentialsTest, ATokenStopsWorkingAtTheEndOfItsLifetimeAlsoAfterARestart) {
  auto short_lived = stored_options();
  short_lived.token_lifetime = 1h;
  start(short_lived);
  const std::string token = login_token("demo@kavelo.local", "demo");
  clock.advance(59min);
  EXPECT_EQ(call("GET", "/me", token).status, 200);
  service.reset();
  start(short_lived);
  EXPECT_EQ(call("GET", "/me", token).status, 200) << "kept with its expiry";
  // 59 + 1 minutes is exactly the lifetime of one hour, and the token is refused at that moment
  // already, not just after it.
  clock.advance(1min);
  EXPECT_EQ(call("GET", "/me", token).status, 401);
  service.reset();
  start(short_lived);
  // An expired token must not gain a new lifetime from being loaded again.
  EXPECT_EQ(call("GET", "/me", token).status, 401);
}

// A database of the first version has tokens without an expiry: each runs for one lifetime from the
// first start that reads it.
TEST_F(CredentialsTest, ATokenKeptBeforeTokensExpiredGetsOneLifetime) {
  // Needed because no service has run here yet and SQLite does not create folders.
  std::filesystem::create_directories(folder / "state");
  {
    StateDatabase db(database());
    // The table as it was, without a column for the expiry; the service has to take it over when
    // it starts.
    db.exec("CREATE TABLE tokens (hash TEXT PRIMARY KEY, user_id TEXT NOT NULL)");
    // sha256("token-kept-before-expiry")
    db.exec("INSERT INTO tokens VALUES ('24d52c2679ffa48538ffa96f94e01fe2bd82d4a470afd6847e1332205ba303ac', 'demo-user')");
  }
  auto short_lived = stored_options();
  short_lived.token_lifetime = 1h;
  start(short_lived);
  // The client sends the token itself, while the table holds its SHA-256; the service finds it by
  // hashing what it is sent.
  EXPECT_EQ(call("GET", "/me", "token-kept-before-expiry").status, 200);
  clock.advance(30min);
  service.reset();
  start(short_lived);
  EXPECT_EQ(call("GET", "/me", "token-kept-before-expiry").status, 200) << "its expiry was kept, not renewed";
  // 30 + 30 minutes is one hour from the first start. Had the second start renewed the lifetime,
  // the token would still work until 90 minutes.
  clock.advance(30min);
  EXPECT_EQ(call("GET", "/me", "token-kept-before-expiry").status, 401);
}

TEST_F(CredentialsTest, APasswordChangeEndsEveryOtherTokenOfTheUserAndTheirSessions) {
  start(stored_options());
  // Two tokens of the same user and one of another, to tell apart what the change must keep,
  // revoke and leave alone.
  const std::string changing = login_token("demo@kavelo.local", "demo");
  const std::string other = login_token("demo@kavelo.local", "demo");
  const std::string guest = login_token("guest@kavelo.local", "guest");
  auto other_session = WireSocket::connect(service->port(), "/api/v1/boards/demo-welcome/ws?session_id=other", other);
  ASSERT_TRUE(other_session);
  // Waits until the session has joined the board, so that it is open when the password changes.
  ASSERT_TRUE(other_session->read_type("sessions_update"));
  const auto changed = call("POST", "/users/current/change-password", changing,
                            json{{"current_password", "demo"}, {"new_password", "a-new-secret"}}.dump());
  ASSERT_EQ(changed.status, 200) << changed.body;
  EXPECT_EQ(call("GET", "/me", changing).status, 200) << "the token that asked goes on";
  EXPECT_EQ(call("GET", "/me", other).status, 401);
  EXPECT_EQ(call("GET", "/me", guest).status, 200) << "other users keep theirs";
  // The session opened with the revoked token is closed.
  while (other_session->read()) {
  }
  // The loop above ends at the first read that brings no message; this makes sure the reason was a
  // close.
  EXPECT_TRUE(other_session->last_read_was_close());
  EXPECT_EQ(login("demo@kavelo.local", "demo").status, 401);
  EXPECT_EQ(login("demo@kavelo.local", "a-new-secret").status, 200);
  // Revoked for good: not back after a restart.
  service.reset();
  start(stored_options());
  EXPECT_EQ(call("GET", "/me", other).status, 401);
  // The token that asked for the change is kept across the restart as well, so the stored tokens
  // were narrowed down and not wiped.
  EXPECT_EQ(call("GET", "/me", changing).status, 200);
}

}  // namespace
}  // namespace kavelo::testing
