// The control kit on the frame path: a panel refreshed from an unchanged state against the same panel built
// anew, and a tinted icon drawn from the cache against one rastered cold.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include <benchmark/benchmark.h>

#include "kavelo/app/view/icons.hpp"
#include "kavelo/desktop/controls/labelled_slider.hpp"
#include "kavelo/desktop/controls/panel_controls.hpp"
#include "kavelo/desktop/widgets/styled_button.hpp"
#include "kavelo/desktop/widgets/text_input.hpp"
#include "kavelo/desktop/widgets/tinted_icon.hpp"

namespace {

using namespace kavelo;
using namespace kavelo::desktop;

// Measures a panel of forty controls and a single icon without a visible window. `PanelState` is
// the only input to `Panel`: the constructor turns it into widgets, and `show_state` later
// compares a state with those same widgets, position by position. One benchmark repeats the
// comparison, the other repeats construction and destruction. The icon benchmarks share one
// drawing loop and differ only in the function that supplies the pixmap.
QApplication& application() {
  // QApplication takes `argc` by reference and needs it and `argv` for its whole life, so all
  // three are static.
  static int argc = 1;
  static char name[] = "desktop_bench";
  static char* argv[] = {name, nullptr};
  static std::unique_ptr<QApplication> app = [] {
    // Must precede construction, because Qt picks its platform plugin in the QApplication
    // constructor.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return std::make_unique<QApplication>(argc, argv);
  }();
  return *app;
}

constexpr std::array<std::string_view, 4> kIcons{app::icons::kFillIcon, app::icons::kStrokeIcon,
                                                 app::icons::kLockIcon, app::icons::kDeleteIcon};

// What a property panel reads from the state: 20 toggles, 10 slider values, 5 drop-down labels, 5 texts.
struct PanelState {
  // These lengths must equal those of the widget arrays in `Panel`, since both are read with the
  // same index.
  std::array<bool, 20> active{};
  std::array<std::int32_t, 10> values{};
  std::array<std::string, 5> fonts{"Roboto", "Inter", "Times", "Oswald", "Noto Sans"};
  std::array<std::string, 5> texts{"12", "1.5", "2026-01-01", "https://example.org", "Заметка"};
};

// The widgets are created with the panel as their Qt parent, which deletes them; the member arrays
// only point to them. `show_state` relies on the constructor having filled every slot.
class Panel : public QWidget {
 public:
  explicit Panel(const PanelState& state) {
    auto* row = new QHBoxLayout(this);
    for (std::size_t i = 0; i < state.active.size(); ++i) {
      // Twenty buttons cycle through four icons, so each icon appears five times.
      buttons_[i] = icon_button(kIcons[i % kIcons.size()], message_of(app::msg::Tick{}), state.active[i], {}, this);
      row->addWidget(buttons_[i]);
    }
    for (std::size_t i = 0; i < state.values.size(); ++i) {
      sliders_[i] = labelled_slider("Толщина", state.values[i], 1, 20, {}, {}, this);
      row->addWidget(sliders_[i]);
    }
    for (std::size_t i = 0; i < state.fonts.size(); ++i) {
      dropdowns_[i] = dropdown_button(state.fonts[i], 120, false, message_of(app::msg::Tick{}), {}, this);
      row->addWidget(dropdowns_[i]);
    }
    for (std::size_t i = 0; i < state.texts.size(); ++i) {
      inputs_[i] = text_input(TextInputOptions{}, state.texts[i], {}, this);
      row->addWidget(inputs_[i]);
    }
  }

  // Touches only what differs from what is shown.
  void show_state(const PanelState& state) {
    for (std::size_t i = 0; i < buttons_.size(); ++i) set_icon_button_active(buttons_[i], state.active[i]);
    // Repeats the 1 to 20 range given at construction; the two must stay equal for an unchanged
    // state to remain unchanged.
    for (std::size_t i = 0; i < sliders_.size(); ++i) sliders_[i]->show_value(state.values[i], 1, 20);
    for (std::size_t i = 0; i < dropdowns_.size(); ++i) {
      // Takes the first QLabel found inside the button and uses it unchecked, so `dropdown_button`
      // must go on containing one.
      QLabel* label = dropdowns_[i]->findChild<QLabel*>();
      // Rebuilds the full caption, such as "Roboto  ▾", because the stored font name alone would
      // never equal the label. The spacing and arrow must match what `dropdown_button` writes.
      const QString text = QString::fromStdString(state.fonts[i]) + QStringLiteral("  ▾");
      // Compares first, so an equal caption costs no call into the label.
      if (label->text() != text) label->setText(text);
    }
    for (std::size_t i = 0; i < inputs_.size(); ++i) inputs_[i]->show_value(state.texts[i]);
  }

 private:
  std::array<StyledButton*, 20> buttons_{};
  std::array<LabelledSlider*, 10> sliders_{};
  std::array<StyledButton*, 5> dropdowns_{};
  std::array<TextInput*, 5> inputs_{};
};

PanelState sample_state() {
  PanelState state;
  // Turns on 0, 3, 6 and so on to 18: seven of the twenty.
  for (std::size_t i = 0; i < state.active.size(); ++i) state.active[i] = i % 3 == 0;
  // Gives 3 to 12, inside the sliders' range.
  for (std::size_t i = 0; i < state.values.size(); ++i) state.values[i] = static_cast<std::int32_t>(i + 3);
  return state;
}

void BM_PanelShowStateUnchanged(benchmark::State& bench) {
  application();
  const PanelState state = sample_state();
  Panel panel(state);
  for (auto _ : bench) {
    panel.show_state(state);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PanelShowStateUnchanged);

void BM_PanelBuiltAnew(benchmark::State& bench) {
  application();
  const PanelState state = sample_state();
  for (auto _ : bench) {
    // The previous panel is destroyed within the loop too, so its forty widgets are paid for both
    // ways.
    auto panel = std::make_unique<Panel>(state);
    benchmark::DoNotOptimize(panel.get());
  }
}
BENCHMARK(BM_PanelBuiltAnew);

using IconSource = QPixmap (*)(std::string_view, QSize, const QColor&, qreal);

// Draws the gear, as an icon button does, from `source` on every iteration.
void draw_gear_from(benchmark::State& bench, IconSource source) {
  application();
  QImage target(32, 32, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&target);
  const QColor tint(0x1F, 0x4F, 0xD6);
  // One call before timing lets a caching source store the pixmap, so the loop measures hits
  // alone. The arguments must equal those in the loop, or the first timed pass could miss.
  source(app::icons::kGearIcon, QSize(18, 18), tint, 1.0);
  // An offset of 7 centres the icon: 7 + 18 + 7 is 32.
  for (auto _ : bench) painter.drawPixmap(7, 7, source(app::icons::kGearIcon, QSize(18, 18), tint, 1.0));
}

void BM_TintedIconCached(benchmark::State& bench) { draw_gear_from(bench, tinted_icon); }
BENCHMARK(BM_TintedIconCached);

void BM_TintedIconCold(benchmark::State& bench) { draw_gear_from(bench, render_tinted_icon); }
BENCHMARK(BM_TintedIconCold);

}  // namespace
