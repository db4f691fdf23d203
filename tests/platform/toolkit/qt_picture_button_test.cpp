// A picture button that shows a setting: its on look, set by the program
// alone (a click does not switch it).
#include "platform/toolkit/qt_picture_button.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

namespace orvane {
namespace {

TEST(QtPictureButtonTest, CheckedShowsItsOwnLookAndAClickLeavesIt) {
  // The lyrics button's kind of picture: a tinted disc behind a glyph.
  QTemporaryDir dir;
  const QString svg = dir.filePath(QStringLiteral("button.svg"));
  QFile file(svg);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="19" viewBox="0 0 20 19">
  <rect x="0.5" y="0" width="19" height="19" rx="9.5" fill="@bg"/>
  <path d="M6 7 H14 M6 10 H11" stroke="@fg" stroke-width="1.3"/></svg>)");
  file.close();
  QtPictureButton button(nullptr, svg, SmallButtonLooks());
  button.resize(20, 19);
  const auto picture = [&] {
    QImage image(button.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    button.render(&image);
    return image;
  };
  const QImage off = picture();
  button.setCheckable(true);
  button.setChecked(true);
  EXPECT_EQ(button.state(), QtPictureButton::kOn);
  const QImage on = picture();
  EXPECT_NE(on, off);
  button.click();
  EXPECT_TRUE(button.isChecked());
  button.setChecked(false);
  button.click();
  EXPECT_FALSE(button.isChecked());
  EXPECT_EQ(picture(), off);
}

}  // namespace
}  // namespace orvane
