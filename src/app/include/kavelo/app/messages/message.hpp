#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kavelo/app/state/json_value.hpp"
#include "kavelo/app/state/records.hpp"

// The messages: everything that reaches the dispatcher, as one closed set. A screen builds the message its
// control carries, the subscription turns window, pointer, keyboard and clipboard events into messages, and
// every background job ends with exactly one. A message owns its payload; the handler may move it on.
//
// Names. The set is the dispatcher's: one variant per handled case, named for what happened
// (`TabSelected`, `ToolColorPicked`, `ReportStatusDismissed`). The screens send these same variants; there
// is no second set for the screens. Canvas input sends only these:
//   - a press on the canvas: `OverlaysClosed`;
//   - Escape: `OverlaysClosed`, then `PointerToolSelected`;
//   - while editing text, Ctrl+C, Ctrl+X and Ctrl+V: `CopyEditedText`, `CutEditedText`, `PasteTextRequested`;
//   - outside editing, Ctrl+C: `CopySelection`; Ctrl+V: `PasteTextRequested` with a table cell selected,
//     else `PasteRequested`.
// A row of the objects panel sends `SelectElement` when pressed and nothing when the pointer enters it.
// The export notice's "×" sends `SaveNoticeExpired`; the report line's "×" sends `ReportStatusDismissed`.
// The vote bar's "✕" sends `DismissVotingNotice`; the participation answer is `VotingLoaded`.
namespace kavelo::app {

// A job's result: its success value or its error text.
template <typename T>
using Outcome = std::expected<T, std::string>;
// A job's result that carries no value on success.
using Done = std::expected<void, std::string>;

using Bytes = std::vector<std::uint8_t>;

namespace msg {

// ---- Message dispatch
struct CursorMoved { Point position; };  // subscription: the pointer moved over the window

// ---- Periodic tick
struct Tick {};  // subscription's frame tick; press areas that only absorb a press; fire-and-forget jobs

// ---- Board tabs
struct TabSelected { std::size_t index = 0; };                // a press on a tab
struct TabClosed { std::size_t index = 0; };                  // a tab's "×"
struct TabHovered { std::optional<std::size_t> index; };      // the pointer enters a tab (index) or leaves (none)
struct BoardFetched {};                                       // job `prefetch_board`

// ---- Camera, history and board overlays
struct ZoomIn {};                                     // "+" of the zoom control
struct ZoomOut {};                                    // "−" of the zoom control
struct ZoomReset {};                                  // zoom menu "Масштаб 100%"
struct ZoomToFit {};                                  // zoom menu "Вписать в экран"
struct ZoomMenuToggled {};                            // the zoom percentage
struct Undo {};                                       // undo button or shortcut
struct Redo {};                                       // redo button or shortcut
struct ParticipantsPanelToggled {};                   // participants button
struct RemoteCursorsToggled {};                       // collaborators' cursor switch
struct ParticipantFocused { std::string user_id; };   // a row of the participants panel
struct OverlaysClosed {};                             // canvas press and Escape: closes every popup

// ---- Tool choice and tool settings
struct ToolSelected { std::string tool; };            // a palette entry ("select", "text", ..., "laser")
struct DrawingToolSelected { std::string tool; };     // drawing flyout: "pen", "highlighter", "freedraw", "eraser"
struct ToolColorPicked { std::string color; };        // a swatch of the pen, highlighter or brush bar
struct PenThicknessSet { std::int32_t value = 0; };          // pen slider "Толщина"
struct HighlighterThicknessSet { std::int32_t value = 0; };  // highlighter slider "Толщина"
struct HighlighterOpacitySet { std::int32_t value = 0; };    // highlighter slider "Прозрачность", percent
struct FreedrawSizeSet { std::int32_t value = 0; };          // brush slider "Размер"
struct FreedrawThinningSet { std::int32_t value = 0; };      // brush slider "Нажим", percent
struct FreedrawSmoothingSet { std::int32_t value = 0; };     // brush slider "Сглаживание", percent
struct ShapeTypePicked { std::string shape_type; };          // shape flyout
struct LineToolTypePicked { std::string line_type; bool arrow = false; };  // line flyout
struct SelectionModelPicked { std::string model; };          // select flyout: "box" or "lasso"
struct StickerColorPicked { std::string color; };            // sticky-note flyout swatch
struct StickerStackToggled {};                               // sticky-note flyout "Stack"
struct PointerToolSelected {};                               // Escape on the canvas

// ---- Frames, tables, animations and reactions
struct ReactionPicked { std::string emoji; };                  // reaction picker of a sticky note
struct FramePresetPicked { std::string preset; };              // frame flyout
struct TableSizePicked { std::int32_t rows = 0; std::int32_t cols = 0; };   // table grid, pressed
struct TableSizeHovered { std::int32_t rows = 0; std::int32_t cols = 0; };  // table grid, pointer enters a cell
struct AnimationPicked { std::string file_path; };             // animation flyout

// ---- Icon and emoji library
struct IconManifestLoaded { std::vector<std::string> names; bool emoji = false; };  // job `load_icon_manifest`
struct IconSvgLoaded { std::string name; Bytes svg; bool emoji = false; };  // job `load_icon_svg`; empty on failure
struct IconSearchEdited { std::string text; };   // insert panel search field
struct IconSetSelected { bool emoji = false; };  // insert panel set buttons
struct IconPicked { std::string name; };         // an icon or emoji of the insert panel

// ---- Media import
struct MediaKindPicked { std::string kind; };  // media flyout: "image", "audio", "video", "file", "pdf"

// ---- Problem report dialog
struct ReportDialogOpened {};                             // report button of the board screen
struct ReportCancelled {};                                // "Отмена" or a press on the backdrop
struct ReportActionsEdited { std::string text; };         // "Что вы делали перед проблемой?"
struct ReportExpectedEdited { std::string text; };        // "Что ожидали получить?"
struct ReportActualEdited { std::string text; };          // "Что получили?"
struct ReportLinkToggled {};                              // the board-link switch
struct ReportAttachRequested {};                          // "Добавить файл"
struct ReportAttachmentRemoved { std::size_t index = 0; };  // "×" of an attachment
struct ReportSubmitted {};                                // "Отправить"
struct ReportSent { Done result; };                       // job `send_support_report`
struct ReportStatusDismissed {};                          // "×" of the report status line

// ---- Home screen lists and navigation
struct BoardsLoaded { std::vector<BoardSummary> boards; };        // job `load_boards`; empty on failure
struct ProjectsLoaded { std::vector<ProjectSummary> projects; };  // job `load_projects`; empty on failure
struct HomePageSelected { std::string page; };                    // navigation column
struct ProjectOpened { ProjectChoice project; };                  // a project card
struct ProjectClosed {};                                          // back arrow of a project's page
struct ProjectsViewSelected { std::string view; };                // projects page layout switch
struct ProjectsSortSelected { BoardSort sort = BoardSort::NewestFirst; };  // projects page "Сортировка"
struct ProjectMenuOpened { ProjectChoice project; };              // a project card's menu button
struct ProjectMenuClosed {};                                      // a press outside the project menu
struct ProjectRenameRequested {};                                 // project menu "Переименовать"

// ---- Round avatar pictures
struct AvatarFetched { std::string url; Bytes bytes; };  // job `fetch_avatar`; empty bytes on failure

// ---- Board creation, import and opening
struct BoardPreviewFetched { std::string board_id; Bytes bytes; };  // job `fetch_board_preview`
struct OpenCreateBoard {};                                   // boards page create button
struct CloseCreateBoard {};                                  // create-board "Отмена"
struct NewBoardNameChanged { std::string text; };            // create-board name input
struct NewBoardProjectSelected { ProjectChoice project; };   // create-board project picker
struct NewBoardPublicToggled { bool is_public = false; };    // create-board public switch
struct CreateBoard {};                                       // create-board "Создать"
struct BoardCreated { Outcome<BoardRef> result; };           // job `create_board`
struct OpenImportBoard {};                                   // boards page import button
struct CloseImportBoard {};                                  // import dialog cancel
struct ImportProjectSelected { ProjectChoice project; };     // import project picker
struct PickBackupFile {};                                    // import dialog file button
struct ImportBoard {};                                       // import dialog import button
struct BoardImported { Outcome<BoardRef> result; };          // job `import_board_backup`
struct OpenBoard { BoardRef board; };                        // a board card or row; after create and import

// ---- Board and project management
struct ToggleProjectFavorite { std::string project_id; };  // project menu
struct DeleteProject { std::string project_id; };          // project menu
struct ProjectChangeDone { Done result; };                 // jobs `toggle_project_favorite`, `delete_project`, `rename_project`
struct OpenCreateProject {};                               // "Создать проект"
struct CloseCreateProject {};                              // create-project cancel
struct NewProjectNameChanged { std::string text; };        // create-project input
struct CreateProject {};                                   // create-project confirm
struct ProjectCreated { Outcome<std::string> result; };    // job `create_project`: the new project's id
struct HomeSearchChanged { std::string text; };            // "Поиск по доскам или проектам"
struct OpenBoardMenu { BoardRef board; };                  // a board card's menu button
struct CancelBoardAction {};                               // rename "Отмена"; a press outside the board menu
struct StartRenameBoard {};                                // board menu rename
struct RenameTextChanged { std::string text; };            // rename input
struct SubmitRename {};                                    // rename confirm
struct BoardRenamed { Done result; };                      // job `rename_board`
struct ToggleBoardFavorite { std::string board_id; };      // board menu favourite
struct AskDeleteBoard { BoardRef board; };                 // board menu delete
struct CancelDeleteBoard {};                               // delete confirmation cancel
struct ConfirmDeleteBoard { std::string board_id; };       // delete confirmation confirm
struct BoardChangeDone { Done result; };                   // jobs `delete_board`, `toggle_board_favorite`
struct ExportBoard { BoardRef board; };                    // board menu export
struct BoardExported { Outcome<Bytes> result; std::string title; };  // job `export_board`

// ---- Account settings
struct ProfileLoaded { std::optional<UserProfile> profile; };  // job `load_profile`; none on failure
struct ProfileAvatarFetched { Bytes bytes; };                   // job `fetch_profile_avatar`; empty on failure
struct ToggleAccountMenu {};                                    // the account button
struct OpenSettings {};                                         // account menu settings entry
struct UsernameChanged { std::string text; };                   // "Отображаемое имя"
struct FirstNameChanged { std::string text; };                  // "Имя"
struct LastNameChanged { std::string text; };                   // "Фамилия"
struct SaveProfile {};                                          // profile save button
struct ProfileSaved { Done result; };                           // job `save_profile`
struct ChangeAvatar {};                                         // a press on the avatar
struct AvatarUploaded { Outcome<std::optional<std::string>> result; };  // job `upload_avatar`
struct CurrentPasswordChanged { std::string text; };            // "Текущий пароль"
struct NewPasswordChanged { std::string text; };                // "Новый пароль"
struct RepeatPasswordChanged { std::string text; };             // "Повторите новый пароль"
struct ChangePassword {};                                       // "Изменить пароль"
struct PasswordChanged { Done result; };                        // job `change_password`

// ---- Share dialog and embedding
struct OpenShareDialog { std::string board_id; };  // board screen "Поделиться" (empty id on the home tab); board menu
struct CloseShareDialog {};                         // dialog close
struct MembersLoaded { Outcome<std::vector<JsonValue>> result; };     // job `load_board_members`
struct ShareBoardLoaded { Outcome<JsonValue> result; };               // job `load_share_board`
struct ShareSearchChanged { std::string text; };                      // people search input
struct UserSearchDue { std::uint64_t generation = 0; };               // job `debounce_user_search`
struct UserSearchResults { Outcome<std::vector<JsonValue>> result; }; // job `search_users`
struct InviteRoleSelected { std::uint8_t role = 0; };                 // invitation role picker: 0 viewer, 1 editor
struct InviteMember { std::string user_id; };                         // a search result's invite button
struct ChangeMemberRole { std::string user_id; std::uint8_t role = 0; };  // a member's role picker
struct RemoveMember { std::string user_id; };                         // a member's remove button
struct SetLinkAccess { std::uint8_t access = 0; };                    // link access picker: 0 none, 1 viewer, 2 editor
struct CopyBoardLink {};                                              // copy link
struct CopyEmbedCode {};                                              // copy embed code
struct CopyNoticeExpired {};                                          // job `expire_copy_notice`
struct ToggleEmbedSection {};                                         // embed switch
struct EmbedTokenLoaded { Outcome<std::optional<std::string>> result; };  // jobs `load_embed_token`, `create_embed_token`
struct CreateEmbed {};                                                // embed create
struct DeleteEmbed {};                                                // embed delete
struct ShareChangeDone { Done result; };  // jobs `invite_board_member`, `change_member_role`, `remove_board_member`, `set_link_access`, `delete_embed_token`

// ---- Boards page preferences and window input
struct SetBoardView { std::string view; };                                  // boards page layout switch
struct BoardSortChanged { BoardSort sort = BoardSort::NewestFirst; };       // boards page "Сортировка"
struct BoardProjectFilterChanged { ProjectChoice project; };                // boards page "Проект"
struct WindowResized { Size size; };                                        // window resize events
struct TitleBarPressed {};                                                  // a press on the tab strip
struct FocusNext {};                                                        // Tab
struct FocusPrevious {};                                                    // Shift+Tab

// ---- Selection editing
struct DeleteSelection {};                     // panel bin
struct SetSelectionLocked { bool lock = false; };  // panel lock (true) or unlock (false)
struct GroupSelection {};                      // panel group
struct UngroupSelection {};                    // panel ungroup

struct ZOrderStep { std::int32_t step = 0; };  // panel arrows: -1 back, +1 forward
struct AlignSelection { std::string mode; };   // "align" menu: "left", "center-h", ..., "distribute-v"
struct MergeTableCells {};                     // panel merge

// ---- Element links
struct ToggleLinkEditor {};                     // panel link button
struct LinkInputChanged { std::string text; };  // link field
struct LinkSubmitted {};                        // Enter or "Сохранить"
struct LinkRemoved {};                          // "Удалить"
struct CopyElementLink {};                      // copy-link button

// ---- Colour picker and custom colours
struct ToggleColorPicker {};                    // add button of the custom colours row
struct ColorHexEdited { std::string text; };    // hex field "#RRGGBB"
struct CustomColorPicked { std::string color; };  // a custom swatch, or confirming the picker
struct ColorSvPicked { float saturation = 0.0F; float value = 0.0F; };  // saturation/value square
struct ColorHuePicked { float hue = 0.0F; };    // hue strip, degrees
struct ColorPrefsLoaded { std::vector<std::string> recent; std::vector<std::string> custom; };  // job `load_color_preferences`

// ---- Layout container sort
struct LayoutSortKeyChosen { std::string key; };              // "layout-sort" menu
struct LayoutSortDirectionChosen { std::string direction; };  // "layout-dir" menu: "asc" or "desc"

// ---- PDF and file elements
struct PdfPageStep { std::int32_t delta = 0; };  // page arrows: -1, +1
struct PdfExpandPages {};                       // pages button
struct DownloadSelectedFile {};                 // save button

// ---- Member avatars and shared playback
struct MemberAvatarsLoaded { std::string board_id; std::map<std::string, std::string> avatars; };  // job `load_member_avatars`
struct ToggleSharedPlayback { std::uint64_t element = 0; };  // broadcast button of an audio or video element

// ---- Element property messages (the property panel)
struct ToggleMenu { std::string menu; };                    // a popover button: "fill", "stroke", "tc-date", ...
struct MindMapShapePicked { std::string shape; };           // "Форма узла"
struct MindMapBranchColorPicked { std::string color; };     // "Цвет ветви"
struct MindMapDirectionPicked { std::string direction; };   // direction toggle
struct MindMapAutoSet { bool value = false; };              // auto-grow toggle
struct MindMapConnectorStylePicked { std::string style; };  // branch line toggle
struct ShapeFillColorPicked { std::string color; };
struct ShapeFillOpacitySet { std::int32_t value = 0; };
struct ShapeStrokeColorPicked { std::string color; };
struct ShapeStrokeWidthSet { std::int32_t value = 0; };
struct ShapeStrokeOpacitySet { std::int32_t value = 0; };
struct ShapeStrokeStylePicked { std::string style; };
struct FrameTitleColorPicked { std::string color; };
struct FrameTitleFillColorPicked { std::string color; };
struct FrameTitleFillOpacitySet { std::int32_t value = 0; };
struct StrokeColorPicked { std::string color; };           // line, pen, highlighter or brush stroke
struct StrokeThicknessSet { std::int32_t value = 0; };
struct StrokeOpacitySet { std::int32_t value = 0; };
struct LinePatternPicked { std::string pattern; };
struct LineArrowPicked { std::string arrow; };
struct LineArrowStylePicked { std::string style; };
struct LineTypePicked { std::string line_type; };
struct LineJointPicked { std::string joint; };

// ---- Text formatting (the property panel's text section)
struct TextStyleToggled { std::string style; };           // "bold", "italic", "underline", "strikethrough", "error"
struct TextAlignPicked { std::string alignment; };        // "left", "center", "right"
struct FontSizeSet { std::int32_t size = 0; };             // minus and plus buttons
struct TextColorPicked { std::string color; };
struct TextFontPicked { std::string font_id; };            // font list
struct TextVerticalAlignPicked { std::string alignment; }; // "top", "middle", "bottom"
struct TextRotationPicked { std::int32_t degrees = 0; };   // 0, -90, 90
struct LineHeightSet { float value = 0.0F; };              // presets 1.2, 1.5, 2.0
struct TextListToggled { std::string list; };             // "bulletList", "numberedList"
struct FontSizeTextEdited { std::string text; };          // font-size field, every keystroke
struct FontSizeTextSubmitted {};                          // Enter in the font-size field
struct LineHeightTextEdited { std::string text; };        // line-height field, every keystroke
struct LineHeightTextSubmitted {};                        // Enter in the line-height field
struct TextHighlightPicked { std::string color; };        // a colour or "none"
struct TextFillPicked { std::string color; };             // a colour or "none"

// ---- Task card editing
struct TaskCardColorPicked { std::string color; };        // "tc-color"
struct TaskCardStatusPicked { std::string status_id; };   // a row of the status menu
struct TaskCardStatusCleared {};                          // "Без статуса"
struct TaskCardStartDateEdited { std::string text; };     // date field "С"
struct TaskCardEndDateEdited { std::string text; };       // date field "По"
struct TaskCardDatesApplied {};                           // "Применить"
struct TaskCardDatesCleared {};                           // "Очистить"
struct TaskCardAssigneePicked { std::string user_id; };   // a row of the assignee menu
struct TaskCardAssigneeCleared {};                        // "Не назначен"
struct TaskCardTagToggled { std::string tag_id; };        // a row of the tags menu
struct AssigneeCandidatesLoaded { std::string board_id; std::vector<AssigneeCandidate> candidates; };  // job `load_assignee_candidates`
struct TaskCardMetaLoaded { std::string board_id; std::optional<TaskCardMeta> meta; };  // job `load_task_card_meta`

// ---- Task card statuses and tags
struct TaskLabelMenuToggled { std::string key; };         // "•••" of a row: "{kind}:{id}"
struct TaskLabelNameEdited { std::string text; };         // label menu "Название"
struct TaskLabelRenamed {};                               // Enter in that field
struct TaskLabelRecolored { std::string color; };         // label menu swatch
struct TaskLabelDeleted {};                               // label menu "Удалить"
struct TaskLabelAddStarted { std::string kind; };         // "+ Добавить статус" / "+ Добавить тег"
struct TaskLabelAddCancelled {};                          // add form "Отмена"
struct NewTaskLabelNameEdited { std::string text; };      // add form name field
struct NewTaskLabelColorPicked { std::string color; };    // add form swatch
struct TaskLabelAddSubmitted { std::string kind; };       // "Добавить" or Enter
struct TaskLabelCreated { std::optional<TaskLabel> label; std::string kind; };  // job `create_task_label`; no label on failure
struct TaskLabelsChanged { Done result; };                // jobs `update_task_label`, `delete_task_label`; not read

// ---- Sign-in and sign-out
struct TokenChecked { TokenCheck answer = TokenCheck::Unreachable; };  // job `check_token`
struct SignInFinished { Outcome<std::string> result; };         // jobs `password_sign_in`, `google_sign_in`, `sign_in_from_env`: the token
struct ShowEmailSignIn {};                                      // "Продолжить с email"
struct HideEmailSignIn {};                                      // "← Назад"
struct EmailChanged { std::string text; };                      // e-mail field
struct SignInPasswordChanged { std::string text; };             // password field
struct SubmitEmailSignIn {};                                    // "Войти"
struct SignInWithGoogle {};                                     // "Продолжить с Google"
struct SignOut {};                                              // sign-out action

// ---- Clipboard
struct CopySelection {};                                 // Ctrl+C outside text editing
struct PasteRequested {};                                // Ctrl+V outside editing, no table cell selected
struct PasteElements { std::optional<std::string> text; };  // the clipboard read of `PasteRequested`
struct CopyEditedText {};                                // Ctrl+C while editing
struct CutEditedText {};                                 // Ctrl+X while editing
struct PasteTextRequested {};                            // Ctrl+V while editing or with a table cell selected
struct PasteText { std::optional<std::string> text; };   // the clipboard read of `PasteTextRequested`

// ---- Follow, summon and presenting
struct Summon { std::optional<std::string> target; };  // "Притянуть всех ко мне" (none) or a picked participant
struct OpenSummonPicker {};                           // "Притянуть участника…"
struct SummonQueryChanged { std::string text; };      // "Поиск участника…"
struct FollowUser { std::string user_id; };           // eye button of a participant
struct StopFollowing {};                              // checked eye button, "Стоп"
struct TogglePresenting {};                           // "Презентовать" / "Завершить показ"
struct FollowPresenter {};                            // "Вернуться"

// ---- Board timer
struct ToggleTimerPanel {};                            // timer button of the top bar
struct CloseTimerPanel {};                             // "×" of the timer bar
struct TimerStartPause {};                             // start / pause / resume
struct TimerReset {};                                  // stop
struct TimerAdjust { std::int64_t seconds = 0; };      // ±30, "+30с", "+1м", "+5м"
struct TimerSetDuration { std::int64_t seconds = 0; }; // "10 мин", "5 мин", "3 мин"

// ---- Voting
struct OpenVotingSetup {};                                   // vote button of the top bar
struct CloseVotingSetup {};                                  // closing the new-vote dialog
struct VotesPerParticipantChanged { std::int64_t value = 0; };  // "Голосов" stepper
struct VotingMinutesChanged { std::int64_t value = 0; };     // "Время (мин)" stepper
struct ToggleVotingAnonymous {};                             // "Анонимно"
struct StartVoting {};                                       // "Начать голосование"
struct JoinVoting {};                                        // "Участвовать"
struct DeclineVoting {};                                     // "Не участвую"
struct EndVoting {};                                         // "Завершить голосование"
struct FinishMyVoting {};                                    // "Закончить"
struct CloseVotingResults {};                                // "Закрыть" under the results
struct ToggleVotingParticipants {};                          // participants list header
struct VotingParticipantQueryChanged { std::string text; };  // "Поиск по имени"
struct DismissVotingNotice {};                               // "✕" of the vote bar
struct VotingLoaded { Outcome<JsonValue> result; };          // every voting job and the participation job

// ---- Media playback
struct AudioBytesLoaded { Bytes bytes; std::uint64_t element = 0; float duration = 0.0F; };  // job `load_audio_bytes`
struct VideoSourceResolved { std::string url; std::uint64_t element = 0; float duration = 0.0F; };  // job `resolve_video_source`
struct ToggleVideoPause {};                          // play/pause of the video controls
struct ToggleVideoMute {};                           // sound button of the video controls
struct VideoSeekDragged { float fraction = 0.0F; };  // video slider while dragged
struct VideoSeekReleased {};                         // video slider released

// ---- Board title, side panel and element focus
struct ToggleSidePanel { std::string panel; };                      // "entities", "settings", "summon"
struct StartTitleEdit {};                                            // a press on the board title
struct TitleInputChanged { std::string text; };                      // title field
struct CommitTitleEdit {};                                           // Enter in the title field
struct HoverSettingsSubmenu { std::optional<std::string> submenu; }; // pointer enters "Тип сетки" / "Цвет фона" (none: a check item)
struct SelectElement { std::uint64_t element = 0; };                 // a press on a row of the objects panel
struct FocusElement { std::uint64_t element = 0; };                  // focus button of a row

// ---- Board settings and image export
struct SetGridType { std::string grid_type; };  // "Без сетки", "Линии", "Точки"
struct SetBackgroundColor { std::uint8_t r = 0; std::uint8_t g = 0; std::uint8_t b = 0; };  // "Цвет фона"
struct ExportPng {};                            // "Сохранить как PNG"
struct ExportJpeg {};                           // "Сохранить как JPEG"
struct ExportSvg {};                            // "Экспорт в SVG"
struct ExportPdf {};                            // "Экспорт в PDF"
struct ImageExported { Outcome<std::string> result; };  // job `export_board_image`: the path written
struct SaveNoticeExpired {};                    // job `expire_save_notice`; "×" of the notice
struct ToggleStickerAuthors {};                 // "Показывать автора стикера"
struct TogglePrivacyMode {};                    // "Режим приватности"

}  // namespace msg

using Message = std::variant<
    msg::CursorMoved, msg::Tick,
    msg::TabSelected, msg::TabClosed, msg::TabHovered, msg::BoardFetched,
    msg::ZoomIn, msg::ZoomOut, msg::ZoomReset, msg::ZoomToFit, msg::ZoomMenuToggled, msg::Undo, msg::Redo,
    msg::ParticipantsPanelToggled, msg::RemoteCursorsToggled, msg::ParticipantFocused, msg::OverlaysClosed,
    msg::ToolSelected, msg::DrawingToolSelected, msg::ToolColorPicked, msg::PenThicknessSet,
    msg::HighlighterThicknessSet, msg::HighlighterOpacitySet, msg::FreedrawSizeSet, msg::FreedrawThinningSet,
    msg::FreedrawSmoothingSet, msg::ShapeTypePicked, msg::LineToolTypePicked, msg::SelectionModelPicked,
    msg::StickerColorPicked, msg::StickerStackToggled, msg::PointerToolSelected,
    msg::ReactionPicked, msg::FramePresetPicked, msg::TableSizePicked, msg::TableSizeHovered, msg::AnimationPicked,
    msg::IconManifestLoaded, msg::IconSvgLoaded, msg::IconSearchEdited, msg::IconSetSelected, msg::IconPicked,
    msg::MediaKindPicked,
    msg::ReportDialogOpened, msg::ReportCancelled, msg::ReportActionsEdited, msg::ReportExpectedEdited,
    msg::ReportActualEdited, msg::ReportLinkToggled, msg::ReportAttachRequested, msg::ReportAttachmentRemoved,
    msg::ReportSubmitted, msg::ReportSent, msg::ReportStatusDismissed,
    msg::BoardsLoaded, msg::ProjectsLoaded, msg::HomePageSelected, msg::ProjectOpened, msg::ProjectClosed,
    msg::ProjectsViewSelected, msg::ProjectsSortSelected, msg::ProjectMenuOpened, msg::ProjectMenuClosed,
    msg::ProjectRenameRequested,
    msg::AvatarFetched,
    msg::BoardPreviewFetched, msg::OpenCreateBoard, msg::CloseCreateBoard, msg::NewBoardNameChanged,
    msg::NewBoardProjectSelected, msg::NewBoardPublicToggled, msg::CreateBoard, msg::BoardCreated,
    msg::OpenImportBoard, msg::CloseImportBoard, msg::ImportProjectSelected, msg::PickBackupFile, msg::ImportBoard,
    msg::BoardImported, msg::OpenBoard,
    msg::ToggleProjectFavorite, msg::DeleteProject, msg::ProjectChangeDone, msg::OpenCreateProject,
    msg::CloseCreateProject, msg::NewProjectNameChanged, msg::CreateProject, msg::ProjectCreated,
    msg::HomeSearchChanged, msg::OpenBoardMenu, msg::CancelBoardAction, msg::StartRenameBoard,
    msg::RenameTextChanged, msg::SubmitRename, msg::BoardRenamed, msg::ToggleBoardFavorite, msg::AskDeleteBoard,
    msg::CancelDeleteBoard, msg::ConfirmDeleteBoard, msg::BoardChangeDone, msg::ExportBoard, msg::BoardExported,
    msg::ProfileLoaded, msg::ProfileAvatarFetched, msg::ToggleAccountMenu, msg::OpenSettings, msg::UsernameChanged,
    msg::FirstNameChanged, msg::LastNameChanged, msg::SaveProfile, msg::ProfileSaved, msg::ChangeAvatar,
    msg::AvatarUploaded, msg::CurrentPasswordChanged, msg::NewPasswordChanged, msg::RepeatPasswordChanged,
    msg::ChangePassword, msg::PasswordChanged,
    msg::OpenShareDialog, msg::CloseShareDialog, msg::MembersLoaded, msg::ShareBoardLoaded, msg::ShareSearchChanged,
    msg::UserSearchDue, msg::UserSearchResults, msg::InviteRoleSelected, msg::InviteMember, msg::ChangeMemberRole,
    msg::RemoveMember, msg::SetLinkAccess, msg::CopyBoardLink, msg::CopyEmbedCode, msg::CopyNoticeExpired,
    msg::ToggleEmbedSection, msg::EmbedTokenLoaded, msg::CreateEmbed, msg::DeleteEmbed, msg::ShareChangeDone,
    msg::SetBoardView, msg::BoardSortChanged, msg::BoardProjectFilterChanged, msg::WindowResized,
    msg::TitleBarPressed, msg::FocusNext, msg::FocusPrevious,
    msg::DeleteSelection, msg::SetSelectionLocked, msg::GroupSelection, msg::UngroupSelection,
    msg::ZOrderStep, msg::AlignSelection, msg::MergeTableCells,
    msg::ToggleLinkEditor, msg::LinkInputChanged, msg::LinkSubmitted, msg::LinkRemoved, msg::CopyElementLink,
    msg::ToggleColorPicker, msg::ColorHexEdited, msg::CustomColorPicked, msg::ColorSvPicked, msg::ColorHuePicked,
    msg::ColorPrefsLoaded,
    msg::LayoutSortKeyChosen, msg::LayoutSortDirectionChosen,
    msg::PdfPageStep, msg::PdfExpandPages, msg::DownloadSelectedFile,
    msg::MemberAvatarsLoaded, msg::ToggleSharedPlayback,
    msg::ToggleMenu, msg::MindMapShapePicked, msg::MindMapBranchColorPicked, msg::MindMapDirectionPicked,
    msg::MindMapAutoSet, msg::MindMapConnectorStylePicked, msg::ShapeFillColorPicked, msg::ShapeFillOpacitySet,
    msg::ShapeStrokeColorPicked, msg::ShapeStrokeWidthSet, msg::ShapeStrokeOpacitySet, msg::ShapeStrokeStylePicked,
    msg::FrameTitleColorPicked, msg::FrameTitleFillColorPicked, msg::FrameTitleFillOpacitySet,
    msg::StrokeColorPicked, msg::StrokeThicknessSet, msg::StrokeOpacitySet, msg::LinePatternPicked,
    msg::LineArrowPicked, msg::LineArrowStylePicked, msg::LineTypePicked, msg::LineJointPicked,
    msg::TextStyleToggled, msg::TextAlignPicked, msg::FontSizeSet, msg::TextColorPicked, msg::TextFontPicked,
    msg::TextVerticalAlignPicked, msg::TextRotationPicked, msg::LineHeightSet, msg::TextListToggled,
    msg::FontSizeTextEdited, msg::FontSizeTextSubmitted, msg::LineHeightTextEdited, msg::LineHeightTextSubmitted,
    msg::TextHighlightPicked, msg::TextFillPicked,
    msg::TaskCardColorPicked, msg::TaskCardStatusPicked, msg::TaskCardStatusCleared, msg::TaskCardStartDateEdited,
    msg::TaskCardEndDateEdited, msg::TaskCardDatesApplied, msg::TaskCardDatesCleared, msg::TaskCardAssigneePicked,
    msg::TaskCardAssigneeCleared, msg::TaskCardTagToggled, msg::AssigneeCandidatesLoaded, msg::TaskCardMetaLoaded,
    msg::TaskLabelMenuToggled, msg::TaskLabelNameEdited, msg::TaskLabelRenamed, msg::TaskLabelRecolored,
    msg::TaskLabelDeleted, msg::TaskLabelAddStarted, msg::TaskLabelAddCancelled, msg::NewTaskLabelNameEdited,
    msg::NewTaskLabelColorPicked, msg::TaskLabelAddSubmitted, msg::TaskLabelCreated, msg::TaskLabelsChanged,
    msg::TokenChecked, msg::SignInFinished, msg::ShowEmailSignIn, msg::HideEmailSignIn, msg::EmailChanged,
    msg::SignInPasswordChanged, msg::SubmitEmailSignIn, msg::SignInWithGoogle, msg::SignOut,
    msg::CopySelection, msg::PasteRequested, msg::PasteElements, msg::CopyEditedText, msg::CutEditedText,
    msg::PasteTextRequested, msg::PasteText,
    msg::Summon, msg::OpenSummonPicker, msg::SummonQueryChanged, msg::FollowUser, msg::StopFollowing,
    msg::TogglePresenting, msg::FollowPresenter,
    msg::ToggleTimerPanel, msg::CloseTimerPanel, msg::TimerStartPause, msg::TimerReset, msg::TimerAdjust,
    msg::TimerSetDuration,
    msg::OpenVotingSetup, msg::CloseVotingSetup, msg::VotesPerParticipantChanged, msg::VotingMinutesChanged,
    msg::ToggleVotingAnonymous, msg::StartVoting, msg::JoinVoting, msg::DeclineVoting, msg::EndVoting,
    msg::FinishMyVoting, msg::CloseVotingResults, msg::ToggleVotingParticipants,
    msg::VotingParticipantQueryChanged, msg::DismissVotingNotice, msg::VotingLoaded,
    msg::AudioBytesLoaded, msg::VideoSourceResolved, msg::ToggleVideoPause, msg::ToggleVideoMute,
    msg::VideoSeekDragged, msg::VideoSeekReleased,
    msg::ToggleSidePanel, msg::StartTitleEdit, msg::TitleInputChanged, msg::CommitTitleEdit,
    msg::HoverSettingsSubmenu, msg::SelectElement, msg::FocusElement,
    msg::SetGridType, msg::SetBackgroundColor, msg::ExportPng, msg::ExportJpeg, msg::ExportSvg, msg::ExportPdf,
    msg::ImageExported, msg::SaveNoticeExpired, msg::ToggleStickerAuthors, msg::TogglePrivacyMode>;

}  // namespace kavelo::app
