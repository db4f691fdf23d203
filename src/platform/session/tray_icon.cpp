/*
 * Builds the tray's menu and shows the icon through either a status-notifier item or an XEmbed
 * icon, both driven by the same icon, activation callback and QMenu popup. Menu entries are
 * QActions indexed by the order they were added, and calls with an index out of range do nothing.
 * Show starts both trays; Choose asks for the XEmbed icon only while the notifier is not shown,
 * and runs again on every change of shown(). host() says which tray is displaying the icon.
 */
#include "platform/session/tray_icon.h"

#include <QAction>
#include <QMenu>
#include <QPoint>
#include <vector>

#include "platform/session/status_notifier_item.h"
#include "platform/session/xembed_tray_icon.h"

namespace orvane {
namespace {

QString Q(const std::string& s) {
  // The explicit byte length makes the whole std::string be decoded as UTF-8.
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// A menu reads "&" as the mark of a mnemonic: "&&" is one ampersand.
QString PlainItemText(const std::string& s) {
  // For example "R&B" becomes "R&&B", which the menu shows as "R&B".
  return Q(s).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

std::string ShownItemText(const QAction* action) {
  // Reverses PlainItemText: "R&&B" comes back as "R&B".
  return action->text().replace(QStringLiteral("&&"), QStringLiteral("&")).toStdString();
}

}  // namespace

class TrayIcon::Impl {
 public:
  QIcon icon;
  std::string busAddress;
  QMenu menu;
  // Indices returned by the Add methods; separators take no index, so they count only items,
  // labels and toggles.
  std::vector<QAction*> items;
  std::function<void()> aboutToShow;
  std::function<void()> activated;
  std::string toolTip;
  std::unique_ptr<StatusNotifierItem> notifier;
  std::unique_ptr<XEmbedTrayIcon> embedded;

  void Activate() {
    if (activated) activated();
  }
  void PopUp(QPoint at) { menu.popup(at); }

  // The status-notifier tray first; the XEmbed one where no such tray shows us.
  void Choose() {
    // Without an XEmbed icon there is nothing to choose; without a notifier, or with one not
    // shown, the XEmbed icon is wanted.
    if (embedded) embedded->SetWanted(!(notifier && notifier->shown()));
  }
};

TrayIcon::TrayIcon(const QIcon& icon, std::string busAddress) : impl_(std::make_unique<Impl>()) {
  Impl* d = impl_.get();
  d->icon = icon;
  d->busAddress = std::move(busAddress);
  // d stays valid as long as the menu does, since the menu is a member of the same Impl and is the
  // connection's context.
  QObject::connect(&d->menu, &QMenu::aboutToShow, &d->menu, [d] {
    if (d->aboutToShow) d->aboutToShow();
  });
}

TrayIcon::~TrayIcon() = default;

int TrayIcon::AddItem(const std::string& text, std::function<void()> run) {
  QAction* action = impl_->menu.addAction(PlainItemText(text));
  // `run` only hands a command to the program, which carries it out from
  // the event loop once the menu has closed.
  QObject::connect(action, &QAction::triggered, action, [run = std::move(run)] { run(); });
  impl_->items.push_back(action);
  // The index is the action's place in items: the first Add call returns 0.
  return static_cast<int>(impl_->items.size()) - 1;
}

int TrayIcon::AddLabel(const std::string& text) {
  QAction* action = impl_->menu.addAction(PlainItemText(text));
  // Disabled and with no handler, so it only shows text.
  action->setEnabled(false);
  impl_->items.push_back(action);
  return static_cast<int>(impl_->items.size()) - 1;
}

int TrayIcon::AddToggle(const std::string& text, bool checked, std::function<void(bool)> run) {
  QAction* action = impl_->menu.addAction(PlainItemText(text));
  action->setCheckable(true);
  action->setChecked(checked);
  QObject::connect(action, &QAction::triggered, action,
                   [run = std::move(run)](bool on) { run(on); }, Qt::QueuedConnection);
  impl_->items.push_back(action);
  return static_cast<int>(impl_->items.size()) - 1;
}

void TrayIcon::AddSeparator() {
  impl_->menu.addSeparator();
}

void TrayIcon::SetItemText(int item, const std::string& text) {
  if (item < 0 || item >= static_cast<int>(impl_->items.size())) return;
  QAction* action = impl_->items[static_cast<std::size_t>(item)];
  const QString t = PlainItemText(text);
  // Compared in escaped form, so setting the same text again leaves the action untouched.
  if (action->text() != t) action->setText(t);
}

void TrayIcon::SetItemVisible(int item, bool visible) {
  if (item >= 0 && item < static_cast<int>(impl_->items.size()))
    impl_->items[static_cast<std::size_t>(item)]->setVisible(visible);
}

void TrayIcon::SetItemChecked(int item, bool checked) {
  if (item >= 0 && item < static_cast<int>(impl_->items.size()))
    impl_->items[static_cast<std::size_t>(item)]->setChecked(checked);
}

std::string TrayIcon::ItemText(int item) const {
  if (item < 0 || item >= static_cast<int>(impl_->items.size())) return {};
  return ShownItemText(impl_->items[static_cast<std::size_t>(item)]);
}

void TrayIcon::OnMenuAboutToShow(std::function<void()> run) {
  impl_->aboutToShow = std::move(run);
}

void TrayIcon::OnActivated(std::function<void()> run) {
  impl_->activated = std::move(run);
}

void TrayIcon::SetToolTip(const std::string& text) {
  Impl& d = *impl_;
  if (d.toolTip == text) return;
  d.toolTip = text;
  // The notifier's title is always "Orvane"; it escapes the text itself before sending it.
  if (d.notifier) d.notifier->SetToolTip(QStringLiteral("Orvane"), Q(text));
  if (d.embedded) d.embedded->SetToolTip(Q(text));
}

std::string TrayIcon::toolTip() const {
  return impl_->toolTip;
}

void TrayIcon::Show() {
  Impl* d = impl_.get();
  // Once either tray exists, later calls do nothing.
  if (d->notifier || d->embedded) return;
  d->notifier = std::make_unique<StatusNotifierItem>(StatusNotifierItem::Parts{
      QStringLiteral("orvane"), QStringLiteral("Orvane"), d->icon, &d->menu,
      [d] { d->Activate(); }, [d](QPoint at) { d->PopUp(at); }});
  d->notifier->SetToolTip(QStringLiteral("Orvane"), Q(d->toolTip));
  d->notifier->OnShownChanged([d] { d->Choose(); });
  // A notifier that cannot start is dropped, so Choose later sees none and keeps the XEmbed icon
  // wanted.
  if (!d->notifier->Start(d->busAddress)) d->notifier.reset();

  d->embedded = std::make_unique<XEmbedTrayIcon>(XEmbedTrayIcon::Parts{
      d->icon, [d] { d->Activate(); }, [d](QPoint at) { d->PopUp(at); }});
  d->embedded->SetToolTip(Q(d->toolTip));
  // If XEmbed cannot start either, only the notifier, if any, remains, and there is nothing to
  // choose.
  if (!d->embedded->Start()) {
    d->embedded.reset();
    return;
  }
  // The notifier's shown() is still false here, since registration answers come later, so the
  // XEmbed icon starts wanted until OnShownChanged runs Choose again.
  d->Choose();
}

bool TrayIcon::visible() const {
  return !host().empty();
}

std::string TrayIcon::host() const {
  // The status-notifier tray is named first when both report the icon.
  if (impl_->notifier && impl_->notifier->shown()) return "status-notifier";
  if (impl_->embedded && impl_->embedded->docked()) return "xembed";
  return {};
}

QMenu* TrayIcon::menu() const {
  return &impl_->menu;
}

}  // namespace orvane
