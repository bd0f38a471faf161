#include "window_accessibility.h"

#include "main_window.h"
#include "status_bar.h"
#include "window_driver.h"

#include <QAccessible>
#include <QLabel>

#include <gtest/gtest.h>

namespace quillmoor {
namespace {

// What a screen reader is told about the window, asked of Qt's accessibility
// layer in the test process.
class WindowAccessibilityTest : public ::testing::Test {
 protected:
  WindowAccessibilityTest() : window_(Picture()) { window_.ShowCentred(); }

  static QImage Picture() {
    QImage picture(256, 192, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    return picture;
  }

  static QString ShownText(QAccessibleInterface* field) {
    QAccessibleTextInterface* text = field->textInterface();
    if (text == nullptr) return QStringLiteral("<no text interface>");
    return text->text(0, text->characterCount());
  }

  MainWindow window_;
};

TEST_F(WindowAccessibilityTest, TheWindowIsAWindowNamedAfterItsTitle) {
  QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&window_);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->role(), QAccessible::Window);
  EXPECT_EQ(window->text(QAccessible::Name), "Quillmoor");
}

TEST_F(WindowAccessibilityTest, ThePictureIsAGraphicWithANameAndADescription) {
  QAccessibleInterface* picture = QAccessible::queryAccessibleInterface(window_.PictureView());
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->role(), QAccessible::Graphic);
  EXPECT_EQ(picture->text(QAccessible::Name), "Title picture");
  EXPECT_TRUE(picture->text(QAccessible::Description).contains("Drop a hard-disk image file"));
}

struct FieldCase {
  const char* name;
  StatusField field;
  const char* accessibleName;
  const char* restingText;
};

class AccessibleFieldTest : public WindowAccessibilityTest,
                            public ::testing::WithParamInterface<FieldCase> {};

// The bar is a status bar, and its children are the three fields from left
// to right: a field's name says what it shows, its text is what it shows.
TEST_P(AccessibleFieldTest, IsNamedForWhatItShowsAndGivesTheShownText) {
  const FieldCase& c = GetParam();
  QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(window_.Bar());
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->role(), QAccessible::StatusBar);
  ASSERT_EQ(bar->childCount(), 3);
  QAccessibleInterface* field = bar->child(c.field);
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->object(), window_.Bar()->Field(c.field));
  EXPECT_EQ(field->role(), QAccessible::StaticText);
  EXPECT_EQ(field->text(QAccessible::Name), c.accessibleName);
  EXPECT_FALSE(field->text(QAccessible::Description).isEmpty());
  EXPECT_EQ(ShownText(field), c.restingText);
}

INSTANTIATE_TEST_SUITE_P(Fields, AccessibleFieldTest,
                         ::testing::Values(FieldCase{"Count", FieldCount, "Images found", ""},
                                           FieldCase{"Label", FieldLabel, "Last image label",
                                                     "Drop file here"},
                                           FieldCase{"Progress", FieldProgress, "Progress", ""}),
                         testing::NameOfCase<FieldCase>);

// A field's name stays put while its text changes: the name says what the
// field is, the text what it shows now.
TEST_F(WindowAccessibilityTest, ANewStatusTextIsReadAsTextWhileTheNameStays) {
  window_.SetStatus(FieldCount, " Find: 3");
  QAccessibleInterface* field =
      QAccessible::queryAccessibleInterface(window_.Bar()->Field(FieldCount));
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(ShownText(field), " Find: 3");
  EXPECT_EQ(field->text(QAccessible::Name), "Images found");
}

}  // namespace
}  // namespace quillmoor
