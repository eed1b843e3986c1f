/*
 * Turns board actions from the user interface into background tasks. The functions read the
 * session, the active tab and the property panel from AppState, gather the values a job needs and
 * return that job wrapped in a Task. Where something required is absent, such as an active board
 * or a chosen save path, they return an empty Task. Some actions also change state before their
 * job finishes: the pending playback, the save notice and the panel's label lists. Smaller helpers
 * build the URLs, file names and card property changes that these tasks use.
 */
#include "kavelo/app/board/board_actions.hpp"

#include <algorithm>
#include <cctype>
#include <utility>

#include <nlohmann/json.hpp>

#include "kavelo/app/board/board_operations.hpp"
#include "kavelo/app/board/board_registry.hpp"
#include "kavelo/app/board/element_style_actions.hpp"
#include "kavelo/app/board/selection_readers.hpp"
#include "kavelo/app/service/action_jobs.hpp"
#include "kavelo/app/service/media_jobs.hpp"
#include "kavelo/app/service/rest_transport.hpp"
#include "kavelo/app/state/app_state.hpp"
#include "kavelo/app/update/file_dialogs.hpp"
#include "kavelo/app/view/board_list_rules.hpp"
#include "kavelo/app/view/report_rules.hpp"
#include "kavelo/app/view/texts/file_dialog_texts.hpp"
#include "quillmere/client/rest/percent_encode.hpp"
#include "quillmere/utils/net/http_client.hpp"
#include "quillmere/core/json/json_fields.hpp"

namespace kavelo::app {

namespace {

namespace dialog_texts = texts::file_dialog;

using nlohmann::json;
namespace json_fields = quillmere::core::json_fields;

// Media playback waits this long after the request, so that the others on the board start together.
constexpr double playback_start_delay_ms = 700.0;

// Downloads and exports carry whole files: the longer total time of transfers.
ServiceTransport transfer_transport(std::string_view api_base) {
  quillmere::utils::HttpClientSettings settings;
  settings.connect_timeout = service_connect_timeout;
  settings.total_timeout = transfer_total_timeout;
  return rest_transport(api_base, settings);
}

// The media of a play request: the object key's presigned download URL, else the plain URL.
struct MediaRequest {
  // The fields are owned copies, so a request stays the same if the session or the active tab
  // changes later.
  std::string api_base;
  std::optional<std::string> token;
  std::string board_id;
  std::string object_key;
  std::string url;
  std::uint64_t element = 0;
  float duration = 0.0F;
};

// Shared by audio and video playback; nullopt means there is nothing to load, and both callers
// turn it into an empty Task.
std::optional<MediaRequest> media_request(const AppState& state, std::uint64_t element, const json& payload) {
  const auto board_id = active_tab_board_id(state);
  if (!board_id) return std::nullopt;
  MediaRequest request;
  request.object_key = json_fields::string_or(payload, "object_key");
  request.url = json_fields::string_or(payload, "url");
  // Either source is enough on its own; only a payload with neither the key nor the URL is
  // refused.
  if (request.object_key.empty() && request.url.empty()) return std::nullopt;
  request.api_base = state.session.api_base;
  request.token = state.session.auth_token;
  request.board_id = *board_id;
  request.element = element;
  request.duration = json_fields::f32_or(payload, "duration", 0.0F);
  return request;
}

std::string upper_ascii(std::string_view text) {
  std::string upper(text);
  // The lambda takes unsigned char because std::toupper is undefined for negative values, which a
  // plain char can hold for bytes above 0x7F.
  std::ranges::transform(upper, upper.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return upper;
}

// Rebuilds the whole list, since the card stores its tags as one property. Order is kept and only
// the entry with the changed id is swapped: tags a, b, c with a new b give a, new b, c.
json card_tags_json(const std::vector<TaskLabel>& tags, const TaskLabel& changed) {
  json array = json::array();
  for (const TaskLabel& tag : tags) {
    const TaskLabel& shown = tag.id == changed.id ? changed : tag;
    array.push_back(json{{"id", shown.id}, {"label", shown.label}, {"color", shown.color}});
  }
  return array;
}

}  // namespace

// A card carries its own copy of a label's text and colour, so an edited label must be written to
// the selected card too. Returns nullopt when nothing is selected or the card does not use that
// label, so an unrelated card is left alone.
std::optional<PropertyChange> label_change_on_card(const AppState& state, bool status, const TaskLabel& changed) {
  const auto& selection = state.panel.selection;
  if (!selection) return std::nullopt;
  const TaskCardFields card = read_task_card_fields(*selection);
  if (status) {
    if (card.status != changed.id) return std::nullopt;
    return task_card_property_change(
        state, json{{"status", changed.id}, {"statusLabel", changed.label}, {"statusColor", changed.color}});
  }
  // Checked first because card_tags_json would otherwise return the same list and cause a
  // pointless property change.
  const bool carried = std::ranges::any_of(card.tags, [&](const TaskLabel& tag) { return tag.id == changed.id; });
  if (!carried) return std::nullopt;
  return task_card_property_change(state, json{{"tags", card_tags_json(card.tags, changed)}});
}

std::optional<std::string> active_tab_board_id(const AppState& state) {
  const auto tab = active_board_tab(state.session);
  if (!tab) return std::nullopt;
  return tab->board_id;
}

std::optional<std::string> active_board_title(const AppState& state) {
  const auto tab = active_board_tab(state.session);
  if (!tab) return std::nullopt;
  return tab->title;
}

// Both URL builders take the folder from here, which keeps the manifest and the icons it lists in
// the same place.
std::string_view icon_set_folder(bool emoji) { return emoji ? "emoji/smiles" : "svg"; }

// The base is joined as it stands, so it should not end in a slash. With emoji set, the part added
// is "/assets/emoji/smiles/manifest.json".
std::string icon_manifest_url(std::string_view asset_base, bool emoji) {
  std::string url(asset_base);
  url += "/assets/";
  url += icon_set_folder(emoji);
  url += "/manifest.json";
  return url;
}

std::string icon_svg_url(std::string_view asset_base, bool emoji, std::string_view name) {
  std::string url(asset_base);
  url += "/assets/";
  url += icon_set_folder(emoji);
  url += '/';
  // Encoding keeps the name a valid part of the URL: "heart eyes" becomes "heart%20eyes.svg".
  url += quillmere::client::percent_encode(name);
  url += ".svg";
  return url;
}

Task start_asset_manifest_fetch(const AppState& state, bool emoji) {
  return Task::job(icon_manifest_task(icon_manifest_url(state.session.asset_base, emoji), emoji,
                                      quillmere::utils::cached_asset_fetcher()));
}

Task load_icon_svg(const AppState& state, bool emoji, std::string name) {
  // Built in its own statement because the name is moved into the job on the next line.
  std::string url = icon_svg_url(state.session.asset_base, emoji, name);
  return Task::job(icon_svg_task(std::move(url), std::move(name), emoji, quillmere::utils::cached_asset_fetcher()));
}

// Records when and where playback should begin, then returns the task that loads the media. The
// record is stored whatever Task comes back.
Task start_media_playback(AppState& state, double now_ms, std::uint64_t element, bool video, const json& payload) {
  PendingPlayback pending;
  pending.element = element;
  // A request handled at 10000 ms is due to start at 10700 ms.
  pending.start_at = now_ms + playback_start_delay_ms;
  pending.position = json_fields::f32_or(payload, "time", 0.0F);
  pending.duration = json_fields::f32_or(payload, "duration", 0.0F);
  pending.is_video = video;
  state.board.pending_playback = std::move(pending);
  return video ? prepare_video_playback(state, element, payload) : prepare_audio_playback(state, element, payload);
}

Task prepare_audio_playback(const AppState& state, std::uint64_t element, const json& payload) {
  auto request = media_request(state, element, payload);
  if (!request) return Task::none();
  // Made before the call below, which moves api_base away; the order in which arguments are
  // evaluated is not fixed, so creating it inside the call could read an emptied string.
  ServiceTransport transport = rest_transport(request->api_base);
  return Task::job(load_audio_bytes(std::move(request->api_base), std::move(request->token), std::move(request->board_id),
                                    std::move(request->object_key), std::move(request->url), request->element,
                                    request->duration, std::move(transport), cached_media_fetcher()));
}

// Unlike audio, this job is given no media fetcher: it resolves the source to play instead of
// loading the bytes.
Task prepare_video_playback(const AppState& state, std::uint64_t element, const json& payload) {
  auto request = media_request(state, element, payload);
  if (!request) return Task::none();
  ServiceTransport transport = rest_transport(request->api_base);
  return Task::job(resolve_video_source(std::move(request->api_base), std::move(request->token),
                                        std::move(request->board_id), std::move(request->object_key),
                                        std::move(request->url), request->element, request->duration,
                                        std::move(transport)));
}

// The match is exact and case-sensitive, and every other format falls back to "png".
std::string_view export_extension(std::string_view format) {
  if (format == "jpeg") return "jpg";
  if (format == "svg") return "svg";
  if (format == "pdf") return "pdf";
  return "png";
}

// Makes a suggested name from the board's title: "  Q1/Q2 plan " with "pdf" gives "Q1_Q2
// plan.pdf", and a blank title gives "board.pdf".
std::string export_file_name(std::string_view title, std::string_view extension) {
  const std::string_view trimmed = trim_unicode_space(title);
  std::string name = trimmed.empty() ? std::string("board") : std::string(trimmed);
  for (char& c : name) {
    const auto byte = static_cast<unsigned char>(c);
    // Replaces path separators and control characters. Working byte by byte does not break UTF-8
    // text, because the bytes of a multi-byte character are all 0x80 or above.
    if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F) c = '_';
  }
  name += '.';
  name += extension;
  return name;
}

Task start_board_export(AppState& state, FileDialogs& dialogs, std::string_view format,
                        std::optional<std::uint32_t> export_size) {
  const auto tab = active_board_tab(state.session);
  if (!tab) return Task::none();
  const std::string_view extension = export_extension(format);
  const FileFilter filter{upper_ascii(extension), {std::string(extension)}};
  auto path =
      dialogs.save_file_titled(std::string(dialog_texts::kSave), export_file_name(tab->title, extension), filter);
  // Leaving the dialog without a path ends here, before the notice is set, so no export appears to
  // be running.
  if (!path) return Task::none();
  state.board.save_notice = SaveNotice{SaveNoticeKind::Exporting, upper_ascii(extension)};
  // The size applies to pixel formats only; for "svg" or "pdf" the job gets nullopt even if the
  // caller passed one.
  const bool raster = format == "png" || format == "jpeg";
  const std::string& base = state.session.api_base;
  return Task::job(export_board_image_task(base, state.session.auth_token, *tab->board_id, std::move(*path),
                                           std::string(format), raster ? export_size : std::nullopt,
                                           transfer_transport(base)));
}

// Applies a label edit to the panel and the selected card at once, then returns the task that
// sends it to the service. An absent label or colour means that part stays unchanged.
Task apply_task_label_change(AppState& state, UiThreadSlots& slots, std::optional<std::string> label,
                             std::optional<std::string> color) {
  PropertyPanelState& panel = state.panel;
  if (!panel.open_label_menu) return Task::none();
  const std::string& key = *panel.open_label_menu;
  // The key has the form kind:id and is split at the first colon, so "tag:a:b" gives the kind
  // "tag" and the id "a:b".
  const auto colon = key.find(':');
  if (colon == std::string::npos) return Task::none();
  if (!panel.task_project_id) return Task::none();
  // An empty name counts as no new name; if there is no colour either, nothing is left to send.
  if (label && label->empty()) label.reset();
  if (!label && !color) return Task::none();
  const std::string kind = key.substr(0, colon);
  const std::string id = key.substr(colon + 1);
  const bool status = kind == "status";
  // Every kind other than "status" is handled as a tag, both here and in the request.
  std::vector<TaskLabel>& list = status ? panel.task_statuses : panel.task_tags;
  const auto entry = std::ranges::find(list, id, &TaskLabel::id);
  // A label missing from the local list skips the local update, but the request is still sent.
  if (entry != list.end()) {
    if (label) entry->label = *label;
    if (color) entry->color = *color;
    // Runs after the entry is edited, so the card receives the new values together with whichever
    // part did not change.
    if (const auto change = label_change_on_card(state, status, *entry)) {
      set_entities_property(slots, change->kind, change->ids, change->properties.get());
    }
  }
  const std::string& base = state.session.api_base;
  return Task::job(update_task_label_task(base, state.session.auth_token, *panel.task_project_id,
                                          status ? "status" : "tag", id, std::move(label), std::move(color),
                                          rest_transport(base)));
}

// Uses the board id kept by the panel, not the one of the active tab.
Task load_task_card_meta(const AppState& state) {
  const auto& board_id = state.panel.task_meta_board_id;
  if (!board_id) return Task::none();
  const std::string& base = state.session.api_base;
  return Task::job(fetch_task_card_meta(base, state.session.auth_token, *board_id, rest_transport(base)));
}

// The status is forwarded unchecked to the job; without an active board nothing is sent.
Task send_voting_participation(const AppState& state, std::string status) {
  const auto board_id = active_tab_board_id(state);
  if (!board_id) return Task::none();
  const std::string& base = state.session.api_base;
  return Task::job(voting_participation_task(base, state.session.auth_token, *board_id, std::move(status),
                                             rest_transport(base)));
}

}  // namespace kavelo::app
