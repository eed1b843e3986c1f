/*
 * Builds the jobs that load and save the user's profile, upload an avatar and change a password,
 * with the body writers and answer readers they use. Creating a job prepares its request and the
 * list of inputs to show; running it sends the request through the given transport and turns the
 * answer into a message. The three changing jobs carry an error text in that message, while
 * loading a profile reports a failure as no profile. The avatar's body is put together only when
 * its job runs.
 */
#include "kavelo/app/service/account_jobs.hpp"
#include "kavelo/app/service/service_call.hpp"

#include <fstream>
#include <iterator>
#include <random>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "quillmere/core/json/json_fields.hpp"
#include "quillmere/utils/net/http_client.hpp"
#include "quillmere/utils/text.hpp"
#include "quillmere/utils/utf8.hpp"

namespace kavelo::app {

namespace json_fields = quillmere::core::json_fields;

namespace {

using nlohmann::json;

}  // namespace

// Wraps the value in quotes and escapes just the three characters that could end the quoted text
// or the header line early. The text a"b comes out as "a%22b"; a percent sign already in the value
// stays as it is.
std::string quoted_form_parameter(std::string_view value) {
  std::string quoted = "\"";
  for (const char c : value) {
    switch (c) {
      case '"': quoted += "%22"; break;
      case '\r': quoted += "%0D"; break;
      case '\n': quoted += "%0A"; break;
      default: quoted += c;
    }
  }
  quoted += '"';
  return quoted;
}

// Yields 39 characters: the 7 of the prefix and 32 random hex digits. Nothing checks the boundary
// against the file's bytes; its length and randomness make a clash very unlikely.
std::string random_form_boundary() {
  std::random_device device;
  // Both ends are included, matching the 16 characters indexed below.
  std::uniform_int_distribution<int> digit(0, 15);
  std::string boundary = "kavelo-";
  for (int i = 0; i < 32; ++i) boundary += "0123456789abcdef"[digit(device)];
  return boundary;
}

std::optional<UserProfile> profile_from_body(std::string_view body) {
  const json value = json::parse(body, nullptr, false);
  // With exceptions turned off, broken JSON parses to a discarded value, which is no object
  // either, so this one test covers both cases.
  if (!value.is_object()) return std::nullopt;
  // The id is the one required field; the others fall back to empty text, the email or no picture.
  auto id = json_fields::optional_string(value, "id");
  if (!id) return std::nullopt;
  UserProfile profile;
  profile.id = std::move(*id);
  profile.email = json_fields::optional_string(value, "email").value_or("");
  // Falls back to the email, so the email has to be read first. With neither present the username
  // is empty.
  profile.username = json_fields::optional_string(value, "username").value_or(profile.email);
  profile.first_name = json_fields::optional_string(value, "first_name").value_or("");
  profile.last_name = json_fields::optional_string(value, "last_name").value_or("");
  profile.profile_picture_url = json_fields::optional_string(value, "profile_picture_url");
  // An empty address becomes no address, leaving readers a single form of "no picture" to test
  // for.
  if (profile.profile_picture_url && profile.profile_picture_url->empty()) profile.profile_picture_url.reset();
  return profile;
}

std::string profile_body(std::string_view username, std::string_view first_name, std::string_view last_name) {
  // The library keeps object keys sorted, which is the byte order the body needs.
  return json{{"username", username}, {"first_name", first_name}, {"last_name", last_name}}.dump();
}

// Both texts must be valid UTF-8, since dump throws on anything else; the same holds for
// profile_body.
std::string password_body(std::string_view current_password, std::string_view new_password) {
  return json{{"current_password", current_password}, {"new_password", new_password}}.dump();
}

// Judges by the name alone and never opens the file: "Photo.JPG" gives image/jpeg, while a missing
// or unknown extension gives image/png.
AvatarPart avatar_part_of(const std::filesystem::path& path) {
  AvatarPart part;
  const std::string name = path.filename().string();
  // The name ends up in a part header, so one that is empty or not valid UTF-8 is replaced by a
  // fixed name.
  part.file_name = !name.empty() && quillmere::utils::is_valid_utf8(name) ? name : "avatar.png";
  std::string extension = path.extension().string();
  // extension() includes the dot: ".JPG" becomes "JPG" here and "jpg" below.
  if (!extension.empty()) extension.erase(0, 1);
  extension = quillmere::utils::ascii_lower(extension);
  if (extension == "jpg" || extension == "jpeg") {
    part.content_type = "image/jpeg";
  } else if (extension == "gif") {
    part.content_type = "image/gif";
  } else {
    part.content_type = "image/png";
  }
  return part;
}

// Makes the text that goes before and after the file's bytes, so a caller can send the file
// between them without loading it. The boundary must be the same in the content type, the head and
// the tail.
MultipartEnvelope single_file_envelope(std::string_view field, const AvatarPart& part, std::string_view boundary) {
  MultipartEnvelope envelope;
  envelope.content_type = fmt::format("multipart/form-data; boundary={}", boundary);
  envelope.head = fmt::format("--{}\r\nContent-Disposition: form-data; name={}; filename={}\r\nContent-Type: {}\r\n\r\n",
                              boundary, quoted_form_parameter(field), quoted_form_parameter(part.file_name),
                              part.content_type);
  // The leading line break belongs to the closing boundary, not to the file; the two dashes at the
  // end mark the last part.
  envelope.tail = fmt::format("\r\n--{}--\r\n", boundary);
  return envelope;
}

// Holds the whole form in memory, from the same envelope that upload_avatar sends in pieces.
MultipartBody single_file_form(std::string_view field, const AvatarPart& part, std::string_view bytes,
                               std::string_view boundary) {
  MultipartEnvelope envelope = single_file_envelope(field, part, boundary);
  MultipartBody form;
  form.content_type = std::move(envelope.content_type);
  form.body.reserve(envelope.head.size() + bytes.size() + envelope.tail.size());
  form.body += envelope.head;
  form.body += bytes;
  form.body += envelope.tail;
  return form;
}

// Only tests that the file opens; the stream closes on return and nothing is read from it.
std::expected<void, std::string> check_readable_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected(std::error_code(errno, std::generic_category()).message());
  std::error_code error;
  // A folder opens but cannot be read.
  if (std::filesystem::is_directory(path, error)) return std::unexpected(std::make_error_code(std::errc::is_a_directory).message());
  return {};
}

// Tells two failures apart: without an answer the text is "profile patch: " and the transport's
// error, and with a status outside success it is "profile patch failed: HTTP " and the status.
Done change_result(const std::expected<ServiceAnswer, std::string>& answer, std::string_view name) {
  if (!answer) return std::unexpected(fmt::format("{}: {}", name, answer.error()));
  if (!is_success_status(answer->status)) {
    return std::unexpected(fmt::format("{} failed: HTTP {}", name, quillmere::utils::http_status_text(answer->status)));
  }
  return {};
}

// Has three outcomes: an error, a success with the new picture's address, and a success without
// one.
Outcome<std::optional<std::string>> avatar_result(const std::expected<ServiceAnswer, std::string>& answer) {
  if (Done done = change_result(answer, "avatar upload"); !done) return std::unexpected(std::move(done.error()));
  // A body that is not JSON counts as null: the upload itself succeeded.
  const json value = json::parse(answer->body, nullptr, false);
  if (!value.is_object()) return std::optional<std::string>{};
  return json_fields::optional_string(value, "profile_picture_url");
}

Job load_profile(std::string api_base, std::optional<std::string> token, ServiceTransport transport) {
  std::vector<JobInput> inputs{{"api_base", api_base}, {"token", token_text(token)}};
  // The request is built in the capture, when the job is created, so running the job only sends
  // it.
  return Job{"load_profile", std::move(inputs), {},
             [request = service_request("GET", service_url(api_base, {"me"}), token),
              transport = std::move(transport)] {
               const auto answer = transport(request);
               std::optional<UserProfile> profile;
               // A failed call, a bad status and an unreadable body all leave the profile empty,
               // and the message carries no reason.
               if (answer && is_success_status(answer->status)) profile = profile_from_body(answer->body);
               return make_message<msg::ProfileLoaded>(std::move(profile));
             }};
}

Job save_profile(std::string api_base, std::optional<std::string> token, std::string user_id, std::string username,
                 std::string first_name, std::string last_name, ServiceTransport transport) {
  // The id stays one path segment whatever it holds.
  ServiceRequest request = service_request("PATCH", service_url(api_base, {"users", user_id}), token);
  request.json_body = profile_body(username, first_name, last_name);
  std::vector<JobInput> inputs{{"api_base", api_base}, {"token", token_text(token)}, {"user_id", user_id},
                               {"username", username}, {"first_name", first_name},   {"last_name", last_name}};
  return Job{"save_profile", std::move(inputs), {}, [request = std::move(request), transport = std::move(transport)] {
               return make_message<msg::ProfileSaved>(change_result(transport(request), "profile patch"));
             }};
}

Job upload_avatar(std::string api_base, std::optional<std::string> token, std::string user_id,
                  std::filesystem::path path, ServiceTransport transport) {
  ServiceRequest request = service_request("POST", service_url(api_base, {"users", user_id, "profile-picture"}), token);
  std::vector<JobInput> inputs{{"api_base", api_base}, {"token", token_text(token)}, {"user_id", user_id},
                               {"path", path.string()}};
  // The lambda is mutable because it completes the captured request when it runs.
  return Job{"upload_avatar", std::move(inputs), {},
             [request = std::move(request), path = std::move(path), transport = std::move(transport)]() mutable {
               // Checked before the transport is called, so an unreadable file gives a "read: "
               // error and no request goes out.
               if (auto readable = check_readable_file(path); !readable) {
                 return make_message<msg::AvatarUploaded>(std::unexpected(fmt::format("read: {}", readable.error())));
               }
               // The picture goes from disk as it is sent: the job never holds it.
               MultipartEnvelope form = single_file_envelope("profile_picture", avatar_part_of(path), random_form_boundary());
               request.content_type = std::move(form.content_type);
               // Three parts in sending order: the head as text, the file by its path, the tail as
               // text. Any other order would break the form.
               request.body_parts = {{std::move(form.head), {}}, {{}, path.string()}, {std::move(form.tail), {}}};
               return make_message<msg::AvatarUploaded>(avatar_result(transport(request)));
             }};
}

Job change_password(std::string api_base, std::optional<std::string> token, std::string current_password,
                    std::string new_password, ServiceTransport transport) {
  ServiceRequest request =
      service_request("POST", service_url(api_base, {"users", "current", "change-password"}), token);
  // The passwords live in the body only: the job's inputs, which are shown, never hold them.
  request.json_body = password_body(current_password, new_password);
  std::vector<JobInput> inputs{{"api_base", api_base}, {"token", token_text(token)}};
  return Job{"change_password", std::move(inputs), {}, [request = std::move(request), transport = std::move(transport)] {
               return make_message<msg::PasswordChanged>(change_result(transport(request), "change password"));
             }};
}

}  // namespace kavelo::app
