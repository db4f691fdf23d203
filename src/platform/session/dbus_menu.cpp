/*
 * Publishes a QMenu on a D-Bus connection under the com.canonical.dbusmenu interface.
 * DBusMenuExport watches the menu tree with an event filter and folds all changes made in one
 * event-loop pass into a single revision bump and LayoutUpdated signal. Its adaptor answers the
 * panel's calls, numbering actions on first sight (0 stands for the root menu) and building
 * layouts and property maps from the live QActions on each call. A reported click triggers its
 * action later, from the event loop. The adaptor reads and changes the export's menu_, revision_
 * and changePosted_ directly.
 */
#include "platform/session/dbus_menu.h"

#include <QAction>
#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QEvent>
#include <QHash>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QVariantMap>
#include <vector>

namespace orvane {

// One item and, as deep as asked, its children: (ia{sv}av), each child a
// variant holding the same structure.
struct DBusMenuLayout {
  // 0 is the root menu; any other id is one the adaptor gave an action.
  int id = 0;
  QVariantMap properties;
  // Left empty once the requested depth or the level limit is reached.
  std::vector<DBusMenuLayout> children;
};

// One item's properties without its children: an (ia{sv}) entry of a GetGroupProperties answer.
struct DBusMenuItem {
  int id = 0;
  QVariantMap properties;
};
using DBusMenuItemList = QList<DBusMenuItem>;

// An item id with property names, the element type of ItemsPropertiesUpdated's removed list.
struct DBusMenuItemKeys {
  int id = 0;
  QStringList keys;
};
using DBusMenuItemKeysList = QList<DBusMenuItemKeys>;

// One (isvu) entry of an EventGroup call: item id, event name, event data and timestamp.
struct DBusMenuEvent {
  int id = 0;
  QString eventId;
  QDBusVariant data;
  uint timestamp = 0;
};
using DBusMenuEventList = QList<DBusMenuEvent>;

}  // namespace orvane

// Declared so these structures fit in a QVariant, which QVariant::fromValue and qdbus_cast below
// need.
Q_DECLARE_METATYPE(orvane::DBusMenuLayout)
Q_DECLARE_METATYPE(orvane::DBusMenuItem)
Q_DECLARE_METATYPE(orvane::DBusMenuItemKeys)
Q_DECLARE_METATYPE(orvane::DBusMenuEvent)

namespace orvane {

QDBusArgument& operator<<(QDBusArgument& arg, const DBusMenuLayout& item) {
  arg.beginStructure();
  arg << item.id << item.properties;
  // The element type is given explicitly, so an item without children still marshals as av.
  arg.beginArray(qMetaTypeId<QDBusVariant>());
  for (const DBusMenuLayout& child : item.children)
    arg << QDBusVariant(QVariant::fromValue(child));
  arg.endArray();
  arg.endStructure();
  return arg;
}

// Each child arrives as a variant and qdbus_cast unwraps it by calling this operator again, so
// nesting of any depth reads back.
const QDBusArgument& operator>>(const QDBusArgument& arg, DBusMenuLayout& item) {
  arg.beginStructure();
  arg >> item.id >> item.properties;
  arg.beginArray();
  // Cleared so an item that is read into again keeps no children from before.
  item.children.clear();
  while (!arg.atEnd()) {
    QDBusVariant child;
    arg >> child;
    item.children.push_back(qdbus_cast<DBusMenuLayout>(child.variant()));
  }
  arg.endArray();
  arg.endStructure();
  return arg;
}

QDBusArgument& operator<<(QDBusArgument& arg, const DBusMenuItem& item) {
  arg.beginStructure();
  arg << item.id << item.properties;
  arg.endStructure();
  return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, DBusMenuItem& item) {
  arg.beginStructure();
  arg >> item.id >> item.properties;
  arg.endStructure();
  return arg;
}

QDBusArgument& operator<<(QDBusArgument& arg, const DBusMenuItemKeys& item) {
  arg.beginStructure();
  arg << item.id << item.keys;
  arg.endStructure();
  return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, DBusMenuItemKeys& item) {
  arg.beginStructure();
  arg >> item.id >> item.keys;
  arg.endStructure();
  return arg;
}

QDBusArgument& operator<<(QDBusArgument& arg, const DBusMenuEvent& e) {
  arg.beginStructure();
  arg << e.id << e.eventId << e.data << e.timestamp;
  arg.endStructure();
  return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, DBusMenuEvent& e) {
  arg.beginStructure();
  arg >> e.id >> e.eventId >> e.data >> e.timestamp;
  arg.endStructure();
  return arg;
}

namespace {

void RegisterTypes() {
  // The static initialiser runs its lambda once, so the types are registered once however many
  // exports are made.
  static const bool registered = [] {
    qDBusRegisterMetaType<DBusMenuLayout>();
    qDBusRegisterMetaType<DBusMenuItem>();
    qDBusRegisterMetaType<DBusMenuItemList>();
    qDBusRegisterMetaType<DBusMenuItemKeys>();
    qDBusRegisterMetaType<DBusMenuItemKeysList>();
    qDBusRegisterMetaType<DBusMenuEvent>();
    qDBusRegisterMetaType<DBusMenuEventList>();
    return true;
  }();
  (void)registered;
}

// An action's text as the panel's label: Qt's "&&" is one ampersand, a lone
// "&" only marks a mnemonic (dropped), and an underscore, the label's own
// mnemonic mark, is doubled so it shows as itself.
QString Label(const QString& text) {
  // Example: "Save && &Quit_now" becomes "Save & Quit__now". The "&&" turns into one '&', the lone
  // '&' before Q is dropped, and the underscore is doubled; a trailing lone '&' is dropped too.
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == QLatin1Char('&')) {
      if (i + 1 < text.size() && text[i + 1] == QLatin1Char('&')) {
        out += QLatin1Char('&');
        ++i;
      }
      continue;
    }
    if (c == QLatin1Char('_')) out += QLatin1Char('_');
    out += c;
  }
  return out;
}

// A panel asks for deep menus at most this far; ours are two levels.
constexpr int kDeepestLevel = 8;

}  // namespace

class DBusMenuAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
  Q_PROPERTY(uint Version READ Version)
  Q_PROPERTY(QString TextDirection READ TextDirection)
  Q_PROPERTY(QString Status READ Status)
  Q_PROPERTY(QStringList IconThemePath READ IconThemePath)

 public:
  DBusMenuAdaptor(QObject* object, DBusMenuExport* owner) : QDBusAbstractAdaptor(object), o_(owner) {
    setAutoRelaySignals(false);
  }

  uint Version() const { return 3; }
  QString TextDirection() const { return QStringLiteral("ltr"); }
  QString Status() const { return QStringLiteral("normal"); }
  QStringList IconThemePath() const { return {}; }

  // Hands out ids on first sight; an action already seen keeps its id for as long as it lives.
  int IdOf(QAction* action) {
    auto it = ids_.find(action);
    if (it != ids_.end()) return *it;
    const int id = ++lastId_;
    ids_.insert(action, id);
    actions_.insert(id, action);
    // When the action is destroyed, both maps forget it. Its id is not given out again, since
    // lastId_ only grows.
    QObject::connect(action, &QObject::destroyed, this, [this, action, id] {
      ids_.remove(action);
      actions_.remove(id);
    });
    return id;
  }

  QAction* ActionOf(int id) const {
    const auto it = actions_.find(id);
    // Null both for an id never handed out and for an action already gone, since the QPointer then
    // reads null.
    return it == actions_.end() ? nullptr : it->data();
  }

  QMenu* MenuOf(int id) const {
    // Id 0 is the root menu; any other id gives its action's submenu, or null for a plain item or
    // an unknown id.
    if (id == 0) return o_->menu_;
    QAction* action = ActionOf(id);
    return action ? action->menu() : nullptr;
  }

  QVariantMap Properties(QAction* action, const QStringList& names) {
    QVariantMap p;
    if (action->isSeparator()) {
      p.insert(QStringLiteral("type"), QStringLiteral("separator"));
    } else {
      p.insert(QStringLiteral("label"), Label(action->text()));
      if (action->isCheckable()) {
        p.insert(QStringLiteral("toggle-type"), QStringLiteral("checkmark"));
        p.insert(QStringLiteral("toggle-state"), action->isChecked() ? 1 : 0);
      }
      if (action->menu()) p.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
    }
    // Only non-default values are sent, so an enabled, visible item carries neither key.
    if (!action->isEnabled()) p.insert(QStringLiteral("enabled"), false);
    if (!action->isVisible()) p.insert(QStringLiteral("visible"), false);
    // An empty name list means all properties; otherwise every key not asked for is erased from
    // the map.
    if (!names.isEmpty()) {
      for (auto it = p.begin(); it != p.end();)
        it = names.contains(it.key()) ? std::next(it) : p.erase(it);
    }
    return p;
  }

  // depth is how many levels of children the caller wants, with a negative value meaning all;
  // level counts the levels already descended.
  DBusMenuLayout Layout(int id, QMenu* menu, int depth, const QStringList& names, int level) {
    DBusMenuLayout item;
    item.id = id;
    if (id != 0) {
      if (QAction* action = ActionOf(id)) item.properties = Properties(action, names);
    } else {
      item.properties.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
    }
    // An unknown non-root id still yields an item, with empty properties and no children.
    if (!menu || depth == 0 || level >= kDeepestLevel) return item;
    for (QAction* action : menu->actions()) {
      const int childId = IdOf(action);
      item.children.push_back(
          Layout(childId, action->menu(), depth < 0 ? -1 : depth - 1, names, level + 1));
    }
    return item;
  }

 public slots:
  // Types spelt whole: Qt D-Bus finds a slot's types by the names moc wrote.
  uint GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                 orvane::DBusMenuLayout& layout) {
    // Answers with the current revision_, the same number that LayoutUpdated carries.
    layout = Layout(parentId, MenuOf(parentId), recursionDepth, propertyNames, 0);
    return o_->revision_;
  }

  orvane::DBusMenuItemList GetGroupProperties(const QList<int>& ids,
                                              const QStringList& propertyNames) {
    DBusMenuItemList items;
    for (int id : ids) {
      // Id 0 answers with the root's one property. Unknown ids are left out of the answer, with no
      // error.
      if (id == 0) {
        items.push_back({0, {{QStringLiteral("children-display"), QStringLiteral("submenu")}}});
      } else if (QAction* action = ActionOf(id)) {
        items.push_back({id, Properties(action, propertyNames)});
      }
    }
    return items;
  }

  QDBusVariant GetProperty(int id, const QString& name) {
    QAction* action = ActionOf(id);
    // An unknown id answers an empty string. For a known action, only the non-default values that
    // Properties builds are present.
    return QDBusVariant(action ? Properties(action, {name}).value(name) : QVariant(QString()));
  }

  // The event data and timestamp are ignored.
  void Event(int id, const QString& eventId, const QDBusVariant&, uint) { Act(id, eventId); }

  QList<int> EventGroup(const orvane::DBusMenuEventList& events) {
    QList<int> unknown;
    for (const DBusMenuEvent& e : events) {
      // Unknown ids are reported back; Act is still called for them and returns at once.
      if (!ActionOf(e.id)) unknown.push_back(e.id);
      Act(e.id, e.eventId);
    }
    return unknown;
  }

  bool AboutToShow(int id) {
    QMenu* menu = MenuOf(id);
    if (!menu) return false;
    const uint before = o_->revision_;
    // The signal is emitted synchronously, so slots that rebuild the submenu run before this call
    // answers. Their changes reach eventFilter, which sets changePosted_.
    emit menu->aboutToShow();
    // The texts it set are news now, not after the next pass of the loop.
    if (o_->changePosted_) ++o_->revision_;
    // True tells the panel the layout changed. The posted call from Changed still bumps the
    // revision once more and emits LayoutUpdated later.
    return o_->revision_ != before;
  }

  QList<int> AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors) {
    QList<int> updates;
    for (int id : ids) {
      // Ids that have no menu go to idErrors and are not asked.
      if (!MenuOf(id)) {
        idErrors.push_back(id);
        continue;
      }
      if (AboutToShow(id)) updates.push_back(id);
    }
    return updates;
  }

 signals:
  void ItemsPropertiesUpdated(const orvane::DBusMenuItemList& updated,
                              const orvane::DBusMenuItemKeysList& removed);
  // Emitted only with parent 0, saying the whole tree may have changed.
  void LayoutUpdated(uint revision, int parent);
  void ItemActivationRequested(int id, uint timestamp);

 private:
  // From the event loop: the panel has its answer first, and the menu is
  // closed when the item's work begins.
  void Act(int id, const QString& eventId) {
    // Every event other than "clicked" does nothing.
    if (eventId != QLatin1String("clicked")) return;
    QPointer<QAction> action = ActionOf(id);
    // Disabled and hidden items, and items that hold a submenu, are not triggered.
    if (!action || !action->isEnabled() || !action->isVisible() || action->menu()) return;
    // The QPointer lets the posted call skip an action destroyed in the meantime.
    QTimer::singleShot(0, this, [action] {
      if (action) action->trigger();
    });
  }

  // The export whose child this adaptor is; its menu_, revision_ and changePosted_ are read and
  // changed here.
  DBusMenuExport* o_;
  // The id mapping in both directions, kept in step by IdOf and its destroyed handler.
  QHash<QAction*, int> ids_;
  QHash<int, QPointer<QAction>> actions_;
  // Starts at 0, so the first action gets id 1 and 0 stays the root.
  int lastId_ = 0;
};

DBusMenuExport::DBusMenuExport(QMenu* menu) : menu_(menu) {
  // Types are registered before anything is exported, so Qt D-Bus can marshal the adaptor's
  // arguments.
  RegisterTypes();
  // The adaptor is a child of this object, so it is destroyed with it.
  adaptor_ = new DBusMenuAdaptor(this, this);
  // Filters the root menu and every submenu present now; submenus added later are picked up in
  // eventFilter.
  Watch(menu_);
}

DBusMenuExport::~DBusMenuExport() {
  Unexport();
}

bool DBusMenuExport::Export(QDBusConnection bus, const QString& path) {
  // Only one path is exported at a time: any earlier export is undone first, and a failed
  // registration leaves none.
  Unexport();
  if (!bus.registerObject(path, this, QDBusConnection::ExportAdaptors)) return false;
  bus_ = bus;
  path_ = path;
  return true;
}

void DBusMenuExport::Unexport() {
  // An empty path_ means the menu is not exported.
  if (path_.isEmpty()) return;
  bus_.unregisterObject(path_);
  path_.clear();
}

void DBusMenuExport::Watch(QMenu* menu) {
  if (!menu) return;
  menu->installEventFilter(this);
  for (QAction* action : menu->actions())
    if (action->menu()) Watch(action->menu());
}

bool DBusMenuExport::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::ActionAdded:
    case QEvent::ActionChanged:
    case QEvent::ActionRemoved:
      // Submenus added since Watch get the filter too, so their changes are heard.
      if (auto* menu = qobject_cast<QMenu*>(watched)) {
        for (QAction* action : menu->actions())
          if (action->menu()) action->menu()->installEventFilter(this);  // once: Qt keeps one
      }
      Changed();
      break;
    default:
      break;
  }
  // Events pass on unchanged; the filter only listens.
  return QObject::eventFilter(watched, event);
}

void DBusMenuExport::Changed() {
  // Changes coalesce: if three actions are added in a row, revision_ is bumped once and one signal
  // goes out when the posted call runs.
  if (changePosted_) return;
  changePosted_ = true;
  QTimer::singleShot(0, this, [this] {
    changePosted_ = false;
    ++revision_;
    // LayoutUpdated goes out only while exported, though the revision still counts up.
    if (!path_.isEmpty()) emit adaptor_->LayoutUpdated(revision_, 0);
  });
}

}  // namespace orvane

#include "dbus_menu.moc"
