#pragma once
// A QMenu as the panels read a tray item's menu over D-Bus
// (com.canonical.dbusmenu): xfce4-panel, KDE's and waybar's trays draw the
// menu themselves from this and send the user's click back. The QMenu stays
// the one truth: its actions' texts, enabled, visible and checked states are
// what the panel shows, and a click on an item triggers its action from the
// event loop, after the call has been answered.
//
// Texts are the actions' own, read as plain: an action's text "a && b" shows
// "a & b", and an underscore shows as itself, never as a mnemonic.
// Every changed action tells the panel once per pass of the event loop.

#include <QDBusConnection>
#include <QObject>
#include <QString>

class QMenu;

namespace orvane {

class DBusMenuAdaptor;

class DBusMenuExport : public QObject {
  Q_OBJECT
 public:
  explicit DBusMenuExport(QMenu* menu);
  ~DBusMenuExport() override;

  // Exports the menu at `path` on `bus`; false when the path is taken.
  bool Export(QDBusConnection bus, const QString& path);
  void Unexport();

  // The revision the panel last heard; grows with every change.
  uint revision() const { return revision_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class DBusMenuAdaptor;
  void Watch(QMenu* menu);
  void Changed();

  QMenu* menu_;
  DBusMenuAdaptor* adaptor_ = nullptr;
  QDBusConnection bus_{QString()};
  QString path_;
  uint revision_ = 1;
  bool changePosted_ = false;
};

}  // namespace orvane
