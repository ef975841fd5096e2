#include "partage_wifi.h"

#include <system_error>

#include "../actifs.h"
#include "../commandes.h"
#include "../plateforme/chemins.h"
#include "../plateforme/dossiers.h"
#include "../nom.h"
#include "api.h"
#include "fichier_etat.h"
#include "jeton.h"
#include "instantane.h"
#include "mutations.h"
#include "sessions.h"

namespace talmek::lan {

namespace {

ReponseHttp reponseTexte(int code, std::string corps) { return {code, std::string(kTypeTexte), std::move(corps)}; }

InstantaneLu lireInstantaneOuRefuser(std::string_view texte, const TextesAnciens& anciens) {
  if (!profondeurAuPlus(texte, kProfondeurJsonMax + kProfondeurEnveloppe))
    throw ErreurCommande("Snapshot JSON invalide : données trop imbriquées.");
  try {
    return lireInstantane(texte, anciens);
  } catch (const json::exception& e) {
    throw ErreurCommande(std::string("Snapshot JSON invalide : ") + e.what());
  }
}

// Once the rows are read (each its own copy, or the text held so far), the snapshot's text is
// freed before the new rows are installed beside the old ones.
void liberer(std::string& texte) { std::string().swap(texte); }

constexpr std::string_view kHoteRefuse = "Adresse de serveur non reconnue : requête refusée.";

}  // namespace

std::optional<std::filesystem::path> dossierApplicationParDefaut() {
  try {
    return cheminUtf8(dossiersApplication(systemeCourant(), environnementProcessus()).donnees);
  } catch (const ErreurDossiers&) {
    return std::nullopt;
  }
}

bool hoteAutorise(const RequeteHttp& r) {
  if (!r.hotePresent || r.portLocal == 0) return false;
  std::string hote = enMinusculesAscii(r.hote);
  std::size_t deuxPoints = hote.rfind(':');
  if (deuxPoints == std::string::npos) return false;
  if (hote.substr(deuxPoints + 1) != std::to_string(r.portLocal)) return false;
  std::string nom = hote.substr(0, deuxPoints);
  return nom == "127.0.0.1" || nom == "localhost" || (!r.adresseLocale.empty() && nom == r.adresseLocale);
}

PartageWifi::PartageWifi(OptionsPartageWifi options)
    : options_(std::move(options)), limiteur_(options_.limitation) {
  etat_.bornes = options_.bornes;
  etat_.epoque = aleatoireHex(4);
  contenu_.actifs = options_.actifs ? options_.actifs : LecteurActifs([](std::string_view chemin) {
    return ::talmek::lireActif(chemin);
  });
  contenu_.dossierSecours = options_.dossierSecours;
  contenu_.marquerEntree = true;
  serveur_ = std::make_unique<ServeurHttp>(options_.connexions, [this](RequeteHttp& r) { return traiter(r); });
}

PartageWifi::~PartageWifi() {
  actif_->store(false);
  serveur_.reset();
}

void PartageWifi::partagerDrapeau(std::shared_ptr<std::atomic<bool>> drapeau) {
  std::lock_guard verrou(verrou_);
  if (!drapeau || actif_->load()) return;
  serveur_->attendreBoucle();
  drapeau->store(false);
  actif_ = std::move(drapeau);
}

std::optional<std::filesystem::path> PartageWifi::cheminFichierEtat() const {
  if (!options_.dossierApplication) return std::nullopt;
  return *options_.dossierApplication / nettoyerNom(etat_.identifiant_paquet, "com.talmek.app") / "wifi_state.json";
}

std::optional<PartageWifi::Ecriture> PartageWifi::preparerEcriture() {
  auto chemin = cheminFichierEtat();
  if (!chemin) return std::nullopt;
  return Ecriture{std::move(*chemin), morceauxFichierEtat(etat_), ++generation_};
}

void PartageWifi::ecrire(const std::optional<Ecriture>& ecriture) {
  if (!ecriture) return;
  // Each content holds everything before it: when a newer one is written, this one is too.
  std::lock_guard verrou(verrouFichier_);
  if (ecriture->generation <= generationEcrite_) return;
  ecrireFichierEtat(ecriture->chemin, ecriture->morceaux);
  generationEcrite_ = ecriture->generation;
}

void PartageWifi::restaurer() {
  auto chemin = cheminFichierEtat();
  if (!chemin) return;
  if (auto contenu = lireFichierEtat(*chemin)) restaurerFichierEtat(etat_, *contenu, options_.horloge());
}

TextesAnciens PartageWifi::textesAnciens() {
  // Read while the snapshot is parsed, outside the lock: each table's texts are taken under it.
  return [this](const std::string& table) {
    std::vector<std::shared_ptr<const std::string>> textes;
    std::lock_guard verrou(verrou_);
    if (auto it = etat_.tables.find(table); it != etat_.tables.end()) {
      textes.reserve(it->second.size());
      for (const auto& l : it->second) textes.push_back(l.texte);
    }
    return textes;
  };
}

std::string PartageWifi::demarrer(std::int64_t port, std::string snapshotJson) {
  // Parsing reads nothing of the state: done before taking the lock. An invalid snapshot is
  // left out (the server starts with what it has).
  std::optional<InstantaneLu> instantane;
  if (profondeurAuPlus(snapshotJson, kProfondeurJsonMax + kProfondeurEnveloppe)) {
    try {
      instantane = lireInstantane(snapshotJson, textesAnciens());
    } catch (const json::exception&) {
    }
  }
  const std::size_t empreinte = std::hash<std::string_view>{}(snapshotJson);
  const std::size_t taille = snapshotJson.size();
  liberer(snapshotJson);
  Restes restes;  // freed after the lock is released (declared first, destroyed last)
  std::lock_guard verrou(verrou_);
  if (instantane) {
    restes = appliquerInstantane(etat_, std::move(*instantane));
    etat_.empreinteInstantane = empreinte;
    etat_.tailleInstantane = taille;
    etat_.tireDepuisInstantane = false;
  }
  if (!etat_.fichierRestaure) {
    // Read once per process: afterwards memory is ahead of the file (activity is not written).
    etat_.fichierRestaure = true;
    restaurer();
  }
  if (actif_->load()) return versTexte(statut(etat_, true, options_.horloge()));
  serveur_->attendreBoucle();
  Ecoute ecoute = demarrerEcoute(static_cast<std::uint16_t>(port), options_.sonde);
  if (!ecoute.erreur.empty()) throw ErreurCommande(ecoute.erreur);
  etat_.ip = ecoute.ip;
  etat_.port = ecoute.port;
  actif_->store(true);
  try {
    serveur_->lancer(std::move(ecoute.socket), actif_);
  } catch (const std::system_error& e) {
    actif_->store(false);
    throw ErreurCommande(std::string("Impossible de démarrer le serveur Wi-Fi local : ") + e.what());
  }
  return versTexte(statut(etat_, true, options_.horloge()));
}

void PartageWifi::arreter() { actif_->store(false); }

std::string PartageWifi::statutTexte() {
  std::lock_guard verrou(verrou_);
  return versTexte(statut(etat_, actif_->load(), options_.horloge()));
}

std::string PartageWifi::majInstantane(std::string snapshotJson) {
  // The main device republishes after every pull, mostly the same text: that is not parsed again.
  const std::size_t empreinte = std::hash<std::string_view>{}(snapshotJson);
  const std::size_t taille = snapshotJson.size();
  {
    std::lock_guard verrou(verrou_);
    if (empreinte == etat_.empreinteInstantane && taille == etat_.tailleInstantane &&
        !etat_.tireDepuisInstantane) {
      ++etat_.revision;
      return versTexte(json{{"ok", true}, {"revision", etat_.revision}});
    }
  }
  std::string resultat;
  {
    InstantaneLu instantane = lireInstantaneOuRefuser(snapshotJson, textesAnciens());
    liberer(snapshotJson);
    Restes restes;  // freed after the lock is released (declared first, destroyed last)
    std::lock_guard verrou(verrou_);
    restes = appliquerInstantane(etat_, std::move(instantane));
    etat_.empreinteInstantane = empreinte;
    etat_.tailleInstantane = taille;
    etat_.tireDepuisInstantane = false;
    resultat = versTexte(json{{"ok", true}, {"revision", etat_.revision}});
  }
  return resultat;
}

std::string PartageWifi::majInstantanePartiel(std::string snapshotJson) {
  std::string resultat;
  {
    InstantaneLu partiel = lireInstantaneOuRefuser(snapshotJson, textesAnciens());
    liberer(snapshotJson);
    Restes restes;  // freed after the lock is released (declared first, destroyed last)
    std::lock_guard verrou(verrou_);
    restes = appliquerInstantane(etat_, std::move(partiel), true);
    // The state no longer matches the last whole snapshot's text: the next one is read again.
    etat_.tireDepuisInstantane = true;
    resultat = versTexte(json{{"ok", true}, {"revision", etat_.revision}});
  }
  return resultat;
}

std::string PartageWifi::tirer() {
  std::optional<Ecriture> ecriture;
  std::string resultat;
  {
    std::lock_guard verrou(verrou_);
    // The pending changes stay (until acknowledged); the account and invitation changes go.
    bool remisUneFois = !etat_.modificationsComptes.empty() || !etat_.modificationsInvitations.empty();
    resultat = versTexte(tirerMutations(etat_, options_.horloge()));
    if (remisUneFois) ecriture = preparerEcriture();
  }
  ecrire(ecriture);
  return resultat;
}

std::string PartageWifi::acquitter(std::string_view opUuidsJson) {
  const auto invalide = [](std::string_view raison) {
    return ErreurCommande("Acquittement invalide : " + std::string(raison));
  };
  // The list comes from the page: bounded before it is read.
  if (opUuidsJson.size() > kOctetsAcquittementMax) throw invalide("liste trop volumineuse.");
  std::optional<json> liste = lireJsonBorne(opUuidsJson, 1);
  if (!liste || !liste->is_array()) throw invalide("une liste d'identifiants d'opération est attendue.");
  if (liste->size() > kAcquittementsMax)
    throw invalide("au plus " + std::to_string(kAcquittementsMax) + " identifiants à la fois.");
  std::vector<std::string> ops;
  ops.reserve(liste->size());
  for (auto& op : *liste) {
    if (!op.is_string()) throw invalide("une liste d'identifiants d'opération est attendue.");
    ops.push_back(std::move(op.get_ref<std::string&>()));
  }
  std::optional<Ecriture> ecriture;
  json resultat;
  {
    std::lock_guard verrou(verrou_);
    const std::size_t retirees = acquitterMutations(etat_, ops);
    if (retirees > 0) ecriture = preparerEcriture();
    resultat = json{{"ok", true},
                    {"acquittees", retirees},
                    {"en_attente", etat_.mutations.size()},
                    {"revision", etat_.revision}};
  }
  ecrire(ecriture);
  return versTexte(resultat);
}

void PartageWifi::revoquer(std::string_view jeton) {
  std::optional<Ecriture> ecriture;
  {
    std::lock_guard verrou(verrou_);
    revoquerSession(etat_, jeton);
    ecriture = preparerEcriture();
  }
  ecrire(ecriture);
}

ReponseHttp PartageWifi::traiter(RequeteHttp& requete) {
  if (!hoteAutorise(requete)) {
    if (requete.chemin.starts_with("/api/"))
      return {403, std::string(kTypeJson), versTexte(json{{"ok", false}, {"erreur", kHoteRefuse}})};
    return reponseTexte(403, std::string(kHoteRefuse));
  }
  if (auto refus = controlerCorps(requete)) return *refus;
  if (requete.methode == "OPTIONS") return reponseTexte(204, "");
  if (estRouteApi(requete.methode, requete.chemin)) {
    // The state file is composed under the lock and written after it, before the answer leaves.
    std::optional<ReponseHttp> reponse;
    std::optional<Ecriture> ecriture;
    std::optional<PlanGzip> plan;
    {
      std::lock_guard verrou(verrou_);
      bool aEcrire = false;
      ContexteApi contexte{etat_, limiteur_, options_.horloge(), [&aEcrire] { aEcrire = true; }};
      reponse = traiterApi(contexte, requete);
      if (aEcrire) ecriture = preparerEcriture();
      plan = std::move(contexte.planGzip);
    }
    ecrire(ecriture);
    if (plan) {
      // What earlier polls did not compress yet is compressed here, outside the lock, then kept.
      reponse->morceaux = executerPlanGzip(*plan);
      if (!plan->travaux.empty()) {
        std::lock_guard verrou(verrou_);
        garderPlanGzip(etat_, *plan);
      }
    }
    return std::move(*reponse);
  }
  if (requete.methode == "GET" || requete.methode == "HEAD") return servirStatique(requete, contenu_);
  return reponseTexte(405, "Method Not Allowed");
}

}  // namespace talmek::lan
