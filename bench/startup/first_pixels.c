/* Waits until given colours show on the screen and prints when each first
 * did, on the CLOCK_MONOTONIC clock that the benchmark driver also reads
 * (Python's time.monotonic).
 *
 * Usage: startup_first_pixels TIMEOUT_SECONDS RRGGBB [RRGGBB ...]
 * Prints "ready" once connected to the X server, then "<index> <seconds>" for
 * each colour the first time it shows (index counts from 0 in the order
 * given), and ends once the last colour showed, or prints "timeout". It reads
 * one row of the root window through the middle of the screen, where both
 * programs' windows lie wherever the window manager puts them; one row keeps
 * each look cheap for the X server, which is busy drawing the very windows
 * being timed. */

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <stdio.h>
#include <stdlib.h>
#include <time.h>

enum { most_colours = 8 };

static double now_seconds(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

/* Marks in `seen` each of the colours the row holds; answers whether the
 * last one is among them. */
static int look(Display* display, Window root, int width, int y, const unsigned long* colours, int count,
                int* seen, double at) {
    XImage* image = XGetImage(display, root, 0, y, (unsigned)width, 1, AllPlanes, ZPixmap);
    if (image == NULL)
        return 0;
    for (int x = 0; x < width; ++x) {
        unsigned long pixel = XGetPixel(image, x, 0) & 0xffffffUL;
        for (int i = 0; i < count; ++i) {
            if (!seen[i] && pixel == colours[i]) {
                seen[i] = 1;
                printf("%d %.6f\n", i, at);
            }
        }
    }
    fflush(stdout);
    XDestroyImage(image);
    return seen[count - 1];
}

int main(int argc, char** argv) {
    if (argc < 3 || argc - 2 > most_colours) {
        fprintf(stderr, "usage: %s TIMEOUT_SECONDS RRGGBB [RRGGBB ...] (at most %d colours)\n", argv[0],
                most_colours);
        return 2;
    }
    double timeout = strtod(argv[1], NULL);
    int count = argc - 2;
    unsigned long colours[most_colours];
    int seen[most_colours] = {0};
    for (int i = 0; i < count; ++i)
        colours[i] = strtoul(argv[i + 2], NULL, 16);

    Display* display = XOpenDisplay(NULL);
    if (display == NULL) {
        fprintf(stderr, "cannot open display\n");
        return 1;
    }
    Window root = DefaultRootWindow(display);
    int screen = DefaultScreen(display);
    int width = DisplayWidth(display, screen);
    int middle = DisplayHeight(display, screen) / 2;

    printf("ready\n");
    fflush(stdout);

    double deadline = now_seconds() + timeout;
    const struct timespec pause = {0, 2000000}; /* 2 ms between looks */
    while (now_seconds() < deadline) {
        if (look(display, root, width, middle, colours, count, seen, now_seconds())) {
            XCloseDisplay(display);
            return 0;
        }
        nanosleep(&pause, NULL);
    }
    printf("timeout\n");
    XCloseDisplay(display);
    return 0;
}
