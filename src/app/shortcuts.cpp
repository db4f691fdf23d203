/*
 * Keeps the five global shortcut keys: it reads each key from the settings file on top of its
 * default, hands all five to the desktop's GlobalShortcuts client, and turns the client's
 * activations into commands. Start must run before the keys can be bound or reported, because
 * Bind, StateText and TellTaken read client_ alongside keys_, and SetKeys and the dialog change
 * those keys. The dialog is modeless and deletes itself when closed. While it is open, the
 * client's grabs are suspended and its state labels follow the client's state changes.
 */
#include "app/shortcuts.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <vector>

#include "app/remembered_state.h"
#include "core/control_ids.h"
#include "core/window_metrics.h"
#include "platform/session/global_shortcuts.h"

namespace orvane {
namespace {

// This value is saved for a key the user cleared, so a missing setting (meaning the default) and a
// deliberately empty key stay apart.
constexpr char kNoKey[] = "none";

QString Q(const char* s) {
  return QString::fromUtf8(s);
}

// The first chord only: a global key is one press.
QKeySequence OneChord(const QKeySequence& keys) {
  // A sequence such as "Ctrl+Alt+N, X" becomes "Ctrl+Alt+N"; an empty one stays empty.
  return keys.isEmpty() ? QKeySequence() : QKeySequence(keys[0]);
}

}  // namespace

Shortcuts::Shortcuts(Context& ctx, QWidget* window, CommandPath& commands)
    : ctx_(ctx), window_(window), commands_(commands) {}

Shortcuts::~Shortcuts() {
  // dialog_ is a QPointer, so it is already null once the dialog has closed and deleted itself,
  // and the delete then does nothing.
  delete dialog_.data();
}

void Shortcuts::Start(const std::string& busAddress) {
  for (std::size_t i = 0; i < kShortcutActions.size(); ++i) {
    const ShortcutAction& a = kShortcutActions[i];
    // The default is set first, so an absent or unreadable setting leaves it in place.
    keys_[i] = QKeySequence::fromString(Q(a.keys), QKeySequence::PortableText);
    if (const auto kept = ReadDesktopChoice(ctx_, a.key)) {
      if (*kept == kNoKey) {
        keys_[i] = QKeySequence();
      } else {
        const QKeySequence read =
            QKeySequence::fromString(QString::fromStdString(*kept), QKeySequence::PortableText);
        // A value that is no key keeps the default.
        if (!read.isEmpty() && read[0].key() != Qt::Key_unknown) keys_[i] = OneChord(read);
      }
    }
  }
  client_ = std::make_unique<GlobalShortcuts>();
  // An id that matches no action submits nothing.
  client_->OnActivated([this](const std::string& id) {
    for (const ShortcutAction& a : kShortcutActions)
      if (id == a.id) commands_.Submit(a.command);
  });
  client_->OnStatesChanged([this] { TellTaken(); });
  Bind();
  // The bindings are handed over before the client is started.
  client_->Start(busAddress);
}

void Shortcuts::Bind() {
  if (!client_) return;
  std::vector<GlobalShortcuts::Binding> bindings;
  for (std::size_t i = 0; i < kShortcutActions.size(); ++i)
    bindings.push_back({kShortcutActions[i].id, Q(kShortcutActions[i].label), keys_[i]});
  client_->SetBindings(std::move(bindings));
}

void Shortcuts::SetKeys(const std::array<QKeySequence, kShortcutActions.size()>& keys) {
  for (std::size_t i = 0; i < kShortcutActions.size(); ++i) {
    // The saved text is this one chord in portable text, or "none" when it is empty.
    keys_[i] = OneChord(keys[i]);
    const std::string text = keys_[i].isEmpty()
                                 ? std::string(kNoKey)
                                 : keys_[i].toString(QKeySequence::PortableText).toStdString();
    RememberDesktopChoice(ctx_, kShortcutActions[i].key, text);
  }
  // Forgetting the last report lets the same held keys be named again after a rebinding.
  toldTaken_.clear();
  Bind();
}

QString Shortcuts::StateText(std::size_t action) const {
  const std::string id = kShortcutActions[action].id;
  // Without a client, the text is the key's own text and the state is read as Off.
  const QString keys = client_ ? client_->shownKeys(id) : keys_[action].toString();
  switch (client_ ? client_->state(id) : GlobalShortcuts::State::Off) {
    case GlobalShortcuts::State::Active:
      return keys + QStringLiteral("：已生效");
    case GlobalShortcuts::State::Pending:
      return keys + QStringLiteral("：等待桌面答复");
    case GlobalShortcuts::State::Taken:
      return keys + QStringLiteral("：已被其他程序占用");
    case GlobalShortcuts::State::Unsupported:
      return keys + QStringLiteral("：此桌面不支持");
    case GlobalShortcuts::State::Off:
      break;
  }
  // An Off key with nothing set reads 未设置; one with a key set reads as paused.
  return keys_[action].isEmpty() ? QStringLiteral("未设置") : keys + QStringLiteral("：暂停");
}

void Shortcuts::TellTaken() {
  std::string taken;
  for (std::size_t i = 0; i < kShortcutActions.size(); ++i) {
    // Held keys are joined with 、 in action order and native text, for example
    // "Ctrl+Alt+N、Ctrl+Alt+B".
    if (client_->state(kShortcutActions[i].id) != GlobalShortcuts::State::Taken) continue;
    if (!taken.empty()) taken += "、";
    taken += keys_[i].toString(QKeySequence::NativeText).toStdString();
  }
  // Nothing is said when no key is held or when the same list was already said.
  if (taken.empty() || taken == toldTaken_) return;
  toldTaken_ = taken;
  // Named, so the user can choose another key; never taken from its holder.
  ctx_.ui.SetCaption(kTip, "快捷键 " + taken + " 已被其他程序占用");
}

void Shortcuts::OpenDialog() {
  // A second call brings back the open dialog instead of building another one.
  if (dialog_) {
    dialog_->show();
    dialog_->raise();
    dialog_->activateWindow();
    return;
  }
  auto* dialog = new QDialog(window_);
  dialog->setObjectName(QStringLiteral("shortcutsDialog"));
  dialog->setWindowTitle(QStringLiteral("全局快捷键"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  auto* grid = new QGridLayout;
  std::vector<QKeySequenceEdit*> edits;
  std::vector<QLabel*> states;
  for (std::size_t i = 0; i < kShortcutActions.size(); ++i) {
    const int row = static_cast<int>(i);
    auto* label = new QLabel(Q(kShortcutActions[i].label));
    label->setTextFormat(Qt::PlainText);
    auto* edit = new QKeySequenceEdit(keys_[i]);
    edit->setObjectName(QString::fromLatin1(kShortcutActions[i].id));
    auto* state = new QLabel(StateText(i));
    state->setTextFormat(Qt::PlainText);
    auto* clear = new QPushButton(QStringLiteral("清除"));
    // Clear only empties the edit; nothing is bound or saved until OK.
    QObject::connect(clear, &QPushButton::clicked, edit, &QKeySequenceEdit::clear);
    grid->addWidget(label, row, 0);
    grid->addWidget(edit, row, 1);
    grid->addWidget(clear, row, 2);
    grid->addWidget(state, row, 3);
    edits.push_back(edit);
    states.push_back(state);
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel |
                                       QDialogButtonBox::RestoreDefaults);
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
  buttons->button(QDialogButtonBox::RestoreDefaults)->setText(QStringLiteral("恢复默认"));
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  QObject::connect(buttons->button(QDialogButtonBox::RestoreDefaults), &QPushButton::clicked,
                   dialog, [edits] {
                     for (std::size_t i = 0; i < edits.size(); ++i)
                       edits[i]->setKeySequence(QKeySequence::fromString(
                           Q(kShortcutActions[i].keys), QKeySequence::PortableText));
                   });
  auto* layout = new QVBoxLayout(dialog);
  auto* note = new QLabel(QStringLiteral("在其他程序前台时也能使用。被其他程序占用的按键不会被抢走。"));
  note->setTextFormat(Qt::PlainText);
  note->setWordWrap(true);
  layout->addWidget(note);
  layout->addLayout(grid);
  layout->addWidget(buttons);
  // OK sends every row's edit through SetKeys, which binds and saves all five keys.
  QObject::connect(dialog, &QDialog::accepted, dialog, [this, edits] {
    std::array<QKeySequence, kShortcutActions.size()> chosen;
    for (std::size_t i = 0; i < edits.size(); ++i) chosen[i] = edits[i]->keySequence();
    SetKeys(chosen);
  });
  // While the user types keys here, our own grabs would eat them.
  QObject::connect(dialog, &QDialog::finished, dialog, [this] {
    if (client_) client_->Suspend(false);
  });
  if (client_) {
    // The labels are held as QPointers, so a state change after the dialog is gone skips labels
    // that were deleted.
    client_->OnStatesChanged([this, states = std::vector<QPointer<QLabel>>(states.begin(),
                                                                             states.end())] {
      for (std::size_t i = 0; i < states.size(); ++i)
        if (states[i]) states[i]->setText(StateText(i));
      TellTaken();
    });
    // The grabs are paused after the handler is set, so the user can type any key into the edits.
    client_->Suspend(true);
  }
  dialog_ = dialog;
  dialog->show();  // no event loop of its own: the window runs on
}

}  // namespace orvane
