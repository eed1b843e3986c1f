#pragma once

// The toolkit's own texts (the edit menu of a text field, the menu of a scroll bar, the file dialogs, the
// buttons of its message boxes) come in English; the program speaks Russian, and no translation files ship
// with it, so the shell answers the toolkit's lookups from a table of its own.

#include <QTranslator>

class QCoreApplication;

namespace kavelo::desktop {

class ToolkitTexts final : public QTranslator {
  Q_OBJECT

 public:
  using QTranslator::QTranslator;

  // The Russian text for the toolkit's `source` text in its class `context`, or a null string for a text the
  // table does not hold (the toolkit then keeps its own).
  QString translate(const char* context, const char* source, const char* disambiguation = nullptr,
                    int n = -1) const override;
  bool isEmpty() const override { return false; }
};

// Installs the table on the application once; later calls do nothing.
void install_toolkit_texts(QCoreApplication& application);

}  // namespace kavelo::desktop
