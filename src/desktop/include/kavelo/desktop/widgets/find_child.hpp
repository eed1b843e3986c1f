#pragma once

#include <QObject>
#include <QString>
#include <QWidget>

namespace kavelo::desktop {

// The first descendant widget of type T (and of that object name, when one is given). Unlike `findChild`, it
// also finds the kit's own widget classes, which carry no meta-object of their own: `findChild` would take any
// QWidget for them.
template <typename T>
T* find_child(const QObject* parent, const QString& name = {}) {
  for (QWidget* widget : parent->findChildren<QWidget*>()) {
    if (auto* found = dynamic_cast<T*>(widget); found != nullptr && (name.isEmpty() || widget->objectName() == name)) {
      return found;
    }
  }
  return nullptr;
}

}  // namespace kavelo::desktop
