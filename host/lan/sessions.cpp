/*
 * Session bookkeeping for Wi-Fi collaborators over the shared `EtatPartageWifi`: sessions are
 * stored by the SHA-256 hex digest of their token, never the token itself, and are matched with
 * constant-time comparison. `verifierSession` is the gate for each authenticated request; it
 * refuses with 401, marks sessions revoked as it finds them expired, idle or tied to an unusable
 * account, and on success refreshes the last activity. `ouvrirSession` applies the per-account
 * bounds when a login adds a session, and `revoquerSessionsSansCompteActif` re-checks every
 * session after the accounts change. The accounts are raw JSON objects searched by their text
 * `id`.
 */
#include "sessions.h"

#include <algorithm>

#include "jeton.h"

namespace talmek::lan {

// Linear scan returning the first account whose `id` matches; the pointer stays valid only while
// `comptes` is not resized.
json* trouverCompteParId(json& comptes, std::string_view id) {
  for (auto& c : comptes)
    if (auto v = lireTexte(c, "id"); v && *v == id) return &c;
  return nullptr;
}

bool estProprietaire(const json& compte) { return lireTexte(compte, "role") == "proprietaire"; }

bool compteActif(const json& compte) { return lireBooleen(compte, "actif").value_or(false); }

json compteSansSecrets(const json& compte) {
  // A non-object input yields an object holding only the three emptied secret fields.
  json c = compte.is_object() ? compte : json::object();
  c["sel_hex"] = "";
  c["pin_hash_hex"] = "";
  c["mot_de_passe_hash_hex"] = "";
  return c;
}

json versJson(const Session& s) {
  // "token" carries the digest, so the status never exposes a usable token.
  json j{{"token", s.empreinte},
         {"compte_id", s.compte_id},
         {"identifiant", s.identifiant},
         {"nom_complet", s.nom_complet},
         {"role", s.role},
         {"device_label", s.device_label},
         {"cree_le_ms", s.cree_le_ms},
         {"expire_le_ms", s.expire_le_ms},
         {"revoquee", s.revoquee}};
  // Omitted when the session was never used, which `sessionDepuisJson` reads back as absent.
  if (s.derniere_activite_ms) j["derniere_activite_ms"] = *s.derniere_activite_ms;
  return j;
}

std::optional<Session> sessionDepuisJson(const json& o) {
  auto empreinte = lireTexte(o, "token");
  // A session without a digest could never be matched, so it is dropped.
  if (!empreinte || empreinte->empty()) return std::nullopt;
  Session s;
  s.empreinte = *empreinte;
  s.compte_id = texteOuVide(o, "compte_id");
  s.identifiant = texteOuVide(o, "identifiant");
  s.nom_complet = texteOuVide(o, "nom_complet");
  s.role = lireTexte(o, "role").value_or("operateur");
  s.device_label = lireTexte(o, "device_label").value_or("Appareil collaborateur");
  s.cree_le_ms = lireEntier(o, "cree_le_ms").value_or(0);
  s.derniere_activite_ms = lireEntier(o, "derniere_activite_ms");
  s.expire_le_ms = lireEntier(o, "expire_le_ms").value_or(0);
  s.revoquee = lireBooleen(o, "revoquee").value_or(false);
  return s;
}

bool estActive(const Session& s, std::int64_t maintenant) {
  // A session with no recorded activity counts as inactive here.
  if (s.revoquee || maintenant >= s.expire_le_ms || !s.derniere_activite_ms) return false;
  // A clock that went backwards gives a negative gap, clamped to 0 so it cannot shorten the idle
  // time.
  std::int64_t inactif = std::max<std::int64_t>(0, maintenant - *s.derniere_activite_ms);
  return inactif <= kInactiviteMaxMs;
}

json sessionsActives(const EtatPartageWifi& etat, std::int64_t maintenant) {
  json liste = json::array();
  for (const auto& s : etat.sessions)
    if (estActive(s, maintenant)) liste.push_back(versJson(s));
  return liste;
}

VerificationSession verifierSession(EtatPartageWifi& etat, std::string_view jeton, std::int64_t maintenant) {
  VerificationSession v;
  // Every early return below is a refusal; only the full path sets 200.
  v.code = 401;
  if (jeton.empty()) {
    v.erreur = "Jeton de session manquant.";
    return v;
  }
  // The client sends the raw token; only its digest is stored, so it is hashed before comparing.
  const std::string empreinte = sha256Hex(jeton);
  Session* session = nullptr;
  for (auto& s : etat.sessions)
    if (egalTempsConstant(s.empreinte, empreinte)) {
      session = &s;
      break;
    }
  if (!session) {
    v.erreur = "Session inconnue ou expirée.";
    return v;
  }
  if (session->revoquee) {
    // A session closed because its account went away on a snapshot says so, as the account check would.
    switch (session->motif) {
      case Session::Motif::CompteRevoque: v.erreur = "Ce compte a été révoqué par le Propriétaire."; break;
      case Session::Motif::CompteAbsent: v.erreur = "Compte collaborateur introuvable."; break;
      case Session::Motif::CompteProprietaire: v.erreur = std::string(kMessageProprietaireWifi); break;
      case Session::Motif::TropDeSessions:
        v.erreur = "Session fermée : ce compte s'est connecté depuis trop d'appareils. Reconnectez-vous.";
        break;
      case Session::Motif::Aucun: v.erreur = "Session révoquée par le Propriétaire."; break;
    }
    return v;
  }
  if (session->expire_le_ms < maintenant) {
    session->revoquee = true;
    v.erreur = "Session expirée (durée maximale de 24 heures atteinte).";
    return v;
  }
  // With no recorded activity the whole of `maintenant` counts as idle time.
  std::int64_t inactif = session->derniere_activite_ms
                             ? std::max<std::int64_t>(0, maintenant - *session->derniere_activite_ms)
                             : maintenant;
  if (inactif > kInactiviteMaxMs) {
    session->revoquee = true;
    v.erreur = "Session expirée après 5 minutes d'inactivité.";
    return v;
  }
  json* compte = trouverCompteParId(etat.comptes, session->compte_id);
  // The session is left unrevoked here: an account that reappears makes it usable again.
  if (!compte) {
    v.erreur = "Compte collaborateur introuvable.";
    return v;
  }
  if (!compteActif(*compte)) {
    session->revoquee = true;
    v.erreur = "Ce compte a été révoqué par le Propriétaire.";
    return v;
  }
  if (estProprietaire(*compte)) {
    session->revoquee = true;
    session->motif = Session::Motif::CompteProprietaire;
    v.erreur = std::string(kMessageProprietaireWifi);
    return v;
  }
  // Only a successful check extends the idle window; the returned pointers point into `etat` and
  // are invalidated when `ouvrirSession` rebuilds the list.
  session->derniere_activite_ms = maintenant;
  v.code = 200;
  v.session = session;
  v.compte = compte;
  return v;
}

bool revoquerSession(EtatPartageWifi& etat, std::string_view jetonOuEmpreinte) {
  if (jetonOuEmpreinte.empty()) return false;
  // The owner's screen holds digests (from the status); a raw token is accepted as well.
  const std::string empreinte = sha256Hex(jetonOuEmpreinte);
  bool trouvee = false;
  for (auto& s : etat.sessions)
    if (egalTempsConstant(s.empreinte, jetonOuEmpreinte) || egalTempsConstant(s.empreinte, empreinte)) {
      s.revoquee = true;
      trouvee = true;
    }
  return trouvee;
}

void revoquerSessionsSansCompteActif(EtatPartageWifi& etat) {
  for (auto& s : etat.sessions) {
    // Already revoked sessions keep their original reason.
    if (s.revoquee) continue;
    json* compte = trouverCompteParId(etat.comptes, s.compte_id);
    if (!compte || !compteActif(*compte)) {
      s.revoquee = true;
      s.motif = compte ? Session::Motif::CompteRevoque : Session::Motif::CompteAbsent;
    } else if (estProprietaire(*compte)) {
      s.revoquee = true;
      s.motif = Session::Motif::CompteProprietaire;
    }
  }
}

void ouvrirSession(EtatPartageWifi& etat, Session nouvelle, std::int64_t maintenant) {
  // Open means not revoked and not past expiry; inactivity is not considered.
  auto ouverte = [&](const Session& s) { return !s.revoquee && s.expire_le_ms > maintenant; };
  // The account's sessions, oldest first (the list is in creation order).
  std::vector<std::size_t> duCompte;
  for (std::size_t i = 0; i < etat.sessions.size(); ++i)
    if (etat.sessions[i].compte_id == nouvelle.compte_id) duCompte.push_back(i);
  std::size_t ouvertes = 0;
  for (std::size_t i : duCompte) ouvertes += ouverte(etat.sessions[i]) ? 1 : 0;
  // Closes the oldest open ones until one slot is left for the new session; e.g. bound 3 with 3
  // open closes the oldest, leaving 2 plus the new one. With a bound of 0 every open one is
  // closed, yet the new one is still added.
  for (std::size_t i : duCompte) {
    if (ouvertes < etat.bornes.sessionsOuvertesParCompte) break;
    Session& s = etat.sessions[i];
    if (!ouverte(s)) continue;
    s.revoquee = true;
    s.motif = Session::Motif::TropDeSessions;
    --ouvertes;
  }
  // Closed sessions beyond the account's share are forgotten, oldest first.
  std::size_t enTrop = duCompte.size() + 1 > etat.bornes.sessionsGardeesParCompte ? duCompte.size() + 1 - etat.bornes.sessionsGardeesParCompte : 0;
  std::vector<bool> oublier(etat.sessions.size(), false);
  for (std::size_t i : duCompte)
    if (enTrop > 0 && !ouverte(etat.sessions[i])) {
      oublier[i] = true;
      --enTrop;
    }
  std::vector<Session> gardees;
  gardees.reserve(etat.sessions.size() + 1);
  // Rebuilding keeps creation order, with the new session last, which the oldest-first loops above
  // rely on.
  for (std::size_t i = 0; i < etat.sessions.size(); ++i)
    if (!oublier[i]) gardees.push_back(std::move(etat.sessions[i]));
  gardees.push_back(std::move(nouvelle));
  etat.sessions = std::move(gardees);
}

}  // namespace talmek::lan
