/*
 * Installs an opt-in self-test. When the environment names a report file, it registers a command
 * that writes text into that file and hands back a page script for injection. The script runs once
 * per top-level document. It waits up to 20 s (400 polls of 50 ms) until the element with id root
 * shows text and no loading marker remains. It then gathers start-up timings, page facts, the CSP
 * header of index.html, the status of a fetch for a file that does not exist, bridge round-trip
 * and refusal results, a file save, localStorage and IndexedDB counters, the journal-worker check
 * and any CSP violations. Everything goes out as one JSON string through the same command; if the
 * script throws, a report holding only echec is sent instead.
 */
#include "essai.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "plateforme/chemins.h"

namespace talmek {
namespace {

// Runs once per top-level document. The report is written when the page has painted and shows
// text, or after 20 s at the latest.
constexpr const char* kScriptEssai = R"JS((() => {
  const debut = performance.timeOrigin + performance.now();
  // Anything the content-security policy refused while the page started.
  const violations = [];
  document.addEventListener('securitypolicyviolation', (e) => {
    violations.push(e.effectiveDirective + ' ' + (e.blockedURI || '') + ' ' + (e.sourceFile || '') + ':' + e.lineNumber);
  });
  const hote = window.__TALMEK_HOTE__;
  const attendre = (ms) => new Promise((r) => setTimeout(r, ms));
  const premierRendu = () => new Promise((resolve) => {
    const vu = performance.getEntriesByName('first-contentful-paint')[0];
    if (vu) return resolve(vu.startTime);
    try {
      new PerformanceObserver((liste) => {
        const e = liste.getEntriesByName('first-contentful-paint')[0];
        if (e) resolve(e.startTime);
      }).observe({ type: 'paint', buffered: true });
    } catch (_) { /* no paint timing: fall back below */ }
    // Fallback: two animation frames after the page shows text.
    const image = () => requestAnimationFrame(() => requestAnimationFrame(() => resolve(null)));
    setTimeout(image, 20000);
  });
  const compteurIndexedDb = () => new Promise((resolve) => {
    const ouverture = indexedDB.open('talmek-essai', 1);
    ouverture.onupgradeneeded = () => ouverture.result.createObjectStore('compteur');
    ouverture.onerror = () => resolve('erreur : ' + ouverture.error);
    ouverture.onsuccess = () => {
      const base = ouverture.result;
      const tx = base.transaction('compteur', 'readwrite', { durability: 'strict' });
      const magasin = tx.objectStore('compteur');
      let precedent = null;
      const lecture = magasin.get('n');
      lecture.onsuccess = () => { precedent = lecture.result ?? null; magasin.put((precedent ?? 0) + 1, 'n'); };
      tx.oncomplete = () => { base.close(); resolve(precedent); };
      tx.onerror = () => resolve('erreur : ' + tx.error);
    };
  });
  // The application's journal check by its two workers, on a two-entry journal of a base of its
  // own: the workers' script is found in the page's module, started as the application starts
  // it, and opens the base itself. Reports the result, or why there was none.
  const travailleurJournal = async () => {
    const principal = document.querySelector('script[type="module"][src]');
    if (!principal) return 'pas de module principal';
    const nom = (await (await fetch(principal.src)).text()).match(/journal\.worker-[\w-]+\.js/);
    if (!nom) return 'script des travailleurs introuvable';
    const base = await new Promise((ok, echec) => {
      const o = indexedDB.open('talmek-essai-journal', 1);
      o.onupgradeneeded = () => o.result.createObjectStore('journal', { keyPath: 'id' }).createIndex('horodatage', 'horodatage');
      o.onsuccess = () => ok(o.result);
      o.onerror = () => echec(o.error);
    });
    // Two chained entries, one in each worker's half of the keys.
    const entrees = [];
    let precedent = '0'.repeat(64);
    for (const [id, horodatage] of [['5a0e0000-0000-4000-8000-000000000000', '2026-01-01T00:00:00.000Z'], ['c3e10000-0000-4000-8000-000000000000', '2026-01-01T00:00:01.000Z']]) {
      const e = { id, hash_precedent: precedent, horodatage, utilisateur: 'essai', action: 'essai', cible: '', details: '' };
      const texte = [e.hash_precedent, e.horodatage, e.utilisateur, e.action, e.cible, e.details].join('|');
      const empreinte = new Uint8Array(await crypto.subtle.digest('SHA-256', new TextEncoder().encode(texte)));
      precedent = e.hash_courant = Array.from(empreinte, (o) => o.toString(16).padStart(2, '0')).join('');
      entrees.push(e);
    }
    await new Promise((ok, echec) => {
      const tx = base.transaction('journal', 'readwrite');
      for (const e of entrees) tx.objectStore('journal').put(e);
      tx.oncomplete = ok;
      tx.onerror = () => echec(tx.error);
    });
    base.close();
    const url = new URL('./assets/' + nom[0], location.href);
    const travailleurs = [new Worker(url, { type: 'module' }), new Worker(url, { type: 'module' })];
    try {
      return await new Promise((ok) => {
        setTimeout(() => ok('aucune réponse en 10 s'), 10000);
        for (const w of travailleurs) w.onerror = (ev) => ok('erreur : ' + (ev.message || 'démarrage refusé'));
        travailleurs[0].onmessage = (m) => { if (!('suivi' in m.data)) ok(m.data); };
        const canal = new MessageChannel();
        travailleurs[0].postMessage({ role: 'coordinateur', base: 'talmek-essai-journal', plage: { haut: '8' }, port: canal.port1 }, [canal.port1]);
        travailleurs[1].postMessage({ role: 'lecteur', base: 'talmek-essai-journal', plage: { bas: '8' }, port: canal.port2 }, [canal.port2]);
      });
    } finally {
      for (const w of travailleurs) w.terminate();
    }
  };
  const refus = async (commande, args) => {
    try { await hote.invoke(commande, args); return 'résolu'; }
    catch (e) { return (e instanceof Error ? 'Error: ' : 'autre: ') + (e && e.message !== undefined ? e.message : String(e)); }
  };
  const executer = async () => {
    const rapport = { scriptMs: debut, origineMs: performance.timeOrigin, adresse: location.href };
    const peint = premierRendu();
    if (document.readyState === 'loading') await new Promise((r) => document.addEventListener('DOMContentLoaded', r, { once: true }));
    const racine = () => (document.getElementById('root')?.textContent ?? '').trim();
    // The application's first screen, past its loading message (20 s at most).
    const chargement = () => document.querySelector('[data-testid="chargement"]') !== null;
    for (let i = 0; i < 400 && (racine() === '' || chargement()); i++) await attendre(50);
    const fcp = await peint;
    rapport.premierRenduMs = fcp === null ? null : performance.timeOrigin + fcp;
    rapport.finMs = performance.timeOrigin + performance.now();
    rapport.texteRacine = racine().slice(0, 300);
    rapport.titreDocument = document.title;
    rapport.encodage = document.characterSet;
    rapport.contexteSecurise = window.isSecureContext;
    const reponseIndex = await fetch('./index.html', { cache: 'no-store' });
    rapport.politiqueEntete = reponseIndex.headers.get('content-security-policy');
    rapport.statutAbsent = (await fetch('./essai-absent.txt', { cache: 'no-store' })).status;
    rapport.echo = await hote.invoke('essai_rapport', { rapport: 'aller-retour é ✓' });
    rapport.refus = {
      inconnue: await refus('essai_absente'),
      manquant: await refus('essai_rapport'),
      type: await refus('essai_rapport', { rapport: 12 }),
    };
    try {
      rapport.fichier = await hote.invoke('enregistrer_fichier_local', {
        dossierApp: 'TALMEK Flotix', nomFichier: 'essai coquille é.txt',
        contenuBase64: 'Y29udGVudSBkZSBs\nJ2Vzc2Fp', ouvrirApres: false,
      });
    } catch (e) { rapport.fichier = 'refus : ' + (e && e.message); }
    rapport.localStoragePrecedent = localStorage.getItem('talmek-essai');
    localStorage.setItem('talmek-essai', String(Number(rapport.localStoragePrecedent ?? 0) + 1));
    rapport.indexedDbPrecedent = await compteurIndexedDb();
    try { rapport.travailleurJournal = await travailleurJournal(); }
    catch (e) { rapport.travailleurJournal = 'échec : ' + e; }
    rapport.violations = violations;
    await hote.invoke('essai_rapport', { rapport: JSON.stringify(rapport) });
  };
  executer().catch((e) => hote.invoke('essai_rapport', { rapport: JSON.stringify({ echec: String(e) }) }));
})();
)JS";

}  // namespace

// When the variable is absent, nothing is registered and no script is returned, so a normal run
// neither exposes essai_rapport nor injects anything. The returned script calls essai_rapport
// itself, so it is only usable together with this registration.
std::optional<std::string> installerEssai(RegistreCommandes& registre, const LectureEnvironnement& env) {
  const auto fichier = env(kVariableEssai);
  if (!fichier) return std::nullopt;
  // The single declared text argument is what the script probes with its deliberate bad calls: one
  // with no arguments, then one with the number 12. It records whether each call resolves and, if
  // not, whether it fails as an Error.
  registre.enregistrer("essai_rapport", {{"rapport", TypeArgument::Texte}},
                       [chemin = *fichier](const nlohmann::json& args) -> ResultatCommande {
                         const auto texte = args.at("rapport").get<std::string>();
                         // Binary mode with truncation makes each report replace the previous one
                         // byte for byte. The file therefore ends up holding only the last text
                         // sent: the script's first call, the round-trip text, is overwritten by
                         // the full JSON report.
                         std::ofstream sortie(cheminUtf8(chemin), std::ios::binary | std::ios::trunc);
                         sortie << texte;
                         // Closing before testing the stream makes a failure while flushing on
                         // close count too. A failed open, write or close all leave the stream
                         // failed and turn into an ErreurCommande carrying strerror(errno).
                         sortie.close();
                         if (!sortie) throw ErreurCommande("Écriture du rapport impossible : " + std::string(std::strerror(errno)));
                         // Answering with the exact text lets the report show whether the text,
                         // including its accented and symbol characters, survived the round trip
                         // through the bridge.
                         return texte;
                       });
  // A fresh copy of the script each call. Its file-saving probe passes base64 content with an
  // embedded line break and a file name containing a space and an accented letter, and it records
  // either the result or the refusal message.
  return std::string(kScriptEssai);
}

}  // namespace talmek
