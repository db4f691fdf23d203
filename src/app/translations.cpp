#include "app/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace orvane {

namespace {

constexpr char kCatalogueName[] = "qtbase_zh_CN";

}  // namespace

bool LoadToolkitTranslations() {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) return false;
  const QString name = QString::fromLatin1(kCatalogueName);
  // Installed already: a second translator would only be asked twice.
  if (app->findChild<QTranslator*>(name, Qt::FindDirectChildrenOnly) != nullptr) return true;
  // Owned by the application, so it lasts as long as any dialog can.
  auto* translator = new QTranslator(app);
  translator->setObjectName(name);
  if (!translator->load(name, QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
      !QCoreApplication::installTranslator(translator)) {
    delete translator;
    return false;
  }
  return true;
}

}  // namespace orvane
