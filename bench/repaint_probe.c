// Measures, from the X server's side, how long a window takes to draw itself
// again after being uncovered, and how long a close request takes to end it.
//
//   repaint_probe find TITLE              prints the window id once it maps
//   repaint_probe watch WIN SECONDS       covers the window with a magenta
//       override-redirect window every 250 ms, uncovers it, and times until no
//       magenta is left (the window has repainted). Xvfb keeps no backing
//       store, so only the program can draw that area again. Prints one line
//       per probe ("ms") and at the end the longest and the median.
//   repaint_probe close WIN               sends WM_DELETE_WINDOW, as a window
//       manager does for the title bar's close button and Alt+F4
#define _GNU_SOURCE
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static double NowMs(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static int Magenta(XImage* im) {
  for (int y = 0; y < im->height; y += 2)
    for (int x = 0; x < im->width; x += 2)
      if ((XGetPixel(im, x, y) & 0xffffff) == 0xff00ff) return 1;
  return 0;
}

// The window may close while it is watched: the watch ends there.
static int gone = 0;
static int OnError(Display* d, XErrorEvent* e) {
  (void)d;
  (void)e;
  gone = 1;
  return 0;
}

static int Cmp(const void* a, const void* b) {
  double d = *(const double*)a - *(const double*)b;
  return d < 0 ? -1 : d > 0;
}

static Window FindTitled(Display* d, Window w, const char* title) {
  char* name = NULL;
  if (XFetchName(d, w, &name) && name) {
    int hit = strcmp(name, title) == 0;
    XFree(name);
    XWindowAttributes a;
    if (hit && XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable) return w;
  }
  Window root, parent, *kids = NULL;
  unsigned n = 0;
  if (!XQueryTree(d, w, &root, &parent, &kids, &n)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < n && !found; ++i) found = FindTitled(d, kids[i], title);
  if (kids) XFree(kids);
  return found;
}

int main(int argc, char** argv) {
  Display* d = XOpenDisplay(NULL);
  if (!d || argc < 3) return 2;
  Window root = DefaultRootWindow(d);
  XSetErrorHandler(OnError);
  if (strcmp(argv[1], "find") == 0) {
    for (int i = 0; i < 3000; ++i) {
      Window w = FindTitled(d, root, argv[2]);
      if (w) {
        printf("%lu\n", w);
        return 0;
      }
      usleep(10000);
    }
    return 1;
  }
  Window target = strtoul(argv[2], NULL, 0);
  if (strcmp(argv[1], "close") == 0) {
    XEvent e = {0};
    e.xclient.type = ClientMessage;
    e.xclient.window = target;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = XInternAtom(d, "WM_DELETE_WINDOW", False);
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, target, False, NoEventMask, &e);
    XFlush(d);
    return 0;
  }
  if (strcmp(argv[1], "watch") != 0 || argc < 4) return 2;
  const double seconds = atof(argv[3]);
  double lat[4096];
  int n = 0;
  const double end = NowMs() + seconds * 1000;
  XSetWindowAttributes sa;
  sa.override_redirect = True;
  sa.background_pixel = 0xff00ff;
  while (NowMs() < end && n < 4096) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, target, &a) || gone) break;
    int x, y;
    Window child;
    XTranslateCoordinates(d, target, root, 0, 0, &x, &y, &child);
    Window cover = XCreateWindow(d, root, x, y, a.width, a.height, 0, CopyFromParent, InputOutput,
                                 CopyFromParent, CWOverrideRedirect | CWBackPixel, &sa);
    XMapRaised(d, cover);
    XSync(d, False);
    usleep(20000);
    XDestroyWindow(d, cover);
    XSync(d, False);
    const double t0 = NowMs();
    double t = t0;
    for (;;) {
      XImage* im = XGetImage(d, root, x, y, a.width, a.height, AllPlanes, ZPixmap);
      const int left = im ? Magenta(im) : 0;
      if (im) XDestroyImage(im);
      t = NowMs();
      if (!left || gone || t > end + 60000) break;
      usleep(2000);
    }
    lat[n++] = t - t0;
    printf("%.0f ms\n", t - t0);
    fflush(stdout);
    usleep(250000);
  }
  if (n == 0) return 1;
  double sorted[4096];
  memcpy(sorted, lat, n * sizeof(double));
  qsort(sorted, n, sizeof(double), Cmp);
  printf("probes %d  longest %.0f ms  median %.0f ms\n", n, sorted[n - 1], sorted[n / 2]);
  return 0;
}
