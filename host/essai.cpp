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
    rapport.violations = violations;
    await hote.invoke('essai_rapport', { rapport: JSON.stringify(rapport) });
  };
  executer().catch((e) => hote.invoke('essai_rapport', { rapport: JSON.stringify({ echec: String(e) }) }));
})();
)JS";

}  // namespace

std::optional<std::string> installerEssai(RegistreCommandes& registre, const LectureEnvironnement& env) {
  const auto fichier = env(kVariableEssai);
  if (!fichier) return std::nullopt;
  registre.enregistrer("essai_rapport", {{"rapport", TypeArgument::Texte}},
                       [chemin = *fichier](const nlohmann::json& args) -> ResultatCommande {
                         const auto texte = args.at("rapport").get<std::string>();
                         std::ofstream sortie(cheminUtf8(chemin), std::ios::binary | std::ios::trunc);
                         sortie << texte;
                         sortie.close();
                         if (!sortie) throw ErreurCommande("Écriture du rapport impossible : " + std::string(std::strerror(errno)));
                         return texte;
                       });
  return std::string(kScriptEssai);
}

}  // namespace talmek
