// The driver takes a control by its English name or by its layout name, and
// both reach the same control of the real window; the dump keeps the layout
// names.
#include <gtest/gtest.h>

#include <QJsonObject>
#include <QTemporaryDir>

#include "e2e/drive_session.h"
#include "station/station.h"

namespace orvane::e2e {
namespace {

TEST(DriverNames, EnglishAndLayoutNamesReachTheSameControls) {
  station::Station st;
  ASSERT_TRUE(st.Start());
  QTemporaryDir run;
  // The panel opened by one name and closed by the other, both ways round;
  // a choice and a check box by their English names, undone by their layout
  // names.
  const DriveResult r = RunDrive(st.BaseUrl(), run.path().toStdString(),
                                 "dump\nclick settings\nselect font 2\ncheck italic 1\ndump\n"
                                 "select 字体型号 0\ncheck 字体倾斜 0\ndump\nclick 设置2\ndump\n"
                                 "click 设置\ndump\nclick apply-settings\ndump\nclose\n");
  ASSERT_TRUE(r.finished) << r.stderrText.toStdString();
  const auto dumps = r.dumps();
  ASSERT_EQ(dumps.size(), 6u);
  auto panelLeft = [](const QJsonObject& dump) { return Control(dump, "外形框1")["left"].toInt(); };
  const int closed = panelLeft(dumps[0]);
  const int open[] = {panelLeft(dumps[1]), panelLeft(dumps[4])};
  const int closedAgain[] = {panelLeft(dumps[3]), panelLeft(dumps[5])};
  EXPECT_NE(open[0], closed);
  EXPECT_EQ(open[1], open[0]);
  EXPECT_EQ(closedAgain[0], closed);
  EXPECT_EQ(closedAgain[1], closed);

  EXPECT_EQ(Control(dumps[1], "字体型号")["selected"].toInt(), 2);
  EXPECT_TRUE(Control(dumps[1], "字体倾斜")["checked"].toBool());
  EXPECT_TRUE(Control(dumps[1], "font").isEmpty());  // the dump's keys are the layout names

  EXPECT_EQ(Control(dumps[2], "字体型号")["selected"].toInt(), 0);
  EXPECT_FALSE(Control(dumps[2], "字体倾斜")["checked"].toBool());
}

}  // namespace
}  // namespace orvane::e2e
