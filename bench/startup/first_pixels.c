/* Waits until a given colour shows on the screen and prints when it did, on
 * the CLOCK_MONOTONIC clock that the benchmark driver also reads (Python's
 * time.monotonic).
 *
 * Usage: startup_first_pixels RRGGBB TIMEOUT_SECONDS
 * Prints "ready" once connected to the X server, then either the time in
 * seconds or "timeout". It reads one row of the root window through the
 * middle of the screen, where both programs' windows lie wherever the window
 * manager puts them; one row keeps each look cheap for the X server, which
 * is busy drawing the very windows being timed. */

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static double now_seconds(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

static int row_has_colour(Display* display, Window root, int width, int y, unsigned long colour) {
    XImage* image = XGetImage(display, root, 0, y, (unsigned)width, 1, AllPlanes, ZPixmap);
    if (image == NULL)
        return 0;
    int found = 0;
    for (int x = 0; x < width && !found; ++x)
        found = (XGetPixel(image, x, 0) & 0xffffffUL) == colour;
    XDestroyImage(image);
    return found;
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s RRGGBB TIMEOUT_SECONDS\n", argv[0]);
        return 2;
    }
    unsigned long colour = strtoul(argv[1], NULL, 16);
    double timeout = strtod(argv[2], NULL);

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
        if (row_has_colour(display, root, width, middle, colour)) {
            printf("%.6f\n", now_seconds());
            XCloseDisplay(display);
            return 0;
        }
        nanosleep(&pause, NULL);
    }
    printf("timeout\n");
    XCloseDisplay(display);
    return 0;
}
