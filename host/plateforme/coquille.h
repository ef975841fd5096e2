#pragma once
// The native shell: the window, its web-content view fed from the embedded content, the command
// bridge and the event loop. Two implementations: coquille_gtk.cpp (WebKitGTK, the default on
// Linux) and coquille_navigateur.cpp (a Chromium-family browser in app mode served on loopback:
// Edge on Windows, selectable on Linux); the rest of the host only sees this header.
//
// Contract of every implementation:
// - the window's page is served from the asset table under one origin of the shell's own
//   (talmek://app/, http://talmek.localhost/), HTML documents with the policy of the description
//   as a header, and a path absent from the table answers 404;
// - the page gets, before its own scripts, a global `window.__TALMEK_HOTE__` whose
//   `invoke(commande, args)` returns a Promise resolved with the command's text (null for
//   nothing) or rejected with an Error carrying the command's error text; `args` crosses as
//   JSON text, omitted meaning {};
// - web storage (IndexedDB, localStorage) persists in DossiersApplication::donnees.
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "application.h"
#include "commandes.h"
#include "hote.h"
#include "plateforme/dossiers.h"

namespace talmek {

struct ErreurCoquille : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Coquille {
 public:
  virtual ~Coquille() = default;

  /** The commands the page can invoke. Fill it before creating the window. Handlers run on
   *  worker threads, possibly several at once. */
  virtual RegistreCommandes& commandes() = 0;

  /** Keeps the shared states alive as long as the shell. */
  virtual void partagerEtats(EtatsPartages etats) = 0;

  /** Adds a script run in every top-level document of the window, after the bridge. */
  virtual void ajouterScriptDemarrage(std::string source) = 0;

  /** Creates and shows a window; throws ErreurCoquille. */
  virtual void creerFenetre(const DescriptionFenetre& fenetre) = 0;

  /** Runs the event loop on the calling thread until every window is closed. */
  virtual void executer() = 0;
};

struct OptionsCoquille {
  /** The browser of the browser shell; none: the WebKitGTK window (Linux). */
  std::optional<std::string> navigateur;
};

/** Creates the shell; throws ErreurCoquille (no display, unusable folders, ...). */
std::unique_ptr<Coquille> creerCoquille(const DescriptionApplication& description, const DossiersApplication& dossiers,
                                        const OptionsCoquille& options = {});

std::unique_ptr<Coquille> creerCoquilleNavigateur(const DescriptionApplication& description,
                                                  const DossiersApplication& dossiers, std::string navigateur);
#if !defined(_WIN32)
std::unique_ptr<Coquille> creerCoquilleGtk(const DescriptionApplication& description, const DossiersApplication& dossiers);
#endif

}  // namespace talmek
