#!/usr/bin/python3
"""Runs the store benchmark page in WebKitGTK 4.1, the desktop window's engine, and prints its figures.

    python3 bench/store/webkit.py <built page folder> [payments read] [journal entries]

Needs a display (run.sh starts it under xvfb-run) and Debian's gir1.2-webkit2-4.1 and python3-gi.
The page is served on loopback and its data kept in a temporary profile on disk, as the desktop
window keeps its own. Asserts nothing.
"""
import functools
import http.server
import json
import os
import shutil
import sys
import tempfile
import threading

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("WebKit2", "4.1")
from gi.repository import GLib, Gtk, WebKit2  # noqa: E402

racine = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/bench-store")
n_lecture = int(sys.argv[2]) if len(sys.argv) > 2 else 10_000
n_journal = int(sys.argv[3]) if len(sys.argv) > 3 else 100_000


class Silencieux(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


serveur = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Silencieux, directory=racine))
threading.Thread(target=serveur.serve_forever, daemon=True).start()
url = f"http://127.0.0.1:{serveur.server_address[1]}/"

profil = tempfile.mkdtemp(prefix="talmek-banc-webkit-")
donnees = WebKit2.WebsiteDataManager(base_data_directory=profil, base_cache_directory=os.path.join(profil, "cache"))
contexte = WebKit2.WebContext.new_with_website_data_manager(donnees)
vue = WebKit2.WebView(web_context=contexte)
fenetre = Gtk.OffscreenWindow()
fenetre.add(vue)
fenetre.show_all()

boucle = GLib.MainLoop()
etat = {"erreur": None}


def appeler(corps, suite):
    """Awaits `corps` (the body of an async function) in the page, then calls suite(result)."""

    def fini(v, res):
        try:
            valeur = v.call_async_javascript_function_finish(res)
            suite(json.loads(valeur.to_json(0)) if not valeur.is_undefined() else None)
        except Exception as e:  # noqa: BLE001 - reported, then the loop stops
            etat["erreur"] = e
            boucle.quit()

    vue.call_async_javascript_function(corps, -1, None, None, None, None, fini)


def charge():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def f(x):
    return f"{x:9.2f}"


etapes = []


def suivante(_=None):
    if etapes:
        etapes.pop(0)()
    else:
        boucle.quit()


def attendre_banc():
    appeler(
        "for (let i = 0; i < 600 && window.banc === undefined; i++) await new Promise((ok) => setTimeout(ok, 50));"
        " return window.banc !== undefined;",
        lambda pret: suivante() if pret else (etat.update(erreur=RuntimeError("page du banc absente")), boucle.quit()),
    )


def sauvegardes(durabilite, cible):
    def etape():
        def afficher(r):
            print(
                f"enregistrerFiche x{r['n']} ({durabilite:<7}, table de {r['taille']} fiches) : médiane {f(r['medianeMs'])} ms"
                f"  p95 {f(r['p95Ms'])} ms  max {f(r['maxMs'])} ms  (objectif médiane < {cible} ms)",
                flush=True,
            )
            suivante()

        appeler(f"return await window.banc.sauvegardes({json.dumps(durabilite)}, 1000, {n_lecture});", afficher)

    return etape


def lecture():
    def lu(r):
        print(
            f"lireTable {r['lues']} fiches : première (lecture de la base) {f(r['premiereMs'])} ms"
            f"  suivantes (copie de la page) médiane {f(r['medianeMs'])} ms  max {f(r['maxMs'])} ms  (objectif < 200 ms)",
            flush=True,
        )
        suivante()

    appeler(f"await window.banc.preparerLecture({n_lecture}); return await window.banc.lecture();", lu)


def journal():
    def verifie(v):
        r = v["resultat"]
        print(
            f"verifierJournal {r['total']} entrées (intact={str(r['intact']).lower()}) : première {f(v['premiereMs'])} ms"
            f"  médiane {f(v['medianeMs'])} ms  max {f(v['maxMs'])} ms  (objectif < 8000 ms pour 300 000 entrées)",
            flush=True,
        )
        print(
            f"verifierJournal : progression annoncée {v['avis']} fois, jusqu'à {v['pourcent']} % ; plus long écart entre deux"
            f" tours de minuterie de la page pendant les vérifications {f(v['ecartMaxMs'])} ms (page réactive : objectif < 100 ms)",
            flush=True,
        )
        suivante()

    appeler(f"await window.banc.preparerJournal({n_journal}); return await window.banc.verification();", verifie)


print(f"Banc du magasin local (WebKitGTK {WebKit2.get_major_version()}.{WebKit2.get_minor_version()}.{WebKit2.get_micro_version()}, moteur de la fenêtre de bureau)")
print(f"Charge de la machine au départ (1, 5, 15 min) : {charge()}", flush=True)
etapes += [sauvegardes("relaxed", 5), sauvegardes("strict", 20), lecture, journal]
vue.connect("load-changed", lambda v, e: attendre_banc() if e == WebKit2.LoadEvent.FINISHED else None)
vue.load_uri(url)
try:
    boucle.run()
finally:
    serveur.shutdown()
    shutil.rmtree(profil, ignore_errors=True)
print(f"Charge de la machine à la fin : {charge()}")
if etat["erreur"] is not None:
    print(f"Échec du banc : {etat['erreur']}", file=sys.stderr)
    sys.exit(1)
