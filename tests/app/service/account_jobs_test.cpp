/*
 * Checks the account jobs on two levels. The functions that parse an answer, build a request body
 * or turn an answer into a result are called directly with fixed texts. Whole jobs are then run at
 * once with work() against a local service, and the message they return is read; where the sent
 * bytes matter, the test also looks up the request that the service recorded. The service keeps
 * its data between the jobs of one test, so their order counts.
 */
#include "kavelo/app/service/account_jobs.hpp"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "kavelo/app/service/rest_transport.hpp"
#include "kavelo/app/service/session_jobs.hpp"
#include "local_service/service_fixture.hpp"
#include "support/test_folder.hpp"

namespace kavelo::app {
namespace {

namespace fs = std::filesystem;

// A profile needs a text id. The other cases show the fallbacks: a missing user name takes the
// e-mail, and an empty picture address becomes no address.
TEST(AccountJobs, ProfileFromTheMeAnswer) {
  const auto full = profile_from_body(
      R"({"id": "u1", "username": "anna", "email": "a@x", "first_name": "Анна", "last_name": "К",
          "profile_picture_url": "https://x/p.png"})");
  ASSERT_TRUE(full);
  EXPECT_EQ(*full, (UserProfile{"u1", "anna", "a@x", "Анна", "К", "https://x/p.png"}));
  const auto bare = profile_from_body(R"({"id": "u2", "email": "b@x", "profile_picture_url": ""})");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->username, "b@x") << "no user name reads as the e-mail";
  EXPECT_FALSE(bare->profile_picture_url) << "an empty picture address is none";
  // None of these gives a profile: an id that is a number, no id, an array instead of an object,
  // text that is not JSON, and an empty body.
  for (const char* body : {R"({"id": 7, "email": "n@x"})", R"({"email": "n@x"})", "[]", "not json", ""}) {
    EXPECT_FALSE(profile_from_body(body)) << body;
  }
}

// The keys come out sorted, so first_name stands before username although the user name is the
// first argument. Empty values are sent as empty strings and not left out.
TEST(AccountJobs, BodiesKeepEveryFieldInByteOrder) {
  EXPECT_EQ(profile_body("anna", "", ""), R"({"first_name":"","last_name":"","username":"anna"})");
  EXPECT_EQ(password_body("", "новый пароль"), R"({"current_password":"","new_password":"новый пароль"})");
}

// The extension is matched without regard to case, and one that is not recognised, or is missing,
// is sent as image/png. A name that is not valid UTF-8 is replaced by avatar.png, while valid
// non-ASCII names are kept.
TEST(AccountJobs, AvatarPartByExtension) {
  struct Case {
    const char* path;
    const char* file_name;
    const char* content_type;
  };
  const Case cases[] = {
      {"/tmp/a.jpeg", "a.jpeg", "image/jpeg"}, {"/tmp/PHOTO.JPG", "PHOTO.JPG", "image/jpeg"},
      {"/tmp/a.gif", "a.gif", "image/gif"},    {"/tmp/a.webp", "a.webp", "image/png"},
      {"/tmp/noext", "noext", "image/png"},    {"/tmp/\xff\xfe.png", "avatar.png", "image/png"},
      {"/tmp/фото.png", "фото.png", "image/png"},
  };
  for (const Case& c : cases) {
    const AvatarPart part = avatar_part_of(c.path);
    EXPECT_EQ(part.file_name, c.file_name) << c.path;
    EXPECT_EQ(part.content_type, c.content_type) << c.path;
  }
}

// A file name cannot end the part's header early or add a header of its own.
TEST(AccountJobs, FileNameCannotBreakOutOfItsHeader) {
  // The quote becomes %22 and the line break %0D%0A, so the whole name stays inside the quoted
  // filename value. The boundary is passed in, which lets the test compare the complete body. The
  // file bytes are built with an explicit length because they start with a zero byte, where a
  // plain literal would end.
  const MultipartBody form = single_file_form("profile_picture", {"a\"; name=\"x\r\nX-Evil: 1.png", "image/png"},
                                              std::string("\0\x01", 2), "B0UND");
  EXPECT_EQ(form.content_type, "multipart/form-data; boundary=B0UND");
  EXPECT_EQ(form.body, std::string("--B0UND\r\nContent-Disposition: form-data; name=\"profile_picture\"; "
                                   "filename=\"a%22; name=%22x%0D%0AX-Evil: 1.png\"\r\nContent-Type: image/png\r\n\r\n") +
                           std::string("\0\x01", 2) + "\r\n--B0UND--\r\n");
}

TEST(AccountJobs, AnswersBecomeResults) {
  using Answer = std::expected<ServiceAnswer, std::string>;
  EXPECT_TRUE(change_result(Answer(ServiceAnswer{204, ""}), "profile patch"));
  // The error gives the action and the status but leaves out the answer's body.
  EXPECT_EQ(change_result(Answer(ServiceAnswer{403, "secret details"}), "profile patch").error(),
            "profile patch failed: HTTP 403 Forbidden");
  // A request that got no answer reads differently: the action and the transport's own text,
  // without "failed" or a status.
  EXPECT_EQ(change_result(Answer(std::unexpected(std::string("timed out"))), "change password").error(),
            "change password: timed out");
  // The result has two layers: the outer one says whether the upload worked, the inner one whether
  // the answer held a picture address. A 200 without a usable address is therefore a success with
  // no value.
  EXPECT_EQ(avatar_result(Answer(ServiceAnswer{200, R"({"profile_picture_url": "https://x/a"})"})).value(),
            "https://x/a");
  EXPECT_EQ(avatar_result(Answer(ServiceAnswer{200, "<html>"})).value(), std::nullopt) << "not JSON is success";
  EXPECT_EQ(avatar_result(Answer(ServiceAnswer{200, R"({"profile_picture_url": 5})"})).value(), std::nullopt);
  EXPECT_EQ(avatar_result(Answer(ServiceAnswer{413, ""})).error(), "avatar upload failed: HTTP 413 Payload Too Large");
}

class AccountJobsService : public kavelo::testing::ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    folder_ = kavelo::testing::temp_folder_for_test("kavelo-account-");
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Asks the service again, so a test sees what was really stored and not what a job reported.
  std::optional<UserProfile> profile() {
    const MessagePtr loaded = load_profile(base(), owner_token, rest_transport(base())).work();
    return get<msg::ProfileLoaded>(*loaded).profile;
  }
  std::string base() const { return service->api_base(); }

  fs::path folder_;
};

// The token is used for a profile request straight away, which shows that the service accepts it
// and that it belongs to the right user.
TEST_F(AccountJobsService, PasswordSignInGivesAWorkingTokenOrTheServicesRefusal) {
  const MessagePtr signed_in = password_sign_in(base(), "demo@kavelo.local", "demo").work();
  const auto& token = get<msg::SignInFinished>(*signed_in).result;
  ASSERT_TRUE(token) << token.error();
  const MessagePtr loaded = load_profile(base(), *token, rest_transport(base())).work();
  ASSERT_TRUE(get<msg::ProfileLoaded>(*loaded).profile);
  EXPECT_EQ(get<msg::ProfileLoaded>(*loaded).profile->id, "demo-user");
  const MessagePtr refused = password_sign_in(base(), "demo@kavelo.local", "wrong").work();
  EXPECT_EQ(get<msg::SignInFinished>(*refused).result.error(), "login failed: HTTP 401 Unauthorized");
}

// The empty last name has to come back empty, so clearing a name is stored like any other change.
TEST_F(AccountJobsService, SavedNamesComeBackWithTheProfile) {
  const MessagePtr saved = save_profile(base(), owner_token, "demo-user", "anna", "Анна", "", rest_transport(base())).work();
  ASSERT_TRUE(get<msg::ProfileSaved>(*saved).result) << get<msg::ProfileSaved>(*saved).result.error();
  const auto loaded = profile();
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->id, "demo-user");
  EXPECT_EQ(loaded->username, "anna");
  EXPECT_EQ(loaded->first_name, "Анна");
  EXPECT_EQ(loaded->last_name, "");
  // Another user's account is refused.
  const MessagePtr other = save_profile(base(), owner_token, "demo-guest", "x", "", "", rest_transport(base())).work();
  EXPECT_EQ(get<msg::ProfileSaved>(*other).result.error(), "profile patch failed: HTTP 403 Forbidden");
}

TEST_F(AccountJobsService, AvatarGoesAsOneFilePartAndBecomesTheProfilePicture) {
  const fs::path picture = folder_ / "me.JPEG";
  // The content holds a line break followed by two dashes, much like a part delimiter, and has to
  // arrive unchanged. The stream is a temporary, so the file is closed before the upload reads it.
  std::ofstream(picture, std::ios::binary) << std::string("\xff\xd8\xff jpeg bytes\r\n--not-a-boundary", 30);
  const MessagePtr uploaded = upload_avatar(base(), owner_token, "demo-user", picture, rest_transport(base())).work();
  const auto& result = get<msg::AvatarUploaded>(*uploaded).result;
  ASSERT_TRUE(result) << result.error();
  // Checked apart from the outer result, because an upload may succeed without an address and
  // **result below needs both layers.
  ASSERT_TRUE(result->has_value());
  const auto requests = service->requests();
  // The service records other requests too, so the upload is found by the end of its path.
  const auto post = std::ranges::find_if(requests, [](const auto& r) { return r.path.ends_with("/profile-picture"); });
  ASSERT_NE(post, requests.end());
  ASSERT_EQ(post->parts.size(), 1U);
  EXPECT_EQ(post->parts[0].name, "profile_picture");
  EXPECT_EQ(post->parts[0].file_name, "me.JPEG");
  EXPECT_EQ(post->parts[0].content_type, "image/jpeg");
  EXPECT_EQ(post->parts[0].bytes, std::string("\xff\xd8\xff jpeg bytes\r\n--not-a-boundary", 30));
  EXPECT_EQ(profile()->profile_picture_url, **result);

  // A file that cannot be read ends the job with the system's error text instead of an HTTP
  // status.
  const MessagePtr missing =
      upload_avatar(base(), owner_token, "demo-user", folder_ / "gone.png", rest_transport(base())).work();
  EXPECT_EQ(get<msg::AvatarUploaded>(*missing).result.error(), "read: No such file or directory");
}

// The wrong password is tried first, while "demo" is still the current one. The second job then
// really changes it.
TEST_F(AccountJobsService, PasswordChangesOnlyWithTheCurrentOne) {
  const MessagePtr wrong = change_password(base(), owner_token, "nope", "long enough", rest_transport(base())).work();
  EXPECT_EQ(get<msg::PasswordChanged>(*wrong).result.error(), "change password failed: HTTP 400 Bad Request");
  const MessagePtr done = change_password(base(), owner_token, "demo", "long enough", rest_transport(base())).work();
  ASSERT_TRUE(get<msg::PasswordChanged>(*done).result);
  // The job shows no password among its inputs.
  const Job job = change_password(base(), owner_token, "demo", "long enough", rest_transport(base()));
  // This job is only built and never run; its inputs can be read without work().
  for (const JobInput& input : job.inputs) {
    EXPECT_EQ(input.value.find("long enough"), std::string::npos) << input.name;
  }
  const auto seen = service->requests();
  // find_if stops at the first match, which is the refused attempt, so the expected body holds
  // "nope".
  const auto post = std::ranges::find_if(seen, [](const auto& r) { return r.path.ends_with("/change-password"); });
  ASSERT_NE(post, seen.end());
  EXPECT_EQ(post->body, R"({"current_password":"nope","new_password":"long enough"})");
}

}  // namespace
}  // namespace kavelo::app
