// SPDX-License-Identifier: Zlib
/* Counts how often the screen's contents change over some seconds. With one
   program drawing and one image put per presented frame (as Mesa's software
   OpenGL does on Xvfb), that is the frames it presents, whatever the program
   and without its help. Prints the count and the mean milliseconds a frame.
     x_count_frames SECONDS
     x_count_frames --until N SECONDS
   The second form waits until the screen has changed N times, for at most
   SECONDS: status 0 once it has, 1 (with the count) when the time ran out;
   tests wait so for a program to be drawing. */
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>
#include <time.h>

static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

int main(int argc, char** argv) {
    long until = 0;
    if (argc == 4 && strcmp(argv[1], "--until") == 0) {
        until = atol(argv[2]);
    } else if (argc != 2) {
        fprintf(stderr, "usage: x_count_frames [--until N] SECONDS\n");
        return 2;
    }
    const double seconds = atof(argv[argc - 1]);
    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "x_count_frames: no display\n");
        return 1;
    }
    int damage_event, damage_error;
    if (!XDamageQueryExtension(display, &damage_event, &damage_error)) {
        fprintf(stderr, "x_count_frames: the X server has no DAMAGE\n");
        return 1;
    }
    Damage damage = XDamageCreate(display, DefaultRootWindow(display), XDamageReportNonEmpty);
    XFlush(display);
    long changes = 0;
    const double end = now() + seconds;
    for (double left; (left = end - now()) > 0 && (until == 0 || changes < until);) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == damage_event + XDamageNotify) {
                ++changes;
                XDamageSubtract(display, damage, None, None);
            }
        }
        XFlush(display);
        fd_set fds;
        FD_ZERO(&fds);
        FD_SET(ConnectionNumber(display), &fds);
        struct timeval wait = {(time_t)left, (suseconds_t)((left - (time_t)left) * 1e6)};
        select(ConnectionNumber(display) + 1, &fds, NULL, NULL, &wait);
    }
    XCloseDisplay(display);
    if (until) {
        if (changes >= until) return 0;
        fprintf(stderr, "x_count_frames: the screen changed %ld times in %.1f s, not %ld\n", changes, seconds, until);
        return 1;
    }
    printf("%ld frames in %.1f s, %.2f ms a frame\n", changes, seconds, changes ? seconds * 1000 / changes : 0.0);
    return 0;
}
