// The floor for the start-up figures: the least a Qt 6 Widgets program with
// one top-level window of Orvane's size costs, built with the project's flags.
// bench/startup.sh starts it beside the program and divides by its figures.
//
//   floor_window [TITLE]     the title defaults to "OrvaneFloor"
#include <QApplication>
#include <QString>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication toolkit(argc, argv);
  QWidget window;
  window.setWindowTitle(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("OrvaneFloor"));
  window.setFixedSize(426, 212);  // the main window's client area
  window.show();
  return QApplication::exec();
}
