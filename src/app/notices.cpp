/*
 * Shows a non-blocking plain-text notice; while one is open, later calls only replace its text and
 * raise it.
 */
#include "app/notices.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

namespace orvane {

void ShowNotice(QWidget* window, const std::string& text) {
  static QPointer<QMessageBox> open;
  if (!open) {
    open = new QMessageBox(window);
    open->setObjectName(QStringLiteral("notice"));
    // Closing deletes the box and nulls the guarded pointer, so the next call builds a new one.
    open->setAttribute(Qt::WA_DeleteOnClose);
    open->setWindowTitle(QStringLiteral("Orvane"));
    open->setIcon(QMessageBox::Information);
    open->setTextFormat(Qt::PlainText);
    open->setStandardButtons(QMessageBox::Ok);
    open->setWindowModality(Qt::NonModal);
  }
  open->setText(QString::fromStdString(text));
  open->open();
  open->raise();
}

}  // namespace orvane
