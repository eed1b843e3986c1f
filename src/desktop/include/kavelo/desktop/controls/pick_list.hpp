#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QComboBox>

#include "kavelo/desktop/widgets/dispatch.hpp"

namespace kavelo::desktop {

// A pick list: the options' labels in a drop-down, painted in the theme's pick list style. Only the user's
// choice sends a message (`activated`), with the index of the option picked; the program sets the options
// and the selection through `show_options`, which touches only what changed.
class PickList : public QComboBox {
 public:
  PickList(std::string_view placeholder, ValueMessage on_pick, Dispatch dispatch, QWidget* parent = nullptr);

  // The labels shown and the selected one (none: the placeholder).
  void show_options(const std::vector<std::string>& labels, std::optional<std::size_t> selected);

  // Wide enough for the longest label (and the placeholder) within the list's own text margins, so that no
  // label is cut where the list can grow; a list held narrower elides and shows the whole text as its tooltip.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ValueMessage on_pick_;
  Dispatch dispatch_;
};

// The labels of typed options through a label function (`visibility_label`, `member_role_label`, ...).
template <typename Option, typename LabelOf>
std::vector<std::string> option_labels(const std::vector<Option>& options, LabelOf label_of) {
  std::vector<std::string> labels;
  labels.reserve(options.size());
  for (const Option& option : options) labels.emplace_back(label_of(option));
  return labels;
}

}  // namespace kavelo::desktop
