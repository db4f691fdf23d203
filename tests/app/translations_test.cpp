// Qt's own texts in Chinese: the catalogue the setup installs is found and
// installed once, and a dialog of Qt's reads it.
#include "app/translations.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QColorDialog>
#include <QTranslator>

namespace orvane {
namespace {

TEST(Translations, QtsOwnDialogsSpeakChinese) {
  ASSERT_TRUE(LoadToolkitTranslations());
  ASSERT_TRUE(LoadToolkitTranslations());  // a second call installs nothing more
  EXPECT_EQ(qApp->findChildren<QTranslator*>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "OK"), QStringLiteral("确定"));
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("取消"));
  const QColorDialog dialog;
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("选择颜色"));
}

}  // namespace
}  // namespace orvane
