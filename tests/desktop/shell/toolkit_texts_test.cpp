/*
 * Checks that the texts Qt shows in its own menus and dialogs come out in Russian once
 * install_toolkit_texts has run on the application. The fixture installs the table, then the tests
 * build real widgets and read the words back from edit menus, scroll bar menus and the non-native
 * file dialog. The last test also asks a ToolkitTexts object directly, to show that near misses
 * get no translation.
 */
#include "kavelo/desktop/shell/toolkit_texts.hpp"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>

#include <memory>

#include <gtest/gtest.h>

namespace kavelo::desktop {
namespace {


// An entry of the toolkit's edit menu shows its shortcut after a tab: only the words are the table's.
QString words_of(const QAction* action) { return action->text().section(QLatin1Char('\t'), 0, 0); }

// The words of an edit menu's entries in their order, separators left out.
QStringList entry_words(const QMenu& menu) {
  // Separators are actions too, with no words of their own, so they would add empty entries to the
  // comparison.
  QStringList words;
  for (const QAction* action : menu.actions()) {
    if (!action->isSeparator()) words << words_of(action);
  }
  return words;
}

class ToolkitTextsTest : public ::testing::Test {
 protected:
  // Qt looks these texts up while it builds a menu or dialog, so the table has to be in before a
  // test creates one.
  void SetUp() override { install_toolkit_texts(*qApp); }
};

TEST_F(ToolkitTextsTest, TheEditMenuOfATextFieldIsRussian) {
  QLineEdit line;
  line.setText(QStringLiteral("текст"));
  QPlainTextEdit area;
  area.setPlainText(QStringLiteral("текст"));
  // The caller must delete a standard context menu. The menus are declared after their fields and
  // so go first; a field destroyed earlier would take its child menu along and leave the pointer
  // dangling.
  const std::unique_ptr<QMenu> line_menu(line.createStandardContextMenu());
  const std::unique_ptr<QMenu> area_menu(area.createStandardContextMenu());
  // The ampersand marks the mnemonic letter and is part of the compared text; it can stand inside
  // a word, as in the paste entry.
  const QStringList russian{QStringLiteral("&Отменить"), QStringLiteral("&Повторить"), QStringLiteral("&Вырезать"),   QStringLiteral("&Копировать"),
                            QStringLiteral("Вст&авить"), QStringLiteral("Удалить"),    QStringLiteral("Выделить всё")};
  EXPECT_EQ(entry_words(*line_menu), russian) << entry_words(*line_menu).join(u'|').toStdString();
  EXPECT_EQ(entry_words(*area_menu), russian) << entry_words(*area_menu).join(u'|').toStdString();
}

// The words of the menu a scroll bar opens on a right click, read while the menu runs and then closed.
QStringList scroll_bar_menu(Qt::Orientation orientation) {
  QScrollBar bar(orientation);
  bar.resize(orientation == Qt::Vertical ? QSize(16, 200) : QSize(200, 16));
  bar.show();
  QStringList words;
  // Queued before the event is sent, because the scroll bar runs its menu in a nested event loop
  // and sendEvent returns only after the menu closes. The timer fires inside that loop, reads the
  // entries and closes the menu; without it the test would hang.
  QTimer::singleShot(0, [&words] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    // With no menu open the list stays empty, and the caller's comparison fails.
    if (menu == nullptr) return;
    words = entry_words(*menu);
    menu->close();
  });
  QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(8, 8), bar.mapToGlobal(QPoint(8, 8)));
  QApplication::sendEvent(&bar, &click);
  return words;
}

TEST_F(ToolkitTextsTest, TheMenuOfAScrollBarIsRussian) {
  EXPECT_EQ(scroll_bar_menu(Qt::Vertical),
            (QStringList{QStringLiteral("Прокрутить сюда"), QStringLiteral("В начало"), QStringLiteral("В конец"),
                         QStringLiteral("На страницу вверх"), QStringLiteral("На страницу вниз"),
                         QStringLiteral("Прокрутить вверх"), QStringLiteral("Прокрутить вниз")}));
  EXPECT_EQ(scroll_bar_menu(Qt::Horizontal),
            (QStringList{QStringLiteral("Прокрутить сюда"), QStringLiteral("К левому краю"),
                         QStringLiteral("К правому краю"), QStringLiteral("На страницу влево"),
                         QStringLiteral("На страницу вправо"), QStringLiteral("Прокрутить влево"),
                         QStringLiteral("Прокрутить вправо")}));
}

// The toolkit's own file dialog is the one a desktop without a dialog service shows.
std::unique_ptr<QFileDialog> toolkit_file_dialog(QFileDialog::AcceptMode mode, const QString& filter) {
  auto dialog = std::make_unique<QFileDialog>(nullptr, QStringLiteral("Выберите файл доски"), QDir::tempPath(), filter);
  // A native dialog would not offer the child labels and buttons that the helpers below look up by
  // object name.
  dialog->setOption(QFileDialog::DontUseNativeDialog, true);
  dialog->setAcceptMode(mode);
  return dialog;
}

// A missing child yields a placeholder with its name, so the comparison fails with a readable
// reason instead of a null dereference. The helpers below do the same.
QString label_text(const QFileDialog& dialog, const char* name) {
  const auto* label = dialog.findChild<QLabel*>(QString::fromUtf8(name));
  return label != nullptr ? label->text() : QStringLiteral("<no label %1>").arg(QString::fromUtf8(name));
}

QString tool_tip(const QFileDialog& dialog, const char* name) {
  const auto* button = dialog.findChild<QToolButton*>(QString::fromUtf8(name));
  return button != nullptr ? button->toolTip() : QStringLiteral("<no button %1>").arg(QString::fromUtf8(name));
}

QString button_text(const QFileDialog& dialog, QDialogButtonBox::StandardButton which) {
  const auto* box = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
  const QPushButton* button = box != nullptr ? box->button(which) : nullptr;
  return button != nullptr ? button->text() : QStringLiteral("<no button>");
}

// The first entry of the file type box. A dialog made with an empty filter shows Qt's default one
// there, which is a text for the table to translate.
QString first_filter(const QFileDialog& dialog) {
  const auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
  return types != nullptr && types->count() > 0 ? types->itemText(0) : QStringLiteral("<no filter>");
}

TEST_F(ToolkitTextsTest, TheToolkitFileDialogSpeaksRussian) {
  // The accept mode decides whether the box holds an Open or a Save button, so each needs its own
  // dialog; the other texts are read from the open one.
  const auto open = toolkit_file_dialog(QFileDialog::AcceptOpen, {});
  const auto save = toolkit_file_dialog(QFileDialog::AcceptSave, {});
  struct Case {
    const char* what;
    QString shown;
    const char* russian;
  };
  const Case cases[] = {
      {"folder label", label_text(*open, "lookInLabel"), "Папка:"},
      {"file name label", label_text(*open, "fileNameLabel"), "&Имя файла:"},
      {"file type label", label_text(*open, "fileTypeLabel"), "Тип файлов:"},
      {"open button", button_text(*open, QDialogButtonBox::Open), "&Открыть"},
      {"save button", button_text(*save, QDialogButtonBox::Save), "&Сохранить"},
      {"cancel button", button_text(*open, QDialogButtonBox::Cancel), "Отмена"},
      {"filter of a dialog given none", first_filter(*open), "Все файлы (*)"},
      {"back button", tool_tip(*open, "backButton"), "Назад"},
      {"parent folder button", tool_tip(*open, "toParentButton"), "Родительская папка"},
      {"new folder button", tool_tip(*open, "newFolderButton"), "Создать папку"},
  };
  for (const Case& c : cases) {
    // Names the failing row, since all rows share one EXPECT line.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.shown, QString::fromUtf8(c.russian));
  }
}

TEST_F(ToolkitTextsTest, AGivenFilterKeepsItsOwnWords) {
  // A filter passed in by the caller is not one of Qt's own texts and must be shown unchanged.
  const auto open = toolkit_file_dialog(QFileDialog::AcceptOpen, QStringLiteral("Резервная копия Kavelo (*.kavelo *.zip)"));
  EXPECT_EQ(first_filter(*open), QStringLiteral("Резервная копия Kavelo (*.kavelo *.zip)"));
}

TEST_F(ToolkitTextsTest, TextsOutsideTheTableStayTheToolkits) {
  // A null result tells Qt to fall back to the source text. The lookups miss by an unlisted
  // context and text, a trailing space, a longer context name and a null context; the exact pair
  // after them does hit.
  const ToolkitTexts texts;
  EXPECT_TRUE(texts.translate("QShortcut", "Ctrl").isNull());
  EXPECT_TRUE(texts.translate("QLineEdit", "&Undo ").isNull());
  EXPECT_TRUE(texts.translate("QFileDialogX", "Back").isNull());
  EXPECT_TRUE(texts.translate(nullptr, "Back").isNull());
  EXPECT_EQ(texts.translate("QFileDialog", "Back"), QStringLiteral("Назад"));
  // Key names stay in English even with the table installed.
  EXPECT_EQ(QKeySequence(QKeySequence::Copy).toString(QKeySequence::NativeText), QStringLiteral("Ctrl+C"));
}

}  // namespace
}  // namespace kavelo::desktop
