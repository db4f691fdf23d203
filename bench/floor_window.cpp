// The floors for the start-up figures: the least a Qt 6 Widgets program with
// one top-level window of Orvane's size costs, built with the project's
// flags, doing as much of the program's own start-up work as it is told:
//
//   floor_window [--pointer] [--label] [--https URL CAFILE] [TITLE]
//
//   (a) no option      the bare window
//   (b) --pointer      and every 100 ms the least a docking tick must do:
//                      the screens read once (their places, work areas and
//                      pixel ratios), Qt's pending requests written out, and
//                      the window's place and the pointer asked together on
//                      an X connection of its own (one round trip)
//   (c) --label --https URL CAFILE
//                      one CJK label in the player's font, and one HTTPS GET
//                      through libcurl once the window is shown (libcurl
//                      opened then, as the program opens it)
//
// The title defaults to "OrvaneFloor". bench/startup.sh starts them beside
// the program and divides by their figures.
#include <curl/curl.h>
#include <dlfcn.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QRect>
#include <QScreen>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// One GET, its body thrown away; libcurl opened now, not before main.
void FetchOnce(const std::string& url, const std::string& caFile) {
  void* lib = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) return;
  using Init = CURL* (*)();
  using SetOpt = CURLcode (*)(CURL*, CURLoption, ...);
  using Perform = CURLcode (*)(CURL*);
  using Cleanup = void (*)(CURL*);
  auto init = reinterpret_cast<Init>(dlsym(lib, "curl_easy_init"));
  auto setopt = reinterpret_cast<SetOpt>(dlsym(lib, "curl_easy_setopt"));
  auto perform = reinterpret_cast<Perform>(dlsym(lib, "curl_easy_perform"));
  auto cleanup = reinterpret_cast<Cleanup>(dlsym(lib, "curl_easy_cleanup"));
  if (!init || !setopt || !perform || !cleanup) return;
  CURL* easy = init();
  if (easy == nullptr) return;
  using Sink = size_t (*)(char*, size_t, size_t, void*);
  Sink sink = [](char*, size_t size, size_t count, void*) { return size * count; };
  setopt(easy, CURLOPT_URL, url.c_str());
  setopt(easy, CURLOPT_CAINFO, caFile.c_str());
  setopt(easy, CURLOPT_WRITEFUNCTION, sink);
  setopt(easy, CURLOPT_TIMEOUT_MS, 5000L);
  perform(easy);
  cleanup(easy);
}

}  // namespace

int main(int argc, char** argv) {
  bool pointer = false, label = false;
  std::string url, caFile;
  QString title = QStringLiteral("OrvaneFloor");
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--pointer") == 0) {
      pointer = true;
    } else if (std::strcmp(argv[i], "--label") == 0) {
      label = true;
    } else if (std::strcmp(argv[i], "--https") == 0 && i + 2 < argc) {
      url = argv[++i];
      caFile = argv[++i];
    } else {
      title = QString::fromLocal8Bit(argv[i]);
    }
  }
  int toolkitArgc = 1;
  QApplication toolkit(toolkitArgc, argv);
  QWidget window;
  window.setWindowTitle(title);
  window.setFixedSize(426, 212);  // the main window's client area
  if (label) {
    auto* text = new QLabel(QStringLiteral("当前暂无歌词"), &window);
    QFont font;
    font.setFamilies({QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("WenQuanYi Zen Hei"),
                      QApplication::font().family()});
    font.setPixelSize(14);
    text->setFont(font);
    text->setGeometry(18, 85, 263, 24);
  }
  window.show();

  xcb_connection_t* x = nullptr;
  QTimer tick;
  auto* qtX11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  if (pointer && qtX11 != nullptr) {
    x = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
    xcb_connection_t* qt = qtX11->connection();
    const auto id = static_cast<xcb_window_t>(window.winId());
    QObject::connect(&tick, &QTimer::timeout, [x, qt, root, id] {
      // Nothing is made of them: the reading is the cost.
      qreal seen = 0;
      for (const QScreen* s : QGuiApplication::screens()) {
        const QRect g = s->geometry(), a = s->availableGeometry();
        seen += g.width() + g.x() + a.height() + a.y() + s->devicePixelRatio();
      }
      asm volatile("" : : "g"(seen));
      xcb_flush(qt);
      const auto place = xcb_translate_coordinates(x, id, root, 0, 0);
      const auto where = xcb_query_pointer(x, root);
      std::free(xcb_translate_coordinates_reply(x, place, nullptr));
      std::free(xcb_query_pointer_reply(x, where, nullptr));
    });
    tick.start(100);
  }
  if (!url.empty()) {
    QTimer::singleShot(0, [url, caFile] { FetchOnce(url, caFile); });
  }
  const int code = QApplication::exec();
  if (x != nullptr) xcb_disconnect(x);
  return code;
}
