#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "kavelo/app/board/board_snapshot.hpp"
#include "kavelo/app/board/media_upload.hpp"
#include "kavelo/app/board/selection_readers.hpp"
#include "kavelo/app/state/records.hpp"
#include "kavelo/app/view/element_kind_rules.hpp"
#include "kavelo/app/view/bar_icons.hpp"
#include "kavelo/app/view/icons.hpp"
#include "kavelo/app/view/property_icons.hpp"
#include "kavelo/app/view/texts/board_bar_texts.hpp"
#include "kavelo/app/view/texts/media_texts.hpp"
#include "kavelo/app/view/tool_icons.hpp"
#include "kavelo/app/view/toolbar_builder.hpp"
#include "quillmere/core/json/json_fields.hpp"
#include "quillmere/utils/text.hpp"

// Media elements in the property toolbar: shared playback of audio and video first, and after the text
// section a document's page controls and the download of any media file.
namespace kavelo::app {

namespace {

namespace media_texts = texts::media;

bool single_of(std::span<const SelectionItem> items, std::string_view kind) {
  return items.size() == 1 && items.front().entity_type == kind;
}

void shared_playback_section(ToolbarBuilder& out, std::span<const SelectionItem> items,
                             const PropertyToolbarInputs& inputs) {
  const std::uint64_t id = items.front().id;
  out.icon(icons::kBroadcastIcon, toolbar_message<msg::ToggleSharedPlayback>(id), inputs.playing_media.contains(id));
}

void pdf_pages_section(ToolbarBuilder& out, std::span<const SelectionItem> items) {
  const FileProps props = read_file_props(items, "pdf");
  out.icon(icons::kChevronLeftIcon, toolbar_message<msg::PdfPageStep>(-1));
  out.add({ToolbarControl::PageIndicator, 46.0F, std::nullopt, {},
           fmt::format("{} / {}", props.page_index + 1, props.page_count), false, true, {}});
  out.icon(icons::kChevronRightIcon, toolbar_message<msg::PdfPageStep>(1));
  if (props.page_count >= 2) out.icon(icons::kSpreadPagesIcon, toolbar_message<msg::PdfExpandPages>());
}

// The media flyout's rows: the kinds a picked file can become, in the flyout's order.
struct MediaPickRow {
  std::string_view kind;
  std::string_view icon;
  std::string_view label;
};
constexpr std::array<MediaPickRow, 5> media_pick_rows{{
    {"image", tool_icons::kImage, "Image"},
    {"audio", tool_icons::kAudio, "Audio"},
    {"video", tool_icons::kVideo, "Video"},
    {"file", tool_icons::kFile, "File"},
    {"pdf", tool_icons::kPdf, "PDF"},
}};

// The element list's label and icon of each media kind's elements.
struct MediaListRow {
  std::string_view kind;
  std::string_view label;
  std::string_view icon;
};
constexpr std::array<MediaListRow, 5> media_list_rows{{
    {"image", texts::board_bar::kImage, tool_icons::kImage},
    {"video", texts::board_bar::kVideo, tool_icons::kVideo},
    {"audio", texts::board_bar::kAudio, tool_icons::kAudio},
    {"pdf", texts::board_bar::kPdf, bar_icons::kDocument},
    {"file", texts::board_bar::kFile, bar_icons::kDocument},
}};

constexpr std::uint64_t mib = 1024 * 1024;

// How a picked file becomes an element of each media kind. The whole file is held in memory while it is
// sent: the limits bound what one pick can make the program hold. The service has its own limits, which it
// reports with a refusal.
const std::array<MediaKindTable, 5>& upload_rows() {
  static const std::array<MediaKindTable, 5> rows{{
      {"image", media_texts::kChooseImage, media_texts::kImages, {"png", "jpg", "jpeg", "gif"}, "images", "image",
       "image/png", 256 * mib, media_texts::kImageTooLarge, MediaUploadForm::Image},
      {"audio", media_texts::kChooseAudio, media_texts::kAudio, {"mp3", "wav", "ogg", "m4a", "aac"}, "audio", "audio",
       "audio/mpeg", 512 * mib, media_texts::kAudioTooLarge, MediaUploadForm::Audio},
      {"video", media_texts::kChooseVideo, media_texts::kVideo, {"mp4", "mov", "webm", "m4v"}, "video", "video",
       "video/mp4", 2048 * mib, media_texts::kVideoTooLarge, MediaUploadForm::Video},
      {"pdf", media_texts::kChoosePdf, media_texts::kPdf, {"pdf"}, "pdf", "pdf", "application/pdf", 512 * mib,
       media_texts::kPdfTooLarge, MediaUploadForm::Pdf},
      {"file", media_texts::kChooseFile, "", {}, "files", "file", "application/octet-stream", 2048 * mib,
       media_texts::kFileTooLarge, MediaUploadForm::File},
  }};
  return rows;
}

}  // namespace

// A media file's name and source, read where its kind keeps them: a document page in its pdf section, a
// file card by its "fileName", the others by their "filename" (the kind when blank).
FileProps read_file_props(Selection items, std::string_view kind) {
  namespace json_fields = quillmere::core::json_fields;
  const nlohmann::json& props = kind == "pdf" ? first_props(items, "pdf") : first_props(items);
  FileProps out;
  if (kind == "file") {
    out.name = json_fields::string_or(props, "fileName", "");
  } else if (kind == "pdf") {
    out.name = json_fields::string_or(props, "sourceName", "");
    if (out.name.empty()) out.name = "document.pdf";
  } else {
    out.name = json_fields::string_or(props, "filename", "");
    if (out.name.empty()) out.name = std::string(kind);
  }
  out.object_key = json_fields::string_or(props, "object_key", "");
  out.url = json_fields::string_or(props, "url", "");
  out.url_template = json_fields::string_or(props, "urlTemplate", "");
  out.doc_id = json_fields::string_or(props, "docId", "");
  out.source_object_key = json_fields::string_or(props, "sourceObjectKey", "");
  if (const auto index = json_fields::optional_number(props, "pageIndex")) out.page_index = truncated_number(*index);
  out.page_count = std::max(json_fields::optional_number(props, "pageCount") ? truncated_number(*json_fields::optional_number(props, "pageCount")) : 0, 1);
  return out;
}

ElementKindRules media_rules(std::string kind) {
  ElementKindRules rules;
  rules.kind = std::move(kind);
  const std::string& own = rules.kind;
  rules.media = true;
  // The application's own players play sounds and videos, and follow the others' shared playback.
  if (own == "audio") rules.player = MediaPlayer::Audio;
  if (own == "video") rules.player = MediaPlayer::Video;
  rules.paged = own == "pdf";
  for (const MediaKindTable& row : upload_rows()) {
    if (row.kind == own) rules.upload = &row;
  }
  for (const MediaListRow& row : media_list_rows) {
    if (row.kind == own) rules.list_entries.push_back({own, std::string(row.label), std::string(row.icon)});
  }
  for (std::size_t i = 0; i < media_pick_rows.size(); ++i) {
    const MediaPickRow& row = media_pick_rows[i];
    if (row.kind == own) rules.media_pick = FlyoutRow{own, row.icon, row.label, static_cast<int>(i + 1) * 10};
  }
  if (own == "file") {
    // File cards recolour through their own plug-in, which keeps their badge and outline apart.
    rules.style_kind = own;
    rules.style_all_of_kind = true;
    // The element list shows a file card's file name, or its label when the name is blank.
    rules.list_texts = [](const nlohmann::json& file, ElementTexts& texts) {
      auto name = quillmere::core::json_fields::optional_string(file, "fileName");
      texts.title = name && !quillmere::utils::is_ascii_blank(*name)
                        ? std::move(name)
                        : quillmere::core::json_fields::optional_string(file, "label");
    };
  }
  // A video's players stand where the element does; a sound has no place on the others' screens.
  rules.playback_carries_box = own == "video";
  if (own == "audio" || own == "video") {
    rules.toolbar.push_back({ToolbarStage::BeforeText, [own](ToolbarBuilder& out, std::span<const SelectionItem> items,
                                                             const PropertyToolbarInputs& inputs) {
                               if (single_of(items, own)) shared_playback_section(out, items, inputs);
                             }});
  }
  rules.toolbar.push_back({ToolbarStage::AfterText, [own](ToolbarBuilder& out, std::span<const SelectionItem> items,
                                                          const PropertyToolbarInputs&) {
                             if (!single_of(items, own)) return;
                             if (own == "pdf") pdf_pages_section(out, items);
                             if (own == "file") out.popup_icon(icons::kFillIcon, "fill");
                             out.icon(icons::kDownloadIcon, toolbar_message<msg::DownloadSelectedFile>());
                           }});
  return rules;
}

}  // namespace kavelo::app
