#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "kavelo/app/messages/message_kinds.hpp"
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
struct ZoomToFit { std::optional<ScreenRect> area; };  // zoom menu "Вписать в экран": into the bar-free area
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
struct WindowFocusChanged { bool focused = true; };                         // the main window (de)activated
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

// Each kind's position in Message, in the order of KAVELO_MESSAGE_KINDS.
enum class MessageKind : std::uint16_t {
#define KAVELO_MESSAGE_KIND_ENUMERATOR(Name) Name,
  KAVELO_MESSAGE_KINDS(KAVELO_MESSAGE_KIND_ENUMERATOR)
#undef KAVELO_MESSAGE_KIND_ENUMERATOR
};

#define KAVELO_MESSAGE_KIND_ONE(Name) +1
inline constexpr std::size_t message_kind_count = 0 KAVELO_MESSAGE_KINDS(KAVELO_MESSAGE_KIND_ONE);
#undef KAVELO_MESSAGE_KIND_ONE

// The index of a kind in Message; message_kind_count for a type that is not one of them.
template <typename T>
inline constexpr std::size_t message_kind_index = message_kind_count;
#define KAVELO_MESSAGE_KIND_INDEX(Name) \
  template <>                           \
  inline constexpr std::size_t message_kind_index<msg::Name> = static_cast<std::size_t>(MessageKind::Name);
KAVELO_MESSAGE_KINDS(KAVELO_MESSAGE_KIND_INDEX)
#undef KAVELO_MESSAGE_KIND_INDEX

template <typename T>
concept MessageKindType = message_kind_index<T> < message_kind_count;

namespace detail {
#define KAVELO_MESSAGE_KIND_SIZE(Name) sizeof(msg::Name),
#define KAVELO_MESSAGE_KIND_ALIGN(Name) alignof(msg::Name),
inline constexpr std::size_t message_kind_sizes[] = {KAVELO_MESSAGE_KINDS(KAVELO_MESSAGE_KIND_SIZE)};
inline constexpr std::size_t message_kind_aligns[] = {KAVELO_MESSAGE_KINDS(KAVELO_MESSAGE_KIND_ALIGN)};
#undef KAVELO_MESSAGE_KIND_SIZE
#undef KAVELO_MESSAGE_KIND_ALIGN
constexpr std::size_t largest(const std::size_t* values, std::size_t count) {
  std::size_t result = 1;
  for (std::size_t i = 0; i < count; ++i) result = values[i] > result ? values[i] : result;
  return result;
}
inline constexpr std::size_t message_size = largest(message_kind_sizes, message_kind_count);
inline constexpr std::size_t message_align = largest(message_kind_aligns, message_kind_count);
}  // namespace detail

// One message: exactly one of the kinds, held in place. A tagged union written from KAVELO_MESSAGE_KINDS rather
// than a std::variant of them all: the standard variant instantiates recursive templates over every kind
// wherever it is completed, built at an index or visited, which cost each file that handled a message seconds
// of compile time. Here building a kind and asking for one are constant-time inline code; copying, moving and
// destroying switch over the kinds once, in message.cpp. A moved-from message keeps its kind, holding the
// moved-from payload.
class Message {
 public:
  // The first kind, default-constructed, as a variant would hold.
  Message();
  template <MessageKindType Kind, typename... Args>
  explicit Message(std::in_place_type_t<Kind>, Args&&... args) {
    ::new (static_cast<void*>(storage_)) Kind(std::forward<Args>(args)...);
    index_ = static_cast<std::uint16_t>(message_kind_index<Kind>);
  }
  template <typename Payload>
    requires MessageKindType<std::remove_cvref_t<Payload>>
  Message(Payload&& payload)  // NOLINT(google-explicit-constructor): a payload is its message
      : Message(std::in_place_type<std::remove_cvref_t<Payload>>, std::forward<Payload>(payload)) {}

  Message(const Message& other);
  Message(Message&& other) noexcept;
  Message& operator=(const Message& other);
  Message& operator=(Message&& other) noexcept;
  ~Message();

  // The position of the held kind in KAVELO_MESSAGE_KINDS.
  std::size_t index() const noexcept { return index_; }

  template <MessageKindType Kind>
  bool holds() const noexcept {
    return index_ == message_kind_index<Kind>;
  }
  template <MessageKindType Kind>
  Kind* get_if() noexcept {
    return holds<Kind>() ? std::launder(reinterpret_cast<Kind*>(storage_)) : nullptr;
  }
  template <MessageKindType Kind>
  const Kind* get_if() const noexcept {
    return holds<Kind>() ? std::launder(reinterpret_cast<const Kind*>(storage_)) : nullptr;
  }

  // The held payload as its kind, following the message's value category; only for the held kind (visit
  // dispatches on index()).
  template <MessageKindType Kind>
  Kind& unchecked() & noexcept {
    return *std::launder(reinterpret_cast<Kind*>(storage_));
  }
  template <MessageKindType Kind>
  const Kind& unchecked() const& noexcept {
    return *std::launder(reinterpret_cast<const Kind*>(storage_));
  }
  template <MessageKindType Kind>
  Kind&& unchecked() && noexcept {
    return std::move(*std::launder(reinterpret_cast<Kind*>(storage_)));
  }

 private:
  void destroy() noexcept;
  void copy_from(const Message& other);
  void move_from(Message& other) noexcept;

  alignas(detail::message_align) unsigned char storage_[detail::message_size];
  std::uint16_t index_ = 0;
};

// The held payload when it is of that kind, else null; like std::get_if on a variant.
template <MessageKindType Kind>
Kind* get_if(Message* message) noexcept {
  return message ? message->get_if<Kind>() : nullptr;
}
template <MessageKindType Kind>
const Kind* get_if(const Message* message) noexcept {
  return message ? message->get_if<Kind>() : nullptr;
}
template <MessageKindType Kind>
bool holds_alternative(const Message& message) noexcept {
  return message.holds<Kind>();
}

// The held payload of that kind; throws std::bad_variant_access for another kind, like std::get.
[[noreturn]] void throw_wrong_message_kind();
template <MessageKindType Kind>
Kind& get(Message& message) {
  if (Kind* payload = message.get_if<Kind>()) return *payload;
  throw_wrong_message_kind();
}
template <MessageKindType Kind>
const Kind& get(const Message& message) {
  if (const Kind* payload = message.get_if<Kind>()) return *payload;
  throw_wrong_message_kind();
}
template <MessageKindType Kind>
Kind&& get(Message&& message) {
  return std::move(get<Kind>(message));
}

// Calls f with the held payload (as an lvalue, const lvalue or rvalue, following the message). Each use
// instantiates f for every kind, so it belongs in the few places that handle every kind.
template <typename F, typename M>
  requires std::same_as<std::remove_cvref_t<M>, Message>
decltype(auto) visit(F&& f, M&& message) {
  switch (static_cast<MessageKind>(message.index())) {
#define KAVELO_MESSAGE_VISIT_CASE(Name) \
  case MessageKind::Name:               \
    return std::forward<F>(f)(std::forward<M>(message).template unchecked<msg::Name>());
    KAVELO_MESSAGE_KINDS(KAVELO_MESSAGE_VISIT_CASE)
#undef KAVELO_MESSAGE_VISIT_CASE
  }
  __builtin_unreachable();
}

}  // namespace kavelo::app
