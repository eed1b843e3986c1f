#pragma once

#include <QApplication>
#include <QLabel>
#include <QStringList>
#include <QWidget>

#include "kavelo/app/state/app_state.hpp"

namespace kavelo::test {

// The texts of the labels under `root` that would be shown with it.
inline QStringList shown_texts(const QWidget* root) {
  QStringList texts;
  for (const QLabel* label : root->findChildren<QLabel*>()) {
    if (label->isVisibleTo(root) && !label->text().isEmpty()) texts << label->text();
  }
  return texts;
}

inline QString u(const char* text) { return QString::fromUtf8(text); }

// The named widget under `root` that would be shown with it; null when there is none.
inline QWidget* shown_child(const QWidget* root, const QString& name) {
  for (QWidget* widget : root->findChildren<QWidget*>(name)) {
    if (widget->isVisibleTo(root)) return widget;
  }
  return nullptr;
}

inline QList<QWidget*> shown_children(const QWidget* root, const QString& name) {
  QList<QWidget*> found;
  for (QWidget* widget : root->findChildren<QWidget*>(name)) {
    if (widget->isVisibleTo(root)) found << widget;
  }
  return found;
}

// Lets deferred deletions and layouts run; a layout done may ask for its parent's, hence the rounds.
inline void settle() {
  for (int round = 0; round < 3; ++round) {
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
  }
}

inline app::BoardSummary board(std::string id, std::string title, std::string created_at = "2024-03-05T10:00:00Z",
                               std::string project_id = "", bool favorite = false) {
  app::BoardSummary b;
  b.id = std::move(id);
  b.title = std::move(title);
  b.created_at = std::move(created_at);
  b.created_date = "05.03.2024";
  b.changed_date = b.created_date;  // as the list gives it for a board without a later change
  b.project_id = std::move(project_id);
  b.is_favorite = favorite;
  return b;
}

inline app::ProjectSummary project(std::string id, std::string name, bool favorite = false) {
  app::ProjectSummary p;
  p.id = std::move(id);
  p.name = std::move(name);
  p.created_at = "2024-01-02T00:00:00Z";
  p.created_date = "02.01.2024";
  p.is_favorite = favorite;
  return p;
}

inline app::AppState signed_in_state() {
  app::AppState state;
  state.session.screen = app::Screen::SignedIn;
  return state;
}

}  // namespace kavelo::test
