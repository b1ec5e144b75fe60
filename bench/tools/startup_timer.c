// SPDX-License-Identifier: GPL-3.0-or-later
/* Times a program's start-up as the X server sees it: starts the program,
 * waits for a top-level window whose title contains a given text to be
 * mapped, then for the first drawing into it (reported by the DAMAGE
 * extension, which sees the program's image reach the window). Prints, in
 * milliseconds from the start of the process, when the window was mapped and
 * first painted, and the program's resident size then; then ends the program.
 *
 *   kukurina_startup_timer [-t TITLE | -T TITLE] [-w MS] -- PROGRAM [ARGS...]
 *
 * -t matches any window whose title contains TITLE, -T only that title.
 * -w MS waits that long after the first paint before reading the resident
 * size (the program may still be settling). Output, one line:
 *   map_ms=... paint_ms=... rss_kb=... */
#define _GNU_SOURCE
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>

#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

/* The window's title, as UTF-8 (_NET_WM_NAME, else WM_NAME); caller frees. */
static char* title_of(Display* d, Window w)
{
    Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    Atom net_name = XInternAtom(d, "_NET_WM_NAME", False);
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char* data = NULL;
    if (XGetWindowProperty(d, w, net_name, 0, 1024, False, utf8, &type, &format, &n, &after, &data) == Success && data
        && n > 0)
        return (char*)data;
    if (data)
        XFree(data);
    char* name = NULL;
    if (XFetchName(d, w, &name) && name)
        return name;
    return NULL;
}

static long rss_kb(pid_t pid)
{
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/status", (int)pid);
    FILE* f = fopen(path, "r");
    if (!f)
        return -1;
    char line[256];
    long kb = -1;
    while (fgets(line, sizeof line, f))
        if (sscanf(line, "VmRSS: %ld kB", &kb) == 1)
            break;
    fclose(f);
    return kb;
}

/* Windows of the program may go away while we watch them: ignore the errors. */
static int ignore_error(Display* d, XErrorEvent* e)
{
    (void)d;
    (void)e;
    return 0;
}

int main(int argc, char** argv)
{
    const char* want = "";
    int settle_ms = 0;
    int exact = 0;
    int i = 1;
    for (; i < argc; ++i) {
        if (!strcmp(argv[i], "-t") && i + 1 < argc)
            want = argv[++i];
        else if (!strcmp(argv[i], "-T") && i + 1 < argc) {
            want = argv[++i];
            exact = 1;
        } else if (!strcmp(argv[i], "-w") && i + 1 < argc)
            settle_ms = atoi(argv[++i]);
        else if (!strcmp(argv[i], "--")) {
            ++i;
            break;
        } else
            break;
    }
    if (i >= argc) {
        fprintf(stderr, "usage: %s [-t TITLE | -T TITLE] [-w MS] -- PROGRAM [ARGS...]\n", argv[0]);
        return 2;
    }
    Display* d = XOpenDisplay(NULL);
    if (!d) {
        fprintf(stderr, "cannot open the display\n");
        return 2;
    }
    int damage_event, damage_error;
    if (!XDamageQueryExtension(d, &damage_event, &damage_error)) {
        fprintf(stderr, "the X server has no DAMAGE extension\n");
        return 2;
    }
    XSetErrorHandler(ignore_error);
    Window root = DefaultRootWindow(d);
    XSelectInput(d, root, SubstructureNotifyMask);
    XSync(d, False);

    const double t0 = now_ms();
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[i], argv + i);
        _exit(127);
    }

    /* Damage is watched from each window's creation on, so no drawing can
     * slip in between its mapping and our request. */
    Window target = 0;
    double map_ms = -1, paint_ms = -1;
    const int fd = ConnectionNumber(d);
    const char* debug = getenv("STARTUP_TIMER_DEBUG");
    while (paint_ms < 0) {
        if (now_ms() - t0 > 60000) {
            fprintf(stderr, "timed out\n");
            break;
        }
        if (!XPending(d)) {
            struct pollfd p = {fd, POLLIN, 0};
            if (poll(&p, 1, 20000) <= 0) {
                fprintf(stderr, "timed out\n");
                break;
            }
            int status;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                fprintf(stderr, "the program ended before it painted\n");
                return 1;
            }
        }
        XEvent e;
        XNextEvent(d, &e);
        const double t = now_ms() - t0;
        if (e.type == CreateNotify && e.xcreatewindow.parent == root) {
            XDamageCreate(d, e.xcreatewindow.window, XDamageReportNonEmpty);
        } else if (e.type == MapNotify && e.xmap.event == root && !target) {
            char* title = title_of(d, e.xmap.window);
            if (debug)
                fprintf(stderr, "%.1f ms: mapped 0x%lx \"%s\"\n", t, e.xmap.window, title ? title : "");
            if (title && (exact ? !strcmp(title, want) : strstr(title, want) != NULL)) {
                target = e.xmap.window;
                map_ms = t;
            }
            if (title)
                XFree(title);
        } else if (e.type == damage_event + XDamageNotify) {
            const XDamageNotifyEvent* de = (const XDamageNotifyEvent*)&e;
            if (debug)
                fprintf(stderr, "%.1f ms: damage 0x%lx %dx%d+%d+%d\n", t, de->drawable, de->area.width, de->area.height,
                        de->area.x, de->area.y);
            if (target && de->drawable == target)
                paint_ms = t;
            /* Take the damage so the next drawing reports again. */
            XDamageSubtract(d, de->damage, None, None);
        }
    }
    if (settle_ms > 0)
        usleep((useconds_t)settle_ms * 1000);
    const long rss = rss_kb(pid);
    printf("map_ms=%.1f paint_ms=%.1f rss_kb=%ld\n", map_ms, paint_ms, rss);
    fflush(stdout);
    kill(pid, SIGTERM);
    waitpid(pid, NULL, 0);
    XCloseDisplay(d);
    return paint_ms < 0;
}
