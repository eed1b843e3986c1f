#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "kavelo/app/messages/message.hpp"
#include "kavelo/app/service/service_call.hpp"
#include "kavelo/app/state/records.hpp"
#include "kavelo/app/update/task.hpp"

// The signed-in user's own account: the profile read after sign-in and the three changes of the settings
// page. Every failure becomes the text of the answer, which the settings page shows; nothing is logged, and
// the passwords exist only in the request body.
namespace kavelo::app {

// The profile in a "/me" answer: none unless it is an object whose "id" is a text. A missing "username"
// reads as the e-mail; an empty picture URL as none.
std::optional<UserProfile> profile_from_body(std::string_view body);

// {"first_name", "last_name", "username"}, every value a text (empty ones included), keys in byte order.
std::string profile_body(std::string_view username, std::string_view first_name, std::string_view last_name);
// {"current_password", "new_password"}.
std::string password_body(std::string_view current_password, std::string_view new_password);

// The file part of an avatar upload as it goes on the wire.
struct AvatarPart {
  std::string file_name;     // the path's last component, or "avatar.png" when it is not UTF-8
  std::string content_type;  // by the lower-cased extension: image/jpeg, image/gif, else image/png
};
AvatarPart avatar_part_of(const std::filesystem::path& path);

// A quoted header parameter of a form part: '"', CR and LF would end the value or the header, so they go
// percent-encoded, as browsers send them.
std::string quoted_form_parameter(std::string_view value);
// "kavelo-" and 32 random hex digits: no file's bytes are likely to hold it.
std::string random_form_boundary();

// A multipart/form-data body of one file part, and the content type that names its boundary. The file name
// is quoted with '"', CR and LF percent-encoded, so that no name can end the header early.
struct MultipartBody {
  std::string content_type;
  std::string body;
};
// What goes before and after the file's bytes in that body, for a file streamed from disk.
struct MultipartEnvelope {
  std::string content_type;
  std::string head;
  std::string tail;
};
MultipartEnvelope single_file_envelope(std::string_view field, const AvatarPart& part, std::string_view boundary);
// Whether the file can be read (it opens and is no folder), without reading it: the error text otherwise.
std::expected<void, std::string> check_readable_file(const std::filesystem::path& path);
MultipartBody single_file_form(std::string_view field, const AvatarPart& part, std::string_view bytes,
                               std::string_view boundary);

// A change's answer as its result: "<name>: <transport text>" without an answer, "<name> failed: HTTP <status
// and reason>" outside 200-299 (the body unread), success otherwise.
Done change_result(const std::expected<ServiceAnswer, std::string>& answer, std::string_view name);
// The upload's answer: the new "profile_picture_url" when the body holds one, success without a URL when it
// does not (a body that is not JSON included).
Outcome<std::optional<std::string>> avatar_result(const std::expected<ServiceAnswer, std::string>& answer);

// GET "{api_base}/me": `ProfileLoaded`, none on any failure.
Job load_profile(std::string api_base, std::optional<std::string> token, ServiceTransport transport);
// PATCH "{api_base}/users/{user_id}": `ProfileSaved`.
Job save_profile(std::string api_base, std::optional<std::string> token, std::string user_id, std::string username,
                 std::string first_name, std::string last_name, ServiceTransport transport);
// POST "{api_base}/users/{user_id}/profile-picture" with the file read when the job runs: `AvatarUploaded`.
Job upload_avatar(std::string api_base, std::optional<std::string> token, std::string user_id,
                  std::filesystem::path path, ServiceTransport transport);
// POST "{api_base}/users/current/change-password": `PasswordChanged`.
Job change_password(std::string api_base, std::optional<std::string> token, std::string current_password,
                    std::string new_password, ServiceTransport transport);

}  // namespace kavelo::app
