// Which shell the executable opens: the browser shell when a browser was chosen (always on
// Windows), the WebKitGTK window otherwise.
#include "plateforme/coquille.h"

namespace talmek {

std::unique_ptr<Coquille> creerCoquille(const DescriptionApplication& description, const DossiersApplication& dossiers,
                                        const OptionsCoquille& options) {
  if (options.navigateur) return creerCoquilleNavigateur(description, dossiers, *options.navigateur);
#if defined(_WIN32)
  throw ErreurCoquille("aucun navigateur");
#else
  return creerCoquilleGtk(description, dossiers);
#endif
}

}  // namespace talmek
