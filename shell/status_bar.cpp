#include "status_bar.h"

#include <QAccessible>
#include <QLabel>

namespace quillmoor {
namespace {

constexpr std::array<Qt::Alignment, 3> FieldAlignments = {
    Qt::AlignLeft | Qt::AlignVCenter,     // FieldCount
    Qt::AlignHCenter | Qt::AlignVCenter,  // FieldLabel
    Qt::AlignHCenter | Qt::AlignVCenter,  // FieldProgress
};

// What each field shows, for screen readers: the texts themselves ("Find: 3",
// "37%") do not say it.
struct FieldDescription {
  const char* name;
  const char* description;
};

constexpr std::array<FieldDescription, 3> FieldDescriptions = {{
    {"Images found", "How many disk images the run has found so far"},
    {"Last image label", "The label of the disk image found last, or what to do"},
    {"Progress", "How much of the dropped file the run has read, in per cent"},
}};

}  // namespace

StatusBar::StatusBar(QWidget* parent) : QStatusBar(parent) {
  // The fields are placed by hand rather than added to the bar's layout, so
  // that their edges are exactly where they belong.
  setSizeGripEnabled(false);
  setFixedSize(RightEdges.back(), Height);
  setAccessibleName(QStringLiteral("Status"));
  // The fields are narrow (" Find: 128" has 54 pixels); a small status-bar
  // font keeps three-digit counts and "100%" whole.
  QFont small = font();
  small.setPixelSize(FontPixelSize);
  setFont(small);
  int left = 0;
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    auto* field = new QLabel(this);
    // A sunken panel per field, as status bars draw them; the frame sits
    // inside the field's geometry, so the edges stay where they are.
    field->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    field->setAlignment(FieldAlignments[i]);
    field->setTextFormat(Qt::PlainText);
    field->setGeometry(left, 0, RightEdges[i] - left, Height);
    field->setAccessibleName(QString::fromUtf8(FieldDescriptions[i].name));
    field->setAccessibleDescription(QString::fromUtf8(FieldDescriptions[i].description));
    left = RightEdges[i];
    fields_[i] = field;
  }
}

void StatusBar::SetText(StatusField field, const QString& text) {
  QLabel* label = fields_[field];
  const QString old = label->text();
  if (old == text) return;
  label->setText(text);
  // The field's accessible name is fixed, so the label announces nothing by
  // itself; a screen reader following the bar learns of the new text here.
  QAccessibleTextUpdateEvent changed(label, 0, old, text);
  QAccessible::updateAccessibility(&changed);
}

QString StatusBar::Text(StatusField field) const {
  return fields_[field]->text();
}

}  // namespace quillmoor
