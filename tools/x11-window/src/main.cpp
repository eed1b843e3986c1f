// x11-window close TITLE
//   Sends WM_DELETE_WINDOW to every window titled TITLE (WM_NAME or _NET_WM_NAME) that takes it, as a
//   window manager's close button does. Exit 0 when at least one was asked, 1 when none was found, 2 on a
//   usage or display error. DISPLAY names the display.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Reads at most 1024 32-bit units, which is 4096 bytes, so a longer value comes back cut. A
// property that is missing or has a type other than `type` gives an empty string.
std::string text_property(Display* display, Window window, Atom property, Atom type) {
  Atom actual_type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, property, 0, 1024, False, type, &actual_type, &format, &count,
                         &remaining, &data) != Success ||
      data == nullptr) {
    return {};
  }
  // `count` is in items of `format` bits, which equals bytes for 8-bit text. The copy is made
  // before XFree releases Xlib's buffer.
  std::string value(reinterpret_cast<const char*>(data), count);
  XFree(data);
  return value;
}

bool takes_delete(Display* display, Window window, Atom delete_window) {
  Atom* protocols = nullptr;
  int count = 0;
  // A zero status means the window has no WM_PROTOCOLS list, so it takes no delete message.
  if (XGetWMProtocols(display, window, &protocols, &count) == 0) return false;
  bool found = false;
  for (int index = 0; index < count; ++index) found = found || protocols[index] == delete_window;
  XFree(protocols);
  return found;
}

// The windows below `parent`, depth first: toolkits often put their titled window one level down.
void collect(Display* display, Window parent, int depth, std::vector<Window>& out) {
  Window root = 0;
  Window up = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display, parent, &root, &up, &children, &count) == 0) return;
  for (unsigned int index = 0; index < count; ++index) {
    // A window goes in before its descendants, and `parent` itself is never added. `depth` is the
    // number of further levels to descend, so 0 still lists the direct children.
    out.push_back(children[index]);
    if (depth > 0) collect(display, children[index], depth - 1, out);
  }
  if (children != nullptr) XFree(children);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || std::string_view(argv[1]) != "close") {
    std::fprintf(stderr, "usage: x11-window close TITLE\n");
    return 2;
  }
  const std::string title = argv[2];
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "x11-window: cannot open the display\n");
    return 2;
  }
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  const Atom net_name = XInternAtom(display, "_NET_WM_NAME", False);
  const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  const Atom delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);

  std::vector<Window> windows;
  // Depth 2 gives three levels: the root's children (2), their children (1) and the next level
  // (0).
  collect(display, DefaultRootWindow(display), 2, windows);
  int asked = 0;
  for (const Window window : windows) {
    // Titles must match byte for byte. WM_NAME is read with any type because clients may store it
    // as STRING, COMPOUND_TEXT or another encoding.
    const bool titled = text_property(display, window, net_name, utf8) == title ||
                        text_property(display, window, XA_WM_NAME, AnyPropertyType) == title;
    if (!titled || !takes_delete(display, window, delete_window)) continue;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = protocols;
    // Format 32 selects the `data.l` view of the payload, with the protocol atom first and the
    // timestamp second.
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(delete_window);
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window.
    XSendEvent(display, window, False, NoEventMask, &event);
    ++asked;
  }
  XFlush(display);
  XCloseDisplay(display);
  // `asked` counts messages sent, not windows that closed; the program doesn't wait for a
  // response.
  if (asked == 0) {
    std::fprintf(stderr, "x11-window: no window titled \"%s\" takes WM_DELETE_WINDOW\n", title.c_str());
    return 1;
  }
  return 0;
}
