// One frame of the playing indicator in the real main window: what the
// animation costs per frame while a song plays (28.6 frames a second), and
// the same frame through the event loop as the frame timer delivers it.
//
//   QT_QPA_PLATFORM=offscreen build/release/bench/indicator_bench
//   xvfb-run -a build/release/bench/indicator_bench
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include "app/main_window_layout.h"
#include "core/control_ids.h"
#include "platform/toolkit/qt_picture_box.h"
#include "platform/toolkit/qt_ui.h"

namespace {

orvane::QtPictureBox* Indicator(orvane::QtUi& ui) {
  for (auto* box : ui.window()->findChildren<orvane::QtPictureBox*>())
    if (box->width() == 20 && box->height() == 20) return box;
  return nullptr;
}

// The box painted and flushed at once, with no event loop around it.
void BM_PaintFrame(benchmark::State& state) {
  orvane::QtUi ui(orvane::MainWindowLayout());
  ui.Show();
  QApplication::processEvents();
  orvane::QtPictureBox* box = Indicator(ui);
  if (!box) {
    state.SkipWithError("no indicator");
    return;
  }
  ui.SetAnimationRunning(orvane::kIndicator, true);
  for (auto _ : state) box->repaint();
}
BENCHMARK(BM_PaintFrame)->Unit(benchmark::kMicrosecond);

// A second of animation as the program runs it: the frame timer, the event
// loop, the paint and the flush. Reported per frame (CPU time of this thread).
void BM_AnimatedSecond(benchmark::State& state) {
  orvane::QtUi ui(orvane::MainWindowLayout());
  ui.Show();
  QApplication::processEvents();
  ui.SetAnimationRunning(orvane::kIndicator, state.range(0) != 0);
  for (auto _ : state) {
    QEventLoop loop;
    QTimer::singleShot(1000, &loop, &QEventLoop::quit);
    loop.exec();
  }
  state.SetItemsProcessed(state.iterations() * 1000 / 35);
}
BENCHMARK(BM_AnimatedSecond)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_AnimatedSecond)->Name("BM_AnimatedLong")->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
