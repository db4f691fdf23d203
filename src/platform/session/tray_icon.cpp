#include "platform/session/tray_icon.h"

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>
#include <vector>

namespace orvane {
namespace {

QString Q(const std::string& s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace

class TrayIcon::Impl {
 public:
  QSystemTrayIcon icon;
  QMenu menu;
  std::vector<QAction*> items;
  std::function<void()> aboutToShow;
  std::function<void()> activated;
};

bool TrayIcon::Available() {
  return QSystemTrayIcon::isSystemTrayAvailable();
}

TrayIcon::TrayIcon(const QIcon& icon) : impl_(std::make_unique<Impl>()) {
  Impl* d = impl_.get();
  d->icon.setIcon(icon);
  d->icon.setContextMenu(&d->menu);
  QObject::connect(&d->menu, &QMenu::aboutToShow, &d->menu, [d] {
    if (d->aboutToShow) d->aboutToShow();
  });
  QObject::connect(&d->icon, &QSystemTrayIcon::activated, &d->menu,
                   [d](QSystemTrayIcon::ActivationReason reason) {
                     if (reason == QSystemTrayIcon::Trigger && d->activated) d->activated();
                   });
}

TrayIcon::~TrayIcon() {
  impl_->icon.hide();
}

int TrayIcon::AddItem(const std::string& text, std::function<void()> run) {
  QAction* action = impl_->menu.addAction(Q(text));
  // `run` only hands a command to the program, which carries it out from
  // the event loop once the menu has closed.
  QObject::connect(action, &QAction::triggered, action, [run = std::move(run)] { run(); });
  impl_->items.push_back(action);
  return static_cast<int>(impl_->items.size()) - 1;
}

void TrayIcon::AddSeparator() {
  impl_->menu.addSeparator();
}

void TrayIcon::SetItemText(int item, const std::string& text) {
  if (item >= 0 && item < static_cast<int>(impl_->items.size()))
    impl_->items[static_cast<std::size_t>(item)]->setText(Q(text));
}

std::string TrayIcon::ItemText(int item) const {
  if (item < 0 || item >= static_cast<int>(impl_->items.size())) return {};
  return impl_->items[static_cast<std::size_t>(item)]->text().toStdString();
}

void TrayIcon::OnMenuAboutToShow(std::function<void()> run) {
  impl_->aboutToShow = std::move(run);
}

void TrayIcon::OnActivated(std::function<void()> run) {
  impl_->activated = std::move(run);
}

void TrayIcon::SetToolTip(const std::string& text) {
  const QString t = Q(text);
  if (impl_->icon.toolTip() != t) impl_->icon.setToolTip(t);
}

std::string TrayIcon::toolTip() const {
  return impl_->icon.toolTip().toStdString();
}

void TrayIcon::Show() {
  impl_->icon.show();
}

bool TrayIcon::visible() const {
  return impl_->icon.isVisible();
}

QMenu* TrayIcon::menu() const {
  return &impl_->menu;
}

}  // namespace orvane
