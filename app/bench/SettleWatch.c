/* Times a program as its user waits for it, from outside, under an X server: from the
 * program's start (or a key sent to it) until its picture on the screen is settled, and
 * how long its window does not answer meanwhile. Used by scripts/measure-wait.sh.
 *
 *   settle_watch [options] -- program [arguments]
 *
 * The picture is watched through the X server's damage reports on the root window: a
 * phase is settled when nothing was drawn for --quiet milliseconds (default 300), and its
 * time is that of the last drawing before that gap (a phase that is still drawing after
 * --timeout milliseconds, default 60000, ends there). Options, in the order given, after
 * the start has settled:
 *   --key KEY       a key sent through XTEST (a key name as xmodmap gives it, with
 *                   "shift+", "ctrl+" or "alt+" before it), then timed to the settled picture
 *   --hold MS       MS milliseconds of waiting, nothing measured
 *   --idle MS       MS milliseconds measured: the program's CPU time over them
 *   --least MS      the next key's phase is not settled before MS milliseconds (a
 *                   picture that waits for a device's answer: the window drawn at once
 *                   is quiet until the answer comes)
 * Other options:
 *   --ping NAME     the first top-level window whose name holds NAME is asked the window
 *                   manager's "_NET_WM_PING" question 5 ms after each answer (100 ms in an
 *                   --idle phase), which the toolkit answers from its event loop: the
 *                   longest wait for an answer in each phase is the longest time the window
 *                   did not answer
 *   --until NAME    the start is not settled before a top-level window whose name holds
 *                   NAME is shown and drawn into (a program that loads before it draws is
 *                   quiet meanwhile); what is drawn where another window of the start
 *                   was, in the 100 ms after it went away (a splash), is the uncovered
 *                   windows drawn again, and is not counted
 *   --focus NAME    before each key, that window is given the input focus
 *   --click X,Y     before the first key, a click at X,Y inside the --focus window
 *   --cpus LIST     the program runs on these processors (as taskset -c takes them)
 *   --no-x          no X server: the program's start to its end (wall and CPU time)
 *   --ping-only MS  no program: the --ping window of a program already running is asked
 *                   for MS milliseconds, or until SIGTERM or SIGINT comes; prints
 *                   "ping wall_ms=... ping_max_ms=..." (the longest wait for an answer)
 * Output: one line a phase, "NAME wall_ms=... cpu_ms=... ping_max_ms=... draws=...", then
 * the program's peak resident memory ("memory hwm_kb=... huge_kb=..."); the program is
 * ended with SIGTERM (then SIGKILL) after the last phase. Exit status 0 when
 * every phase settled, 1 otherwise, 2 on a usage error. */
#define _GNU_SOURCE
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>
#include <errno.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

/* The damage and XTEST calls, taken from their libraries at run time: their headers are
 * not in every installation that has the libraries. */
typedef XID Damage;
static Bool (*DamageQueryExtension)(Display*, int*, int*);
static Damage (*DamageCreate)(Display*, Drawable, int);
static int (*FakeKeyEvent)(Display*, unsigned int, Bool, unsigned long);
static int (*FakeButtonEvent)(Display*, unsigned int, Bool, unsigned long);
enum { kDamageReportRawRectangles = 0, kDamageNotify = 0 };
/* The damage extension's event, as its library delivers it. */
typedef struct {
  int Type;
  unsigned long Serial;
  Bool SendEvent;
  Display* Dpy;
  Drawable Drawable;
  Damage Dmg;
  int Level;
  Bool More;
  Time Timestamp;
  XRectangle Area;
  XRectangle Geometry;
} TDamageNotify;

static double Now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}

static pid_t gChild = -1;

/* CPU milliseconds of the child, all its threads; -1 when it is gone. */
static double ChildCpuMs(void) {
  char path[64], buf[1024];
  snprintf(path, sizeof path, "/proc/%d/stat", (int)gChild);
  FILE* f = fopen(path, "r");
  if (!f) return -1;
  const size_t n = fread(buf, 1, sizeof buf - 1, f);
  fclose(f);
  buf[n] = 0;
  const char* p = strrchr(buf, ')');
  unsigned long long utime = 0, stime = 0;
  if (!p || sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime, &stime) != 2) return -1;
  return (double)(utime + stime) * 1e3 / (double)sysconf(_SC_CLK_TCK);
}

static void Usage(void) {
  fprintf(stderr, "usage: settle_watch [--quiet MS] [--timeout MS] [--ping NAME] [--until NAME] [--focus NAME] [--click X,Y]\n"
                  "       [--ping-only MS] (with --ping: no program)\n"
                  "       [--cpus LIST] [--no-x] [--key KEY | --hold MS | --idle MS | --least MS]... -- program [arguments]\n");
  exit(2);
}

static int SetCpus(const char* list) {
  cpu_set_t set;
  CPU_ZERO(&set);
  const char* p = list;
  while (*p) {
    char* end;
    long a = strtol(p, &end, 10), b = a;
    if (end == p) return -1;
    if (*end == '-') {
      p = end + 1;
      b = strtol(p, &end, 10);
      if (end == p) return -1;
    }
    for (long c = a; c <= b && c < CPU_SETSIZE; ++c) CPU_SET((int)c, &set);
    p = *end == ',' ? end + 1 : end;
    if (*end && *end != ',') return -1;
  }
  return sched_setaffinity(0, sizeof set, &set);
}

static pid_t Start(char** argv, const char* cpus) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (cpus && SetCpus(cpus) != 0) _exit(126);
    execvp(argv[0], argv);
    _exit(127);
  }
  return pid;
}

/* The program without X: its start to its end. */
static int RunAlone(char** argv, const char* cpus) {
  const double t0 = Now();
  gChild = Start(argv, cpus);
  if (gChild < 0) return 1;
  int status = 0;
  struct rusage u;
  if (wait4(gChild, &status, 0, &u) != gChild) return 1;
  const double wall = Now() - t0;
  const double cpu = (double)(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
                     (double)(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
  printf("run wall_ms=%.1f cpu_ms=%.1f sys_ms=%.1f faults=%ld status=%d\n", wall, cpu,
         (double)u.ru_stime.tv_sec * 1e3 + (double)u.ru_stime.tv_usec / 1e3, u.ru_minflt,
         WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

/* ---------------------------------------------------------------- the X side */

static Display* gDisplay;
static Window gRoot;
static int gDamageEvent;
static Atom gProtocols, gPing, gNetName, gUtf8;
static const char* gPingName;
/* A start is not settled before a window whose name holds this is shown. */
static const char* gUntilName;
static double gUntilSeen = -1;
static XRectangle gUntilArea; /* where that window stands on the screen */
static int gUntilDrawn;       /* drawn into since it was shown */
static Window gUntilWindow;
/* When another window of the start went away (its splash), and where it was: the windows
 * it uncovered draw there again, which is no new picture. Drawing elsewhere in that time
 * is (a main window painted as its splash goes). */
static double gUncoveredAt = -1;
static XRectangle gUncoveredArea;
static int gUncoveredKnown;
enum { kUncoverMs = 100 };
static Window gPinged;
static unsigned long gPingSerial;
static double gPingSent = -1, gPingMax;
/* The next question goes this long after the last answer: often while a phase is timed,
 * seldom while the program is left alone, whose CPU time the answers would raise. */
static double gPingGap = 5, gPingAnswered = -1;
static long gDraws;
static double gLastDraw, gCpuAtLastDraw = -1;
static int gTrace;
static double gTraceFrom;

/* --ping-only ends early on a signal. */
static volatile sig_atomic_t gStop;
static void StopOnSignal(int Signal) {
  (void)Signal;
  gStop = 1;
}

static int IgnoreErrors(Display* d, XErrorEvent* e) {
  (void)d;
  (void)e;
  return 0;
}

static int NameHolds(Window w, const char* part) {
  int found = 0;
  unsigned char* text = NULL;
  Atom type;
  int format;
  unsigned long items, after;
  if (XGetWindowProperty(gDisplay, w, gNetName, 0, 1024, False, gUtf8, &type, &format, &items, &after, &text) ==
          Success &&
      text) {
    found = strstr((const char*)text, part) != NULL;
    XFree(text);
  }
  if (!found) {
    char* name = NULL;
    if (XFetchName(gDisplay, w, &name) && name) {
      found = strstr(name, part) != NULL;
      XFree(name);
    }
  }
  return found;
}

/* The first mapped top-level window whose name holds part, or 0. */
static Window FindWindow(const char* part) {
  Window root, parent, *children = NULL, found = 0;
  unsigned int n = 0;
  if (!XQueryTree(gDisplay, gRoot, &root, &parent, &children, &n)) return 0;
  for (unsigned int i = 0; i < n && !found; ++i) {
    XWindowAttributes a;
    if (XGetWindowAttributes(gDisplay, children[i], &a) && a.map_state == IsViewable && NameHolds(children[i], part))
      found = children[i];
  }
  if (children) XFree(children);
  return found;
}

static void SendPing(void) {
  if (!gPingName) return;
  if (!gPinged) gPinged = FindWindow(gPingName);
  if (!gPinged) return;
  XEvent e;
  memset(&e, 0, sizeof e);
  e.xclient.type = ClientMessage;
  e.xclient.window = gPinged;
  e.xclient.message_type = gProtocols;
  e.xclient.format = 32;
  e.xclient.data.l[0] = (long)gPing;
  e.xclient.data.l[1] = CurrentTime;
  e.xclient.data.l[2] = (long)++gPingSerial;
  XSendEvent(gDisplay, gPinged, False, NoEventMask, &e);
  XFlush(gDisplay);
  gPingSent = Now();
}

/* Whether w, a window just shown or renamed, is the one the start waits for. */
static void LookAtWindow(Window w) {
  XWindowAttributes a;
  if (!gUntilName || gUntilSeen >= 0 || !XGetWindowAttributes(gDisplay, w, &a) || a.map_state != IsViewable ||
      !NameHolds(w, gUntilName))
    return;
  gUntilSeen = Now();
  gUntilWindow = w;
  gUntilArea.x = (short)a.x;
  gUntilArea.y = (short)a.y;
  gUntilArea.width = (unsigned short)a.width;
  gUntilArea.height = (unsigned short)a.height;
  if (gTrace) fprintf(stderr, "%.1f window 0x%lx shown at %.1f ms\n", gUntilSeen, (unsigned long)w, gUntilSeen - gTraceFrom);
}

/* Whether a lies wholly within b. */
static int Inside(const XRectangle* a, const XRectangle* b) {
  return a->x >= b->x && a->y >= b->y && a->x + a->width <= b->x + b->width && a->y + a->height <= b->y + b->height;
}

static int Overlaps(const XRectangle* a, const XRectangle* b) {
  return a->x < b->x + b->width && b->x < a->x + a->width && a->y < b->y + b->height && b->y < a->y + a->height;
}

static void TakeEvent(XEvent* e) {
  if (e->type == CreateNotify && e->xcreatewindow.parent == gRoot) {
    /* Its name and its showing are followed: Qt names a window before or after showing it. */
    XSelectInput(gDisplay, e->xcreatewindow.window, PropertyChangeMask);
  } else if (e->type == MapNotify && e->xmap.event == gRoot) {
    LookAtWindow(e->xmap.window);
  } else if (e->type == PropertyNotify && (e->xproperty.atom == gNetName || e->xproperty.atom == XA_WM_NAME)) {
    LookAtWindow(e->xproperty.window);
  } else if (e->type == UnmapNotify && e->xunmap.event == gRoot && e->xunmap.window != gUntilWindow && gUntilName) {
    XWindowAttributes a;
    gUncoveredAt = Now();
    /* Gone already: all drawing of that time is taken for the uncovering, as before. */
    gUncoveredKnown = XGetWindowAttributes(gDisplay, e->xunmap.window, &a);
    if (gUncoveredKnown) {
      gUncoveredArea.x = (short)a.x;
      gUncoveredArea.y = (short)a.y;
      gUncoveredArea.width = (unsigned short)a.width;
      gUncoveredArea.height = (unsigned short)a.height;
    }
  } else if (e->type == gDamageEvent + kDamageNotify) {
    const TDamageNotify* d = (const TDamageNotify*)e;
    if (gUncoveredAt >= 0 && Now() - gUncoveredAt < kUncoverMs && (!gUncoveredKnown || Inside(&d->Area, &gUncoveredArea)))
      return;
    if (gUntilSeen >= 0 && Overlaps(&d->Area, &gUntilArea)) gUntilDrawn = 1;
    ++gDraws;
    gLastDraw = Now();
    gCpuAtLastDraw = ChildCpuMs();
    if (gTrace) {
      fprintf(stderr, "%.1f draw at %.1f ms: %dx%d at %d,%d\n", gLastDraw, gLastDraw - gTraceFrom, d->Area.width, d->Area.height,
              d->Area.x, d->Area.y);
    }
  } else if (e->type == ClientMessage && e->xclient.message_type == gProtocols &&
             (Atom)e->xclient.data.l[0] == gPing && (unsigned long)e->xclient.data.l[2] == gPingSerial &&
             gPingSent >= 0) {
    gPingAnswered = Now();
    if (gPingAnswered - gPingSent > gPingMax) gPingMax = gPingAnswered - gPingSent;
    if (gTrace && gPingAnswered - gPingSent > 20)
      fprintf(stderr, "%.1f ping answered after %.1f ms\n", gPingAnswered, gPingAnswered - gPingSent);
    gPingSent = -1;
  } else if (e->type == DestroyNotify && e->xdestroywindow.window == gPinged) {
    gPinged = 0;
    gPingSent = -1;
  }
}

static int WatchAtLeast(double Until, double Quiet, double Since, double Least);

/* Events until Until (ms on the clock), or until the picture has been quiet for Quiet ms
 * when Quiet > 0; pings go out meanwhile. Returns 1 when it ended quiet. */
static int Watch(double Until, double Quiet, double Since) {
  return WatchAtLeast(Until, Quiet, Since, 0);
}

/* As Watch, not settled before Least (ms on the clock). */
static int WatchAtLeast(double Until, double Quiet, double Since, double Least) {
  const int fd = ConnectionNumber(gDisplay);
  for (;;) {
    while (XPending(gDisplay)) {
      XEvent e;
      XNextEvent(gDisplay, &e);
      TakeEvent(&e);
    }
    const double now = Now();
    if (gPingSent >= 0 && now - gPingSent > gPingMax) gPingMax = now - gPingSent;
    if (gPingName && gPingSent < 0 && now - gPingAnswered >= gPingGap) SendPing();
    double last = gLastDraw > Since ? gLastDraw : Since;
    if (gUntilName && gUntilSeen > last) last = gUntilSeen;
    if (Quiet > 0 && gDraws > 0 && (!gUntilName || gUntilDrawn) && now - last >= Quiet && now >= Least) return 1;
    if (now >= Until || gStop) return 0;
    if (gChild > 0 && waitpid(gChild, NULL, WNOHANG) == gChild) {
      gChild = -1;
      return 0;
    }
    struct pollfd p = {fd, POLLIN, 0};
    poll(&p, 1, 5);
  }
}

static void Phase(const char* name, double from, double cpuFrom, int settled) {
  const double cpu = gCpuAtLastDraw;
  printf("%s wall_ms=%.1f cpu_ms=%.1f ping_max_ms=%.1f draws=%ld%s\n", name, gLastDraw > from ? gLastDraw - from : 0,
         cpu >= 0 && cpuFrom >= 0 ? cpu - cpuFrom : -1, gPingMax, gDraws, settled ? "" : " unsettled");
  fflush(stdout);
}

static void ResetPhase(void) {
  gDraws = 0;
  gLastDraw = 0;
  gCpuAtLastDraw = -1;
  gPingMax = 0;
}

/* "shift+Right" and the like: the key's code and its modifiers' codes. */
static int KeyCodes(const char* key, unsigned int* codes, int max) {
  char buf[128];
  snprintf(buf, sizeof buf, "%s", key);
  int n = 0;
  char* save = NULL;
  for (char* part = strtok_r(buf, "+", &save); part && n < max; part = strtok_r(NULL, "+", &save)) {
    const char* name = part;
    if (!strcasecmp(part, "shift")) name = "Shift_L";
    else if (!strcasecmp(part, "ctrl")) name = "Control_L";
    else if (!strcasecmp(part, "alt")) name = "Alt_L";
    const KeySym sym = XStringToKeysym(name);
    if (sym == NoSymbol) return -1;
    const KeyCode code = XKeysymToKeycode(gDisplay, sym);
    if (!code) return -1;
    codes[n++] = code;
  }
  return n;
}

static void SendKey(const unsigned int* codes, int n) {
  for (int i = 0; i < n; ++i) FakeKeyEvent(gDisplay, codes[i], True, CurrentTime);
  for (int i = n - 1; i >= 0; --i) FakeKeyEvent(gDisplay, codes[i], False, CurrentTime);
  XFlush(gDisplay);
}

static void Focus(const char* name) {
  if (!name) return;
  const Window w = FindWindow(name);
  if (w) XSetInputFocus(gDisplay, w, RevertToPointerRoot, CurrentTime);
  XSync(gDisplay, False);
}

static void Click(const char* name, const char* at) {
  int x = 0, y = 0;
  const Window w = name ? FindWindow(name) : 0;
  if (!w || sscanf(at, "%d,%d", &x, &y) != 2) return;
  XWarpPointer(gDisplay, None, w, 0, 0, 0, 0, x, y);
  FakeButtonEvent(gDisplay, 1, True, CurrentTime);
  FakeButtonEvent(gDisplay, 1, False, CurrentTime);
  XSync(gDisplay, False);
}

/* The program's peak resident memory and the part of it in huge pages, in kB. */
static void Memory(void) {
  char path[64], line[256];
  long hwm = -1, huge = -1;
  snprintf(path, sizeof path, "/proc/%d/status", (int)gChild);
  FILE* f = fopen(path, "r");
  while (f && fgets(line, sizeof line, f)) sscanf(line, "VmHWM: %ld", &hwm);
  if (f) fclose(f);
  snprintf(path, sizeof path, "/proc/%d/smaps_rollup", (int)gChild);
  f = fopen(path, "r");
  while (f && fgets(line, sizeof line, f)) sscanf(line, "AnonHugePages: %ld", &huge);
  if (f) fclose(f);
  printf("memory hwm_kb=%ld huge_kb=%ld\n", hwm, huge);
}

static void End(void) {
  if (gChild <= 0) return;
  Memory();
  kill(gChild, SIGTERM);
  for (int i = 0; i < 500; ++i) {
    if (waitpid(gChild, NULL, WNOHANG) == gChild) return;
    usleep(10000);
  }
  kill(gChild, SIGKILL);
  waitpid(gChild, NULL, 0);
}

static int LoadX(void) {
  void* damage = dlopen("libXdamage.so.1", RTLD_NOW);
  void* xtest = dlopen("libXtst.so.6", RTLD_NOW);
  if (!damage || !xtest) return 0;
  *(void**)&DamageQueryExtension = dlsym(damage, "XDamageQueryExtension");
  *(void**)&DamageCreate = dlsym(damage, "XDamageCreate");
  *(void**)&FakeKeyEvent = dlsym(xtest, "XTestFakeKeyEvent");
  *(void**)&FakeButtonEvent = dlsym(xtest, "XTestFakeButtonEvent");
  return DamageQueryExtension && DamageCreate && FakeKeyEvent && FakeButtonEvent;
}

int main(int argc, char** argv) {
  double quiet = 300, timeout = 60000;
  const char *cpus = NULL, *focus = NULL, *click = NULL;
  int noX = 0, i = 1, actions = 0;
  double pingOnly = 0;
  const char* action[256][2]; /* the phases after the start, in order: option and value */
  for (; i < argc && strcmp(argv[i], "--"); ++i) {
    const int more = i + 1 < argc;
    if (!strcmp(argv[i], "--quiet") && more) quiet = atof(argv[++i]);
    else if (!strcmp(argv[i], "--timeout") && more) timeout = atof(argv[++i]);
    else if (!strcmp(argv[i], "--ping") && more) gPingName = argv[++i];
    else if (!strcmp(argv[i], "--focus") && more) focus = argv[++i];
    else if (!strcmp(argv[i], "--click") && more) click = argv[++i];
    else if (!strcmp(argv[i], "--cpus") && more) cpus = argv[++i];
    else if (!strcmp(argv[i], "--no-x")) noX = 1;
    else if (!strcmp(argv[i], "--ping-only") && more) pingOnly = atof(argv[++i]);
    else if (!strcmp(argv[i], "--trace")) gTrace = 1;
    else if (!strcmp(argv[i], "--until") && more) gUntilName = argv[++i];
    else if ((!strcmp(argv[i], "--key") || !strcmp(argv[i], "--hold") || !strcmp(argv[i], "--idle") ||
              !strcmp(argv[i], "--least")) && more &&
             actions < 256) {
      action[actions][0] = argv[i];
      action[actions++][1] = argv[++i];
    } else Usage();
  }
  if (i + 1 >= argc && !(pingOnly > 0 && gPingName)) Usage();
  char** program = argv + i + 1;
  if (noX && pingOnly <= 0) return RunAlone(program, cpus);

  if (!LoadX() || !(gDisplay = XOpenDisplay(NULL))) {
    fprintf(stderr, "settle_watch: no X display, or no damage or XTEST library\n");
    return 2;
  }
  XSetErrorHandler(IgnoreErrors);
  gRoot = DefaultRootWindow(gDisplay);
  int damageError = 0;
  if (!DamageQueryExtension(gDisplay, &gDamageEvent, &damageError)) {
    fprintf(stderr, "settle_watch: the X server has no damage extension\n");
    return 2;
  }
  gProtocols = XInternAtom(gDisplay, "WM_PROTOCOLS", False);
  gPing = XInternAtom(gDisplay, "_NET_WM_PING", False);
  gNetName = XInternAtom(gDisplay, "_NET_WM_NAME", False);
  gUtf8 = XInternAtom(gDisplay, "UTF8_STRING", False);
  XSelectInput(gDisplay, gRoot, SubstructureNotifyMask | StructureNotifyMask);
  DamageCreate(gDisplay, gRoot, kDamageReportRawRectangles);
  XSync(gDisplay, False);
  while (XPending(gDisplay)) {
    XEvent e;
    XNextEvent(gDisplay, &e);
  }

  if (pingOnly > 0) {
    signal(SIGTERM, StopOnSignal);
    signal(SIGINT, StopOnSignal);
    ResetPhase();
    const double from = Now();
    Watch(from + pingOnly, 0, 0);
    printf("ping wall_ms=%.1f ping_max_ms=%.1f%s\n", Now() - from, gPingMax, gPinged ? "" : " no-window");
    XCloseDisplay(gDisplay);
    return gPinged ? 0 : 1;
  }

  /* The windows of a program that ended just before may still stand until the server has
   * seen its end: they are waited for (a bounded time), so that they are not taken for
   * this start's. */
  for (int tries = 0; tries < 500; ++tries) {
    if (!(gUntilName && FindWindow(gUntilName)) && !(gPingName && FindWindow(gPingName))) break;
    usleep(10000);
  }
  /* And the picture they leave behind is redrawn before the start. */
  const char* until = gUntilName;
  gUntilName = NULL;
  ResetPhase();
  gDraws = 1;
  Watch(Now() + 5000, 100, Now());
  gUntilName = until;
  int allSettled = 1;
  const double t0 = Now();
  gTraceFrom = t0;
  if (gTrace) fprintf(stderr, "%.1f exec\n", t0);
  gChild = Start(program, cpus);
  if (gChild < 0) return 1;
  ResetPhase();
  int settled = Watch(t0 + timeout, quiet, t0);
  Phase("start", t0, 0, settled);
  gUntilName = NULL;
  gUntilDrawn = 0;
  allSettled &= settled;
  int clicked = 0;
  double least = 0; /* --least: the next key's phase lasts at least this long */
  for (int a = 0; a < actions && gChild > 0; ++a) {
    const char* what = action[a][0];
    const char* value = action[a][1];
    if (!strcmp(what, "--hold")) {
      Watch(Now() + atof(value), 0, 0);
      continue;
    }
    if (!strcmp(what, "--least")) {
      least = atof(value);
      continue;
    }
    ResetPhase();
    const double cpu0 = ChildCpuMs();
    if (!strcmp(what, "--idle")) {
      const double from = Now();
      gPingGap = 100;
      Watch(from + atof(value), 0, 0);
      gPingGap = 5;
      const double cpu = ChildCpuMs(), span = Now() - from;
      printf("idle wall_ms=%.1f cpu_ms=%.1f cpu_share=%.4f ping_max_ms=%.1f draws=%ld\n", span,
             cpu >= 0 && cpu0 >= 0 ? cpu - cpu0 : -1, cpu >= 0 && cpu0 >= 0 ? (cpu - cpu0) / span : -1, gPingMax,
             gDraws);
      fflush(stdout);
      continue;
    }
    unsigned int codes[4];
    const int n = KeyCodes(value, codes, 4);
    if (n <= 0) {
      fprintf(stderr, "settle_watch: unknown key %s\n", value);
      End();
      return 2;
    }
    Focus(focus);
    if (click && !clicked) {
      clicked = 1;
      Click(focus, click);
      Watch(Now() + timeout, quiet, Now());
      ResetPhase();
    }
    const double from = Now();
    SendKey(codes, n);
    settled = WatchAtLeast(from + timeout, quiet, from, from + least);
    least = 0;
    char name[160];
    snprintf(name, sizeof name, "key:%s", value);
    Phase(name, from, cpu0, settled);
    allSettled &= settled;
  }
  End();
  XCloseDisplay(gDisplay);
  return allSettled ? 0 : 1;
}
