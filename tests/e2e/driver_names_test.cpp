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
  // Opened by one name, closed by the other; a choice and a check box by
  // their English names, then undone by their layout names.
  const DriveResult r = RunDrive(st.BaseUrl(), run.path().toStdString(),
                                 "click settings\nselect font 2\ncheck italic 1\ndump\n"
                                 "select 字体型号 0\ncheck 字体倾斜 0\ndump\n"
                                 "click 设置\ndump\nclose\n");
  ASSERT_TRUE(r.finished) << r.stderrText.toStdString();
  const auto dumps = r.dumps();
  ASSERT_EQ(dumps.size(), 3u);

  EXPECT_TRUE(Control(dumps[0], "外形框1")["visible"].toBool());
  EXPECT_EQ(Control(dumps[0], "字体型号")["selected"].toInt(), 2);
  EXPECT_TRUE(Control(dumps[0], "字体倾斜")["checked"].toBool());
  EXPECT_TRUE(Control(dumps[0], "font").isEmpty());  // the dump's keys are the layout names

  EXPECT_EQ(Control(dumps[1], "字体型号")["selected"].toInt(), 0);
  EXPECT_FALSE(Control(dumps[1], "字体倾斜")["checked"].toBool());

  EXPECT_FALSE(Control(dumps[2], "外形框1")["visible"].toBool());
}

}  // namespace
}  // namespace orvane::e2e
