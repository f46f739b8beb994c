// SPDX-License-Identifier: Zlib
/* Asks the X window on screen with the given name to close, as a window
   manager's close button does (WM_DELETE_WINDOW). Exit status 1 when there is
   none. Hidden windows are passed over: the show hides its window before its
   last box, which has the same name. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <string.h>

/* Compares the bytes of WM_NAME whatever their encoding: SDL's message boxes
   mark theirs UTF-8, which XFetchName does not read. */
static int has_name(Display* display, Window window, const char* name) {
    XTextProperty property;
    if (!XGetWMName(display, window, &property)) return 0;
    int same = property.value && property.format == 8 && property.nitems == strlen(name) &&
               memcmp(property.value, name, property.nitems) == 0;
    if (property.value) XFree(property.value);
    return same;
}

static int is_on_screen(Display* display, Window window) {
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

static Window find_window(Display* display, Window window, const char* name) {
    if (has_name(display, window, name) && is_on_screen(display, window)) return window;
    Window root, parent, *children = NULL;
    unsigned int count = 0;
    Window found = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count && !found; ++i) found = find_window(display, children[i], name);
        if (children) XFree(children);
    }
    return found;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: x_close_window NAME\n");
        return 2;
    }
    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "x_close_window: no display\n");
        return 1;
    }
    Window window = find_window(display, DefaultRootWindow(display), argv[1]);
    if (!window) {
        fprintf(stderr, "x_close_window: no window named %s on screen\n", argv[1]);
        XCloseDisplay(display);
        return 1;
    }
    XEvent event;
    memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XCloseDisplay(display);
    return 0;
}
