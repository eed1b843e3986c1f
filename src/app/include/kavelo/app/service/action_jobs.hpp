#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kavelo/app/service/service_call.hpp"
#include "kavelo/app/update/task.hpp"
#include "quillmere/utils/net/fetch.hpp"

// The background jobs of the board's element actions: the icon and emoji catalogues, the user's colour
// lists, the vote participation, the image export, the media a play request needs and the task-card labels
// of the board's project. Each owns copies of its inputs, never touches the state and yields one message.
namespace kavelo::app {

// The names of an icon set's manifest: a JSON array of strings with only white space around it; anything
// else (an object, a non-string element, trailing text) gives no names.
std::vector<std::string> icon_manifest_names(std::string_view text);

// "load_icon_manifest": IconManifestLoaded with the names in document order. A failed fetch or a body that
// is not UTF-8 logs "svg manifest fetch failed: " (warning, kavelo::actions) and yields no names; a body that
// is no such array yields none without a log line.
Job icon_manifest_task(std::string url, bool emoji, quillmere::utils::AssetFetcher fetcher);
// "load_icon_svg": IconSvgLoaded with the name as given and the body, empty bytes when the fetch failed.
Job icon_svg_task(std::string url, std::string name, bool emoji, quillmere::utils::AssetFetcher fetcher);

// {"recent": [...], "custom": [...]}.
std::string colour_preferences_body(const std::vector<std::string>& recent, const std::vector<std::string>& custom);
// "save_color_preferences": PATCH "/users/current/preferences". Yields Tick whatever happens; a failure is
// logged as a warning ("preferences patch: …", "preferences patch failed: HTTP …").
Job save_colour_preferences_task(std::string api_base, std::optional<std::string> token, std::vector<std::string> recent,
                                 std::vector<std::string> custom, ServiceTransport transport);
// "voting_participation": POST "/boards/{id}/voting/participation" with {"status"}; VotingLoaded with the
// answer's JSON or "voting participation request: ", "… failed: HTTP ", "… json: " and the cause.
Job voting_participation_task(std::string api_base, std::optional<std::string> token, std::string board_id,
                              std::string status, ServiceTransport transport);

// The export's address: "/boards/{id}/export/image?format=" and the format, then "&max_px=" and the limit.
std::string export_image_url(std::string_view api_base, std::string_view board_id, std::string_view format,
                             std::optional<std::uint32_t> max_px);
// "export_board_image": writes the service's rendering to `path`; ImageExported with the path, or
// "export failed: " around "export request: …", "export failed: HTTP <status> <body>" or "export bytes: …",
// or "write failed: …" when the file cannot be written. A failure before the write leaves the file alone.
Job export_board_image_task(std::string api_base, std::optional<std::string> token, std::string board_id,
                            std::filesystem::path path, std::string format, std::optional<std::uint32_t> max_px,
                            ServiceTransport transport);

// The body of a status or tag change: "label" and "color", each only when given.
std::string task_label_body(const std::optional<std::string>& label, const std::optional<std::string>& color);
// "update_task_label": PATCH "/projects/{project}/statuses/{id}" (kind "status") or ".../tags/{id}";
// TaskLabelsChanged with success or "update status " / "update tag " and "request: ", "failed: HTTP ",
// a failure also logged as one warning (kavelo::actions).
Job update_task_label_task(std::string api_base, std::optional<std::string> token, std::string project_id,
                           std::string kind, std::string id, std::optional<std::string> label,
                           std::optional<std::string> color, ServiceTransport transport);
// "load_task_card_meta": the board's "project_id", then that project's statuses and then its tags;
// TaskCardMetaLoaded with the board id and the lists, or without them when the board cannot be read or
// names no project (a missing, non-text, null or empty "project_id"). A list whose request fails or whose
// answer is no array is empty; the other is still read.
Job fetch_task_card_meta(std::string api_base, std::optional<std::string> token, std::string board_id,
                         ServiceTransport transport);

// "load_assignee_candidates": GET "/boards/{id}/members"; AssigneeCandidatesLoaded with the board id and the
// members that have a "user_id", in the service's order; an empty list on any failure.
Job load_assignee_candidates(std::string api_base, std::optional<std::string> token, std::string board_id,
                             ServiceTransport transport);
// "create_task_label": POST "/projects/{project}/statuses" (kind "status") or ".../tags" with {"label",
// "color"}; TaskLabelCreated with the created label and the kind, or without a label when the call failed
// or its answer is no label, which is logged as one warning ("create status failed: HTTP …", "create tag
// json: …", "create tag answer: no label").
Job create_task_label(std::string api_base, std::optional<std::string> token, std::string project_id,
                      std::string kind, std::string name, std::string color, ServiceTransport transport);
// "delete_task_label": DELETE "/projects/{project}/statuses/{id}" or ".../tags/{id}"; TaskLabelsChanged with
// success or "delete status " / "delete tag " and "request: ", "failed: HTTP ", a failure also logged as
// one warning.
Job delete_task_label(std::string api_base, std::optional<std::string> token, std::string project_id,
                      std::string kind, std::string id, ServiceTransport transport);

}  // namespace kavelo::app
