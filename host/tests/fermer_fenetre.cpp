// Asks an X11 window to close the way a window manager does: a WM_PROTOCOLS client message
// carrying WM_DELETE_WINDOW.   fermer_fenetre <window id, decimal or 0x hex>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage : fermer_fenetre <identifiant de fenêtre>\n");
    return 2;
  }
  const Window fenetre = std::strtoul(argv[1], nullptr, 0);
  Display* affichage = XOpenDisplay(nullptr);
  if (affichage == nullptr) {
    std::fprintf(stderr, "fermer_fenetre : affichage inaccessible\n");
    return 1;
  }
  XEvent evenement{};
  evenement.xclient.type = ClientMessage;
  evenement.xclient.window = fenetre;
  evenement.xclient.message_type = XInternAtom(affichage, "WM_PROTOCOLS", False);
  evenement.xclient.format = 32;
  evenement.xclient.data.l[0] = static_cast<long>(XInternAtom(affichage, "WM_DELETE_WINDOW", False));
  evenement.xclient.data.l[1] = CurrentTime;
  const Status envoye = XSendEvent(affichage, fenetre, False, NoEventMask, &evenement);
  XSync(affichage, False);
  XCloseDisplay(affichage);
  return envoye != 0 ? 0 : 1;
}
