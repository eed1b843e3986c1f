/*
 * Builds the jobs behind single user actions: icon loading, colour preferences, voting
 * participation, image export, and the statuses, tags and assignees of task cards. As a rule the
 * request and the shown inputs are made when the job is created, and the job's function sends the
 * request and answers with one message. Failures take different routes: export carries its error
 * text to the user, label changes and preferences log a warning, and several loaders simply return
 * nothing. The task card job is the exception that makes its requests while running, since later
 * addresses depend on the first answer.
 */
#include "kavelo/app/service/action_jobs.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "kavelo/app/service/list_readers.hpp"
#include "kavelo/app/service/service_call.hpp"
#include "kavelo/app/service/voting_jobs.hpp"
#include "quillmere/client/rest/percent_encode.hpp"
#include "quillmere/utils/log.hpp"
#include "quillmere/utils/net/http_client.hpp"

namespace kavelo::app {

namespace {

using nlohmann::json;

spdlog::logger& actions_log() { return quillmere::utils::logger("kavelo::actions"); }


// One write that creates the file or replaces what it held; the system's text on failure.
Done write_whole_file(const std::filesystem::path& path, const std::string& bytes) {
  // Opening in this mode empties an existing file at once, so a write that fails later leaves
  // neither the old content nor the whole new one.
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return std::unexpected(std::string(std::strerror(errno)));
  const std::size_t written = bytes.empty() ? 0 : std::fwrite(bytes.data(), 1, bytes.size(), file);
  // Kept before fclose runs, because that call may change errno.
  const int write_error = written == bytes.size() ? 0 : errno;
  // Closing flushes what is still buffered, so a full disk may show up only here. It comes before
  // the error returns so that the file is closed on those paths too.
  const bool closed = std::fclose(file) == 0;
  if (write_error != 0) return std::unexpected(std::string(std::strerror(write_error)));
  if (!closed) return std::unexpected(std::string(std::strerror(errno)));
  return {};
}

// The labels of a project list answer: a failed call, a body that is no JSON and an answer that is no
// array all read as no labels, so that one list failing leaves the other shown.
std::vector<TaskLabel> project_labels(const ServiceTransport& transport, const std::string& address,
                                      const std::optional<std::string>& token) {
  const auto answer = transport(service_request("GET", address, token));
  if (!answer || !is_success_status(answer->status)) return {};
  return read_project_labels(json::parse(answer->body, nullptr, false));
}

// Reads the board to learn its project, then the project's two label lists. No value means the
// board could not be read or has no project; a value with empty lists may also mean that the list
// calls failed.
std::optional<TaskCardMeta> task_card_meta(const std::string& api_base, const std::optional<std::string>& token,
                                           const std::string& board_id, const ServiceTransport& transport) {
  const auto board = transport(service_request("GET", service_url(api_base, {"boards", board_id}), token));
  if (!board || !is_success_status(board->status)) return std::nullopt;
  // Broken JSON gives a discarded value instead of an exception, and the object test below rejects
  // it.
  const json record = json::parse(board->body, nullptr, false);
  if (!record.is_object()) return std::nullopt;
  // A board of no project names none: null, or the empty text older services send.
  const auto project = record.find("project_id");
  // The order of the tests matters: the iterator must be valid before it is used, and get_ref
  // throws when the value is not a string.
  if (project == record.end() || !project->is_string() || project->get_ref<const std::string&>().empty()) {
    return std::nullopt;
  }
  TaskCardMeta meta;
  meta.project_id = project->get<std::string>();
  // One after the other, statuses first.
  meta.statuses = project_labels(transport, service_url(api_base, {"projects", meta.project_id, "statuses"}), token);
  meta.tags = project_labels(transport, service_url(api_base, {"projects", meta.project_id, "tags"}), token);
  return meta;
}

// A change of a project's statuses or tags answers nothing to the user, whose list the refresh that follows
// corrects; the developer learns of a failure from one warning. The transport's texts carry no query.
Done logged_label_change(Done done) {
  // Only logs; the result passes through unchanged, so the message still tells whether the change
  // worked.
  if (!done) actions_log().warn("{}", done.error());
  return done;
}

}  // namespace

// All or nothing: ["a", "b"] gives two names, while ["a", 3] gives none. Text that is not JSON, or
// not an array, also gives an empty list.
std::vector<std::string> icon_manifest_names(std::string_view text) {
  const json manifest = json::parse(text, nullptr, false);
  if (!manifest.is_array()) return {};
  std::vector<std::string> names;
  names.reserve(manifest.size());
  for (const json& name : manifest) {
    if (!name.is_string()) return {};
    names.push_back(name.get<std::string>());
  }
  return names;
}

// Fetches, decodes as UTF-8 and then reads the names. A failed fetch or decoding leaves a warning,
// but a manifest of the wrong shape gives an empty list without one. The message is sent in each
// case, with the emoji flag to tell the two sets apart.
Job icon_manifest_task(std::string url, bool emoji, quillmere::utils::AssetFetcher fetcher) {
  std::vector<JobInput> inputs{{"url", url}, {"emoji", emoji ? "true" : "false"}};
  return Job{"load_icon_manifest", std::move(inputs), {}, [url = std::move(url), emoji, fetcher = std::move(fetcher)] {
               auto body = fetcher(url);
               // A fetch error is put into the same result type as a decoding error, so the single
               // test below handles both.
               quillmere::utils::TextFetchResult text = body ? quillmere::utils::decode_utf8_text(std::move(*body))
                                                              : quillmere::utils::TextFetchResult(std::unexpected(body.error()));
               std::vector<std::string> names;
               if (text) {
                 names = icon_manifest_names(*text);
               } else {
                 actions_log().warn("svg manifest fetch failed: {}", text.error());
               }
               return make_message<msg::IconManifestLoaded>(std::move(names), emoji);
             }};
}

Job icon_svg_task(std::string url, std::string name, bool emoji, quillmere::utils::AssetFetcher fetcher) {
  std::vector<JobInput> inputs{{"url", url}, {"name", name}, {"emoji", emoji ? "true" : "false"}};
  return Job{"load_icon_svg", std::move(inputs), {},
             [url = std::move(url), name = std::move(name), emoji, fetcher = std::move(fetcher)] {
               auto body = fetcher(url);
               // A failed fetch becomes empty bytes and is not logged; whoever handles the message
               // has to accept an icon without data.
               Bytes bytes = body ? std::move(*body) : Bytes{};
               // The name goes back with the bytes to tell which icon they belong to. It is
               // copied, as captures are constant in a lambda that is not mutable.
               return make_message<msg::IconSvgLoaded>(name, std::move(bytes), emoji);
             }};
}

// Both keys are written even when a list is empty: one recent colour and no custom ones give
// {"custom":[],"recent":["#94A3B8"]}.
std::string colour_preferences_body(const std::vector<std::string>& recent, const std::vector<std::string>& custom) {
  json body = json::object();
  body["recent"] = recent;
  body["custom"] = custom;
  return body.dump();
}

// Sends both lists whole. A failure is only logged, and the job ends with a plain Tick either way,
// so the interface never hears whether the save worked.
Job save_colour_preferences_task(std::string api_base, std::optional<std::string> token, std::vector<std::string> recent,
                                 std::vector<std::string> custom, ServiceTransport transport) {
  std::vector<JobInput> inputs{{"api_base", api_base}, {"token", token_text(token)},
                               {"recent", json(recent).dump()}, {"custom", json(custom).dump()}};
  ServiceRequest request = service_request("PATCH", service_url(api_base, {"users", "current", "preferences"}), token);
  request.json_body = colour_preferences_body(recent, custom);
  return Job{"save_color_preferences", std::move(inputs), {},
             [request = std::move(request), transport = std::move(transport)] {
               const auto answer = transport(request);
               if (!answer) {
                 actions_log().warn("preferences patch: {}", answer.error());
               } else if (!is_success_status(answer->status)) {
                 actions_log().warn("preferences patch failed: HTTP {}", quillmere::utils::http_status_text(answer->status));
               }
               return make_message<msg::Tick>();
             }};
}

Job voting_participation_task(std::string api_base, std::optional<std::string> token, std::string board_id,
                              std::string status, ServiceTransport transport) {
  std::vector<JobInput> inputs{{"api_base", api_base}, {"token", token_text(token)}, {"board_id", board_id},
                               {"status", status}};
  ServiceRequest request =
      service_request("POST", service_url(api_base, {"boards", board_id, "voting", "participation"}), token);
  request.json_body = json{{"status", status}}.dump();
  return Job{"voting_participation", std::move(inputs), {},
             [request = std::move(request), transport = std::move(transport)] {
               // The answer is read as a voting result and arrives as VotingLoaded, errors
               // included, so this job needs no message kind of its own.
               return make_message<msg::VotingLoaded>(voting_result_from_answer("voting participation", transport(request)));
             }};
}

// The format is percent-encoded because it is free text; the size is a number and needs no
// encoding. Format "png" with a limit of 2048 ends the address in "?format=png&max_px=2048", and
// without a limit the second parameter is left out.
std::string export_image_url(std::string_view api_base, std::string_view board_id, std::string_view format,
                             std::optional<std::uint32_t> max_px) {
  std::string address = service_url(api_base, {"boards", board_id, "export", "image"});
  address += "?format=";
  address += quillmere::client::percent_encode(format);
  if (max_px) address += fmt::format("&max_px={}", *max_px);
  return address;
}

// Downloads the picture into memory and then writes it to the path. The message holds the path on
// success, or a text saying whether the request, the status or the write failed.
Job export_board_image_task(std::string api_base, std::optional<std::string> token, std::string board_id,
                            std::filesystem::path path, std::string format, std::optional<std::uint32_t> max_px,
                            ServiceTransport transport) {
  std::vector<JobInput> inputs{{"api_base", api_base}, {"token", token_text(token)}, {"board_id", board_id},
                               {"path", path.string()}, {"format", format},
                               {"max_px", max_px ? std::to_string(*max_px) : std::string()}};
  ServiceRequest request = service_request("GET", export_image_url(api_base, board_id, format, max_px), token);
  // The failure text for a bad status includes the answer's body, so the transport is asked to
  // read it for errors as well.
  request.read_error_body = true;
  return Job{"export_board_image", std::move(inputs), {},
             [request = std::move(request), path = std::move(path), transport = std::move(transport)] {
               const auto answer = transport(request);
               if (!answer) {
                 return make_message<msg::ImageExported>(
                     std::unexpected(fmt::format("export failed: export request: {}", answer.error())));
               }
               if (!is_success_status(answer->status)) {
                 return make_message<msg::ImageExported>(std::unexpected(fmt::format(
                     "export failed: export failed: HTTP {} {}", quillmere::utils::http_status_text(answer->status),
                     answer->body)));
               }
               // Reached only with a successful answer, so a failed request or status leaves an
               // existing file at this path untouched.
               if (const Done written = write_whole_file(path, answer->body); !written) {
                 return make_message<msg::ImageExported>(
                     std::unexpected(fmt::format("write failed: {}", written.error())));
               }
               return make_message<msg::ImageExported>(Outcome<std::string>(path.string()));
             }};
}

// An absent value leaves its key out, while a present but empty one is sent: an empty label
// without a colour gives {"label":""}, and two absent values give {}.
std::string task_label_body(const std::optional<std::string>& label, const std::optional<std::string>& color) {
  json body = json::object();
  if (label) body["label"] = *label;
  if (color) body["color"] = *color;
  return body.dump();
}

Job update_task_label_task(std::string api_base, std::optional<std::string> token, std::string project_id,
                           std::string kind, std::string id, std::optional<std::string> label,
                           std::optional<std::string> color, ServiceTransport transport) {
  // Only the exact text "status" selects statuses; any other kind is treated as a tag, here and in
  // the create and delete jobs.
  const bool status = kind == "status";
  // The shown inputs cannot tell an absent label or colour from an empty one; the request body
  // made from the originals can.
  std::vector<JobInput> inputs{{"api_base", api_base}, {"token", token_text(token)}, {"project_id", project_id},
                               {"kind", kind}, {"id", id}, {"label", label.value_or("")}, {"color", color.value_or("")}};
  ServiceRequest request = service_request(
      "PATCH", service_url(api_base, {"projects", project_id, status ? "statuses" : "tags", id}), token);
  request.json_body = task_label_body(label, color);
  return Job{"update_task_label", std::move(inputs), {},
             [request = std::move(request), transport = std::move(transport),
              operation = std::string(status ? "update status" : "update tag")] {
               // The operation's name goes into the error texts, so the logged warning says
               // whether a status or a tag was being changed.
               return make_message<msg::TaskLabelsChanged>(
                   logged_label_change(call_done(transport(request), operation + " request", operation)));
             }};
}

// Captures the address, token and board id instead of a finished request, because the project's
// addresses are known only after the board has been read.
Job fetch_task_card_meta(std::string api_base, std::optional<std::string> token, std::string board_id,
                         ServiceTransport transport) {
  std::vector<JobInput> inputs{{"api_base", api_base}, {"token", token_text(token)}, {"board_id", board_id}};
  return Job{"load_task_card_meta", std::move(inputs), {},
             [api_base = std::move(api_base), token = std::move(token), board_id = std::move(board_id),
              transport = std::move(transport)] {
               auto meta = task_card_meta(api_base, token, board_id, transport);
               // The board id returns with the result, so an answer that arrives after a switch to
               // another board can be recognised.
               return make_message<msg::TaskCardMetaLoaded>(board_id, std::move(meta));
             }};
}

Job load_assignee_candidates(std::string api_base, std::optional<std::string> token, std::string board_id,
                             ServiceTransport transport) {
  std::vector<JobInput> inputs{{"api_base", api_base}, {"token", token_text(token)}, {"board_id", board_id}};
  ServiceRequest request = service_request("GET", service_url(api_base, {"boards", board_id, "members"}), token);
  return Job{"load_assignee_candidates", std::move(inputs), {},
             [board_id = std::move(board_id), request = std::move(request), transport = std::move(transport)] {
               // Stays empty when the call fails or the status is bad; the message does not tell
               // that from a board without candidates, and nothing is logged.
               std::vector<AssigneeCandidate> candidates;
               const auto answer = transport(request);
               if (answer && is_success_status(answer->status)) {
                 // Kept in a named variable so that the parsed members outlive the walk over them.
                 const json members = json::parse(answer->body, nullptr, false);
                 JsonArrayWalk walk(members);
                 candidates = collect_all(walk, next_assignee_candidate);
               }
               return make_message<msg::AssigneeCandidatesLoaded>(board_id, std::move(candidates));
             }};
}

// Creates one status or tag and returns it as the service's answer describes it, not as it was
// asked for. A failed call, or an answer that holds no label, is logged and gives an empty result.
Job create_task_label(std::string api_base, std::optional<std::string> token, std::string project_id,
                      std::string kind, std::string name, std::string color, ServiceTransport transport) {
  const bool status = kind == "status";
  // Copies the name and colour for display before the body below moves them away.
  std::vector<JobInput> inputs{{"api_base", api_base}, {"token", token_text(token)}, {"project_id", project_id},
                               {"kind", kind}, {"name", name}, {"color", color}};
  ServiceRequest request =
      service_request("POST", service_url(api_base, {"projects", project_id, status ? "statuses" : "tags"}), token);
  // The name is sent under the key "label", the same key that task_label_body uses.
  request.json_body = json{{"color", std::move(color)}, {"label", std::move(name)}}.dump();
  return Job{"create_task_label", std::move(inputs), {},
             [kind = std::move(kind), request = std::move(request), transport = std::move(transport),
              operation = std::string(status ? "create status" : "create tag")] {
               std::optional<TaskLabel> created;
               const auto answer = call_json(transport(request), operation + " request", operation, operation + " json");
               if (!answer) {
                 actions_log().warn("{}", answer.error());
               } else if (created = read_task_label(*answer); !created) {
                 actions_log().warn("{} answer: no label", operation);
               }
               // The kind goes back with the result, since an empty one could not show whether a
               // status or a tag was meant.
               return make_message<msg::TaskLabelCreated>(std::move(created), kind);
             }};
}

// Ends in the same message as an update, with only success or an error text inside; the id of the
// removed label is not part of it.
Job delete_task_label(std::string api_base, std::optional<std::string> token, std::string project_id,
                      std::string kind, std::string id, ServiceTransport transport) {
  const bool status = kind == "status";
  std::vector<JobInput> inputs{{"api_base", api_base}, {"token", token_text(token)}, {"project_id", project_id},
                               {"kind", kind}, {"id", id}};
  ServiceRequest request = service_request(
      "DELETE", service_url(api_base, {"projects", project_id, status ? "statuses" : "tags", id}), token);
  return Job{"delete_task_label", std::move(inputs), {},
             [request = std::move(request), transport = std::move(transport),
              operation = std::string(status ? "delete status" : "delete tag")] {
               return make_message<msg::TaskLabelsChanged>(
                   logged_label_change(call_done(transport(request), operation + " request", operation)));
             }};
}

}  // namespace kavelo::app
