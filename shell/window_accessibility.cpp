#include "window_accessibility.h"

#include "main_window.h"
#include "status_bar.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>

namespace quillmoor {
namespace {

// A status field: a label whose accessible name says what it shows ("Images
// found"), so that the name no longer carries the shown text (" Find: 3").
// The text interface gives that text instead, read-only and unselectable.
class StatusFieldAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit StatusFieldAccessible(QLabel* field)
      : QAccessibleWidget(field, QAccessible::StaticText) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  void selection(int, int* startOffset, int* endOffset) const override {
    *startOffset = 0;
    *endOffset = 0;
  }
  int selectionCount() const override { return 0; }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  int cursorPosition() const override { return 0; }
  void setCursorPosition(int) override {}

  QString text(int startOffset, int endOffset) const override {
    const QString shown = Shown();
    if (startOffset < 0 || endOffset < startOffset) return {};
    return shown.mid(startOffset, endOffset - startOffset);
  }
  int characterCount() const override { return static_cast<int>(Shown().size()); }
  QRect characterRect(int) const override { return {}; }
  int offsetAtPoint(const QPoint&) const override { return -1; }
  void scrollToSubstring(int, int) override {}
  QString attributes(int, int* startOffset, int* endOffset) const override {
    *startOffset = 0;
    *endOffset = characterCount();
    return {};
  }

  // Both base classes name a text(); the accessible name and description
  // stay the widget's.
  using QAccessibleWidget::text;

 private:
  QString Shown() const { return static_cast<QLabel*>(widget())->text(); }
};

QAccessibleInterface* WindowPartFactory(const QString& className, QObject* object) {
  if (className == QLatin1String("QWidget") && dynamic_cast<MainWindow*>(object) != nullptr) {
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
  }
  if (className == QLatin1String("QLabel") && object->parent() != nullptr &&
      dynamic_cast<StatusBar*>(object->parent()) != nullptr) {
    return new StatusFieldAccessible(static_cast<QLabel*>(object));
  }
  return nullptr;
}

}  // namespace

void InstallWindowAccessibility() {
  static const bool installed = [] {
    QAccessible::installFactory(WindowPartFactory);
    return true;
  }();
  (void)installed;
}

}  // namespace quillmoor
