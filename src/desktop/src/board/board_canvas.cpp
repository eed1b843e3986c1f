/*
 * Draws the active board with OpenGL inside the window and turns Qt's pointer, wheel and key
 * events into the application's canvas input. On a paint, the size in physical pixels and the
 * active board id go to the frame step, whose texture is then copied into the widget. An input
 * event passes through one of the `app::canvas_*_update` functions, and `handle` carries out the
 * resulting action, which may ask for the next paint. Both paths share the UI thread slots, read
 * for the active board, its cursor, its text editing and its loading fonts. GPU objects belong to
 * the widget's current context, so they are made in `initializeGL` and released before that
 * context goes.
 */
#include "kavelo/desktop/board/board_canvas.hpp"

#include <cmath>
#include <limits>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QSurfaceFormat>
#include <QWheelEvent>

#include "kavelo/app/board/board_host_frame.hpp"
#include "quillmere/gpu/device.hpp"
#include "quillmere/gpu/gl.hpp"
#include "quillmere/utils/clock.hpp"
#include "quillmere/utils/log.hpp"

namespace kavelo::desktop {

namespace {

// A side is never 0, so a collapsed widget still gives a target of one pixel: 333 at ratio 1.5 is
// 499.5 and rounds to 500, while 0 gives 1. The test is written negated so that NaN, which fails
// every comparison, also ends as 1.
std::uint32_t physical_side(double logical, double ratio) {
  const double scaled = std::round(logical * ratio);
  if (!(scaled >= 1.0)) return 1;
  // Tested before the cast, because converting a double outside the integer's range is undefined
  // behaviour.
  if (scaled >= static_cast<double>(std::numeric_limits<std::uint32_t>::max())) {
    return std::numeric_limits<std::uint32_t>::max();
  }
  return static_cast<std::uint32_t>(scaled);
}

app::KeyModifiers modifiers_of(Qt::KeyboardModifiers modifiers) {
  app::KeyModifiers out;
  out.control = modifiers.testFlag(Qt::ControlModifier);
  out.shift = modifiers.testFlag(Qt::ShiftModifier);
  out.alt = modifiers.testFlag(Qt::AltModifier);
  out.logo = modifiers.testFlag(Qt::MetaModifier);
  return out;
}

// Buttons past the usual three, such as back and forward, all become `other`, so the board can't
// tell them apart.
app::PointerButton button_of(Qt::MouseButton button) {
  switch (button) {
    case Qt::LeftButton: return app::PointerButton::left;
    case Qt::RightButton: return app::PointerButton::right;
    case Qt::MiddleButton: return app::PointerButton::middle;
    default: return app::PointerButton::other;
  }
}

// Qt reports Shift+Tab as Backtab; both become `tab` here, and the direction is left to the shift
// flag of `modifiers_of`. Keys without an entry give none, which sends `logical_key_of` on to the
// character rules.
std::optional<app::NamedKey> named_key_of(int key) {
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return app::NamedKey::enter;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return app::NamedKey::tab;
    case Qt::Key_Down: return app::NamedKey::arrow_down;
    case Qt::Key_Left: return app::NamedKey::arrow_left;
    case Qt::Key_Right: return app::NamedKey::arrow_right;
    case Qt::Key_Up: return app::NamedKey::arrow_up;
    case Qt::Key_End: return app::NamedKey::end;
    case Qt::Key_Home: return app::NamedKey::home;
    case Qt::Key_Backspace: return app::NamedKey::backspace;
    case Qt::Key_Delete: return app::NamedKey::delete_key;
    case Qt::Key_Escape: return app::NamedKey::escape;
    case Qt::Key_Space: return app::NamedKey::space;
    default: return std::nullopt;
  }
}

// What the key means under the layout: a named key, else the character the key stands for (Qt names a
// character key by its upper-case code point), else nothing known.
app::LogicalKey logical_key_of(const QKeyEvent& event) {
  // Named keys go first: Space is also a printable code point and would otherwise come out as the
  // character " ".
  if (const auto named = named_key_of(event.key())) return app::LogicalKey::of(*named);
  const int key = event.key();
  const auto character = static_cast<char32_t>(key);
  // Qt numbers its non-character keys from `Key_Escape` (0x01000000) upwards, so a smaller value
  // is a code point. The A key is 0x41, "A", and becomes "a" with or without Shift; with Ctrl held
  // it is still "a", although the event's text is then a control character.
  if (key > 0 && key < Qt::Key_Escape && QChar::isPrint(character)) {
    return app::LogicalKey::of(QString::fromUcs4(&character, 1).toLower().toStdString());
  }
  // Reached when the key code gives no printable character; the typed text is used as it is,
  // without lower-casing.
  const QString text = event.text();
  if (!text.isEmpty() && text.at(0).isPrint()) return app::LogicalKey::of(text.toStdString());
  return {};
}

// Gives three readings of one key: `logical` follows the layout, `physical` comes from the scan
// code and so from the key's place, and `text` is what the key types, in UTF-8 and possibly empty.
app::CanvasKeyEvent key_event_of(const QKeyEvent& event, bool pressed) {
  app::CanvasKeyEvent out;
  out.pressed = pressed;
  out.logical = logical_key_of(event);
  out.physical = app::physical_key_from_x11_code(event.nativeScanCode());
  out.text = event.text().toStdString();
  out.modifiers = modifiers_of(event.modifiers());
  return out;
}

// A kind that carries no named cursor shows the arrow. In Qt's diagonal names B is the "/"
// direction and F the "\" one, hence north-east/south-west to B.
Qt::CursorShape cursor_shape(const quillmere::core::CursorKind& kind) {
  using Named = quillmere::core::CursorKind::Named;
  const Named* named = kind.named();
  if (named == nullptr) return Qt::ArrowCursor;
  switch (*named) {
    case Named::Default: return Qt::ArrowCursor;
    case Named::Pointer: return Qt::PointingHandCursor;
    case Named::Crosshair: return Qt::CrossCursor;
    case Named::Move: return Qt::SizeAllCursor;
    case Named::Grab: return Qt::OpenHandCursor;
    case Named::Grabbing: return Qt::ClosedHandCursor;
    case Named::EwResize: return Qt::SizeHorCursor;
    case Named::NsResize: return Qt::SizeVerCursor;
    case Named::NeswResize: return Qt::SizeBDiagCursor;
    case Named::NwseResize: return Qt::SizeFDiagCursor;
    case Named::Text: return Qt::IBeamCursor;
    case Named::NotAllowed: return Qt::ForbiddenCursor;
  }
  return Qt::ArrowCursor;
}

// The group-0 layout of the board image (a filterable 2-D texture, a filtering sampler) and the
// "board_blit_sampler", for the bind groups the board host makes of its targets.
quillmere::gpu::Result<app::BoardBlitResources> board_blit_resources(quillmere::gpu::Device& device) {
  using namespace quillmere::gpu;
  // Clamping matters with linear filtering: a repeating address mode would blend texels of the
  // opposite side into the image's border.
  SamplerDescriptor sampler;
  sampler.label = "board_blit_sampler";
  sampler.address_mode_u = AddressMode::clamp_to_edge;
  sampler.address_mode_v = AddressMode::clamp_to_edge;
  sampler.address_mode_w = AddressMode::clamp_to_edge;
  sampler.mag_filter = FilterMode::linear;
  sampler.min_filter = FilterMode::linear;
  sampler.mipmap_filter = FilterMode::nearest;
  sampler.lod_min_clamp = 0.0f;
  sampler.lod_max_clamp = 32.0f;
  auto made_sampler = device.create_sampler(sampler);
  if (!made_sampler) return std::unexpected(made_sampler.error());
  BindGroupLayoutDescriptor layout;
  layout.label = "board_blit_layout";
  // The binding numbers are a contract with the bind groups made from this layout:
  // `run_board_frame` looks for the board's texture view at 0.
  BindGroupLayoutEntry texture_entry;
  texture_entry.binding = 0;
  texture_entry.visibility = ShaderStage::fragment;
  texture_entry.type = BindingType::texture;
  texture_entry.sample_type = TextureSampleType::float_filterable;
  texture_entry.view_dimension = TextureViewDimension::d2;
  BindGroupLayoutEntry sampler_entry;
  sampler_entry.binding = 1;
  sampler_entry.visibility = ShaderStage::fragment;
  sampler_entry.type = BindingType::sampler;
  sampler_entry.sampler_type = SamplerBindingType::filtering;
  layout.entries = {texture_entry, sampler_entry};
  auto made_layout = device.create_bind_group_layout(layout);
  if (!made_layout) return std::unexpected(made_layout.error());
  return app::BoardBlitResources{std::move(*made_layout), std::move(*made_sampler)};
}

}  // namespace

// The sides are scaled and rounded separately: 800 × 600 at ratio 1.25 gives 1000 × 750.
std::pair<std::uint32_t, std::uint32_t> board_target_size(double width, double height, double ratio) {
  return {physical_side(width, ratio), physical_side(height, ratio)};
}

BoardCanvas::BoardCanvas(QWidget* parent, Dispatch dispatch, app::UiThreadSlots& slots, app::SharedBoardState& shared,
                         BoardFrameStep frame_step)
    : QOpenGLWidget(parent),
      dispatch_(std::move(dispatch)),
      slots_(slots),
      shared_(shared),
      frame_step_(std::move(frame_step)) {
  setObjectName(QStringLiteral("board_canvas"));
  // The format has to be set before the widget's context is created, since later changes don't
  // reach an existing context. Depth and stencil are zero because painting here is only a clear or
  // a copy of a finished image.
  QSurfaceFormat format = QSurfaceFormat::defaultFormat();
  format.setRenderableType(QSurfaceFormat::OpenGL);
  format.setVersion(3, 3);
  format.setProfile(QSurfaceFormat::CoreProfile);
  format.setDepthBufferSize(0);
  format.setStencilBufferSize(0);
  setFormat(format);
  // Without tracking, Qt delivers moves only while a button is held, and hovering would not reach
  // the board.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
}

BoardCanvas::~BoardCanvas() {
  // GL objects go with their context current.
  if (context() != nullptr) {
    // The base class destroys the context after this body: its notice must not reach a canvas that is
    // no longer one.
    disconnect(context(), &QOpenGLContext::aboutToBeDestroyed, this, nullptr);
    // A canvas that was never shown has no context and nothing to release, which is why this
    // stands behind the null test.
    makeCurrent();
    release_gpu();
    doneCurrent();
  }
}

// Needs the widget's context current; both callers see to that. The device goes last because the
// blit resources were created from it. A second call finds empty pointers and does nothing.
void BoardCanvas::release_gpu() {
  blit_.reset();
  blit_resources_.reset();
  device_.reset();
}

// Tries to create a throwaway context in the default format, without a surface or a canvas. It
// needs the application object to exist. The canvas's own device is still settled separately in
// `initializeGL`.
bool BoardCanvas::platform_has_gl() {
  QOpenGLContext probe;
  probe.setFormat(QSurfaceFormat::defaultFormat());
  return probe.create();
}

// Computed afresh at each paint, so a resize or a move to a screen with another pixel ratio counts
// from the next paint on.
std::pair<std::uint32_t, std::uint32_t> BoardCanvas::target_size() const {
  return board_target_size(width(), height(), devicePixelRatioF());
}

// Qt calls this with the context current, once for each context the widget gets. The three members
// are set together or not at all, so a non-null `device_` means that the blit and its resources
// exist too.
void BoardCanvas::initializeGL() {
  // A failure is remembered, so the same context is not tried again.
  if (device_ || gpu_failed_) return;
  auto device = quillmere::gpu::gl::create_device();
  std::string failure;
  if (device) {
    auto blit = quillmere::gpu::gl::WindowBlit::create();
    // A failed blit passes its error into `resources`, so the one test below covers both steps.
    auto resources = blit ? board_blit_resources(**device) : std::unexpected(blit.error());
    if (resources) {
      device_ = std::move(*device);
      blit_ = std::move(*blit);
      blit_resources_ = std::make_unique<app::BoardBlitResources>(std::move(*resources));
    } else {
      failure = resources.error().message;
    }
  } else {
    failure = device.error().message;
  }
  if (!failure.empty()) {
    gpu_failed_ = true;
    quillmere::utils::logger("kavelo::desktop").warn("board canvas has no GPU, the board stays empty: {}", failure);
  }
  // The context goes with the widget's window: what was made on it must go first.
  if (context() != nullptr) {
    // Moving the widget to another top-level window makes Qt destroy this context and later call
    // `initializeGL` for a new one. Clearing `gpu_failed_` gives that context its own attempt,
    // even if this one had failed.
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, [this]() {
      makeCurrent();
      release_gpu();
      gpu_failed_ = false;
      doneCurrent();
    });
  }
}

// Runs the board's frame first and then copies its texture to the widget. With no active board, or
// no texture yet, the widget is filled with the page colour instead.
void BoardCanvas::paintGL() {
  // Each paint is one GL frame of the window: a trace line lets a run count them (an idle board has none).
  static spdlog::logger& paint_log = quillmere::utils::logger("kavelo::desktop::paint");
  paint_log.trace("board canvas paint");
  if (!device_ || !blit_) return;
  const auto [target_width, target_height] = target_size();
  const quillmere::gpu::gl::WindowBlit::Rect whole{0, 0, target_width, target_height};
  std::shared_ptr<const quillmere::gpu::Texture> texture;
  // The size and scale are taken in the same paint that draws, so the frame is asked for at
  // exactly the size of the rectangle it will fill.
  if (slots_.active_board_id) {
    BoardFrameRequest request{*slots_.active_board_id, target_width, target_height,
                              static_cast<float>(devicePixelRatioF())};
    last_request_ = request;
    // A frame step given to the constructor replaces the board host entirely; `run_board_frame` is
    // used only without one.
    texture = frame_step_ ? frame_step_(device_, request) : run_board_frame(request);
  } else {
    last_request_.reset();
  }
  // Comes after the frame, so a cursor kind that changed during it shows with the same paint.
  apply_cursor();
  if (!texture) {
    // Before the board's first frame nothing of it is drawn: the page's own colour shows.
    const QColor page = palette().color(backgroundRole());
    // `QOpenGLWidget` paints into a framebuffer of its own, not into framebuffer 0, so its id has
    // to be asked for in each paint.
    const auto cleared = blit_->clear(defaultFramebufferObject(), whole, static_cast<float>(page.redF()),
                                      static_cast<float>(page.greenF()), static_cast<float>(page.blueF()), 1.0f);
    if (!cleared) quillmere::utils::logger("kavelo::desktop").warn("board canvas: {}", cleared.error().message);
    return;
  }
  const auto drawn = blit_->draw(*texture, defaultFramebufferObject(), whole);
  if (!drawn) quillmere::utils::logger("kavelo::desktop").warn("board_blit failed: {}", drawn.error().message);
  chase_font_loads();
}

// Font loads go on in the board's local tasks, which only a frame runs: while fonts are loading the next
// frame follows at once instead of at the next tick, so cached fonts give the board its texts in a few
// frames. A load that makes no progress for a while (a download waiting on the network) is left to the
// tick's pace again, so a stalled fetch does not keep the canvas drawing flat out.
void BoardCanvas::chase_font_loads() {
  // With an unchanged set of fonts, paints 1 to 30 each ask for another and paint 31 does not.
  // Paints that come for other reasons keep counting, so chasing resumes only after the set
  // changes or empties.
  constexpr int frames_without_progress = 30;
  if (!slots_.active_board_id || slots_.loading_fonts.empty()) {
    chased_fonts_.clear();
    chase_frames_ = 0;
    return;
  }
  // Progress means any difference in the set: a font that finished or one that joined it restarts
  // the count.
  if (slots_.loading_fonts != chased_fonts_) {
    chased_fonts_ = slots_.loading_fonts;
    chase_frames_ = 0;
  }
  // `update` only schedules a paint through the event loop, so this does not recurse and input is
  // still handled between frames.
  if (++chase_frames_ <= frames_without_progress) update();
}

// Dereferences `device_` and `blit_resources_`, so it may run only after `paintGL` has checked the
// device. A null result, when no image is published or the entry holds no texture view, makes
// `paintGL` show the page colour.
std::shared_ptr<const quillmere::gpu::Texture> BoardCanvas::run_board_frame(const BoardFrameRequest& request) {
  app::run_board_host(slots_, shared_, request.board_id, request.width, request.height, device_, device_->queue(),
                      request.scale_factor, *blit_resources_);
  // The published image: binding 0 of its bind group is the view of the target last drawn.
  if (!slots_.board_image) return nullptr;
  const auto* entry = slots_.board_image->entry(0);
  if (entry == nullptr) return nullptr;
  const auto* view = std::get_if<std::shared_ptr<quillmere::gpu::TextureView>>(&entry->resource);
  return view != nullptr && *view ? (*view)->texture() : nullptr;
}

void BoardCanvas::apply_cursor() {
  const auto board = app::current_board(slots_);
  const Qt::CursorShape shape = board ? cursor_shape(board->cursor_kind) : Qt::ArrowCursor;
  // This runs at every paint, so the cursor is set only when its shape differs.
  if (cursor().shape() != shape) setCursor(shape);
}

// Takes the action by value because its messages are moved out. The board's input is sent first,
// while the action is still whole, then the messages in their order. Several redraw requests
// before the next paint are merged by Qt into one.
void BoardCanvas::handle(app::CanvasAction action) {
  app::send_canvas_input(slots_, shared_, action, static_cast<double>(quillmere::utils::system_clock().now_unix_ms()));
  for (app::MessagePtr& message : action.messages) send_boxed_message(dispatch_, std::move(message));
  if (action.redraw) update();
}

// The modifiers are noted before the press itself: a mouse event carries their current state, also
// when Shift or Ctrl went down while another widget had the keyboard.
void BoardCanvas::mousePressEvent(QMouseEvent* event) {
  app::note_keyboard_modifiers(slots_, shared_, modifiers_of(event->modifiers()));
  app::CanvasMouseEvent mouse;
  mouse.kind = app::CanvasMouseEvent::Kind::pressed;
  mouse.position = app::Point{static_cast<float>(event->position().x()), static_cast<float>(event->position().y())};
  // `toPoint` rounds to the nearest pixel: in a canvas 800 wide, x = 799.6 becomes 800 and counts
  // as outside, since the last column is 799.
  mouse.over_canvas = rect().contains(event->position().toPoint());
  mouse.button = button_of(event->button());
  mouse.modifiers = modifiers_of(event->modifiers());
  // Focus is taken before the action is handled, so whatever the action sets off finds the canvas
  // focused.
  setFocus(Qt::MouseFocusReason);
  handle(app::canvas_mouse_update(input_, mouse));
  event->accept();
}

// Qt keeps sending the mouse to the widget that took the press, so a drag released beyond the edge
// still ends here, with a position outside the canvas. `over_canvas` is left at its default.
void BoardCanvas::mouseReleaseEvent(QMouseEvent* event) {
  app::note_keyboard_modifiers(slots_, shared_, modifiers_of(event->modifiers()));
  app::CanvasMouseEvent mouse;
  mouse.kind = app::CanvasMouseEvent::Kind::released;
  mouse.position = app::Point{static_cast<float>(event->position().x()), static_cast<float>(event->position().y())};
  mouse.button = button_of(event->button());
  mouse.modifiers = modifiers_of(event->modifiers());
  handle(app::canvas_mouse_update(input_, mouse));
  event->accept();
}

// Runs for hovering as well as dragging. During a drag the position may be negative or past the
// far edge; it is passed on unclamped.
void BoardCanvas::mouseMoveEvent(QMouseEvent* event) {
  app::note_keyboard_modifiers(slots_, shared_, modifiers_of(event->modifiers()));
  app::CanvasMouseEvent mouse;
  mouse.kind = app::CanvasMouseEvent::Kind::moved;
  mouse.position = app::Point{static_cast<float>(event->position().x()), static_cast<float>(event->position().y())};
  mouse.modifiers = modifiers_of(event->modifiers());
  handle(app::canvas_mouse_update(input_, mouse));
  event->accept();
}

void BoardCanvas::wheelEvent(QWheelEvent* event) {
  app::note_keyboard_modifiers(slots_, shared_, modifiers_of(event->modifiers()));
  app::CanvasMouseEvent mouse;
  mouse.kind = app::CanvasMouseEvent::Kind::wheel;
  mouse.position = app::Point{static_cast<float>(event->position().x()), static_cast<float>(event->position().y())};
  mouse.over_canvas = rect().contains(event->position().toPoint());
  // A touchpad reports pixels; a wheel reports eighths of a degree, 120 to a notch (a line).
  const QPoint pixels = event->pixelDelta();
  // Pixels win when an event carries both deltas. The first field tells the units: false for
  // pixels, true for lines.
  if (!pixels.isNull()) {
    mouse.wheel = app::CanvasWheelDelta{false, static_cast<float>(pixels.x()), static_cast<float>(pixels.y())};
  } else {
    const QPoint angle = event->angleDelta();
    // One notch of 120 becomes 1.0 line, and a fine wheel's step of 30 becomes 0.25; dividing as
    // floats keeps such partial steps.
    mouse.wheel = app::CanvasWheelDelta{true, static_cast<float>(angle.x()) / 120.0f, static_cast<float>(angle.y()) / 120.0f};
  }
  mouse.modifiers = modifiers_of(event->modifiers());
  handle(app::canvas_mouse_update(input_, mouse));
  event->accept();
}

void BoardCanvas::keyPressEvent(QKeyEvent* event) {
  app::note_keyboard_modifiers(slots_, shared_, modifiers_of(event->modifiers()));
  // What a key means depends on whether text is being edited or a table cell is selected, so both
  // are read before the action is worked out and can change them.
  const app::CanvasKeyContext context{app::board_text_editing(slots_), app::board_table_cell_selected(slots_)};
  auto action = app::canvas_key_update(key_event_of(*event, true), context);
  // A key the board takes is kept from every other widget; a shortcut's key goes on.
  if (action.captured) {
    event->accept();
  } else {
    event->ignore();
  }
  handle(std::move(action));
}

// The same two conditions that form the key context, so Tab reaches the board just when the
// context has text editing or a selected cell.
bool BoardCanvas::takes_tab() const { return app::board_text_editing(slots_) || app::board_table_cell_selected(slots_); }

// Qt asks this for Tab and Shift+Tab before it calls `keyPressEvent`; true would mean that the
// focus has moved and the key is used up.
bool BoardCanvas::focusNextPrevChild(bool next) {
  // False lets the Tab press on to keyPressEvent.
  if (takes_tab()) return false;
  return QOpenGLWidget::focusNextPrevChild(next);
}

void BoardCanvas::keyReleaseEvent(QKeyEvent* event) {
  app::note_keyboard_modifiers(slots_, shared_, modifiers_of(event->modifiers()));
  // Read anew at the release, so it may differ from the press, for example when the press itself
  // ended the text editing.
  const app::CanvasKeyContext context{app::board_text_editing(slots_), app::board_table_cell_selected(slots_)};
  auto action = app::canvas_key_update(key_event_of(*event, false), context);
  if (action.captured) {
    event->accept();
  } else {
    event->ignore();
  }
  handle(std::move(action));
}

}  // namespace kavelo::desktop
