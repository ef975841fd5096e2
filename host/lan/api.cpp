/*
 * Serves the LAN team server's JSON API. traiterApi dispatches on exact method and path to one
 * handler per route, and each handler works on the shared state and attempt limiter held in
 * ContexteApi while the caller already holds the lock. Salt, join and login consult the
 * per-address limiter first, count failures through it and refuse owner or revoked accounts. Login
 * then compares hashes in constant time and opens a session keyed by the SHA-256 of a fresh token.
 * Snapshot and mutate require a valid session; handlers that change state call persister, and a
 * gzip snapshot leaves a plan in the context for the caller to finish.
 */
#include "api.h"

#include <array>

#include "jeton.h"
#include "instantane.h"
#include "mutations.h"
#include "sessions.h"

namespace talmek::lan {

namespace {

// Method and path of one route. kRoutes lists the same seven pairs that traiterApi dispatches, so
// a route added to one must also be added to the other for estRouteApi to agree.
struct Route {
  std::string_view methode, chemin;
};
constexpr std::array<Route, 7> kRoutes{{{"GET", "/api/wifi/info"},
                                        {"GET", "/api/wifi/salt"},
                                        {"POST", "/api/wifi/rejoindre"},
                                        {"POST", "/api/wifi/login"},
                                        {"GET", "/api/wifi/snapshot"},
                                        {"POST", "/api/wifi/mutate"},
                                        {"POST", "/api/wifi/logout"}}};

// Every API answer is JSON: the status code, the JSON content type and the serialised body.
ReponseHttp enJson(int code, const json& corps) { return {code, std::string(kTypeJson), versTexte(corps)}; }
// Refusals share one shape, {"ok": false, "erreur": message}, whatever the status code.
ReponseHttp refus(int code, std::string_view message) {
  return enJson(code, json{{"ok", false}, {"erreur", message}});
}

// Parsing runs without exceptions: malformed text gives a discarded value. That value, like an
// array, string or number, is replaced by an empty object, so fields read from it with texteOuVide
// come back empty instead of throwing.
json corpsObjet(const RequeteHttp& requete) {
  json corps = json::parse(requete.corps, nullptr, false);
  return corps.is_object() ? corps : json::object();
}

// An account has a password only when its stored hash is non-empty; login then demands a matching
// one, otherwise the PIN alone is checked.
bool aMotDePasse(const json& compte) { return !texteOuVide(compte, "mot_de_passe_hash_hex").empty(); }

// Returns the first account whose identifiant, once normalised, equals the argument, which must
// already be normalised. Accounts without a text identifiant are skipped, and the pointer stays
// valid only while the comptes array is not resized.
json* compteParIdentifiant(json& comptes, const std::string& identifiant) {
  for (auto& c : comptes)
    if (auto v = lireTexte(c, "identifiant"); v && normaliserIdentifiant(*v) == identifiant) return &c;
  return nullptr;
}

// The wait is rounded up to whole seconds: 1500 ms gives 2 s, "2 secondes". From 120 s on it
// switches to minutes rounded up, so 150000 ms gives 150 s and (150 + 59) / 60 = 3, "3 minutes"; 1
// s or less reads "1 seconde". reessayer_dans_s carries the seconds.
ReponseHttp tropDeTentatives(std::int64_t attenteMs, bool parCompte) {
  std::int64_t secondes = (attenteMs + 999) / 1000;
  std::string delai = secondes >= 120   ? std::to_string((secondes + 59) / 60) + " minutes"
                      : secondes <= 1 ? "1 seconde"
                                      : std::to_string(secondes) + " secondes";
  // The wording tells the client whether the per-account or the per-address limit was hit.
  std::string message = parCompte
                            ? "Trop de tentatives infructueuses sur ce compte. Réessayez dans " + delai + "."
                            : "Trop de tentatives infructueuses depuis cet appareil. Réessayez dans " + delai + ".";
  return enJson(429, json{{"ok", false}, {"erreur", message}, {"reessayer_dans_s", secondes}});
}

// Open to anyone, with no limiter and no session: it returns only names, version, structure name
// (a default when nomOrganisme is missing) and the revision number.
ReponseHttp info(ContexteApi& c) {
  return enJson(200, json{{"mode_principal", true},
                          {"app_nom", c.etat.app_nom},
                          {"app_version", c.etat.app_version},
                          {"structure_nom", lireTexte(c.etat.structure, "nomOrganisme").value_or("Mon Entreprise")},
                          {"revision", c.etat.revision}});
}

ReponseHttp sel(ContexteApi& c, const RequeteHttp& requete) {
  // A non-zero wait from the address limiter refuses the request before any lookup.
  if (auto attente = c.limiteur.attenteAdresse(requete.adresseClient, c.maintenant)) return tropDeTentatives(attente, false);
  std::string identifiant = normaliserIdentifiant(parametreRequete(requete.requete, "identifiant").value_or(""));
  json* compte = compteParIdentifiant(c.etat.comptes, identifiant);
  // Only an unknown identifier counts as a failure for the address; revoked and owner accounts are
  // refused without counting.
  if (!compte) {
    c.limiteur.echecAdresse(requete.adresseClient, c.maintenant);
    return refus(404, "Identifiant collaborateur introuvable sur l'appareil maître.");
  }
  if (!compteActif(*compte)) return refus(403, "Ce compte a été révoqué par le Propriétaire.");
  // The owner is refused here as at login, before any salt is returned.
  if (estProprietaire(*compte)) return refus(403, kMessageProprietaireWifi);
  // The answer exposes the salt and whether a password and a first-access setup apply, never a
  // stored hash.
  return enJson(200, json{{"ok", true},
                          {"sel_hex", texteOuVide(*compte, "sel_hex")},
                          {"a_mot_de_passe", aMotDePasse(*compte)},
                          {"premier_acces", lireBooleen(*compte, "premier_acces").value_or(false)}});
}

ReponseHttp rejoindre(ContexteApi& c, const RequeteHttp& requete) {
  if (auto attente = c.limiteur.attenteAdresse(requete.adresseClient, c.maintenant)) return tropDeTentatives(attente, false);
  json corps = corpsObjet(requete);
  // The code is trimmed and then compared exactly; the first invitation carrying it wins.
  std::string code(rognerAscii(texteOuVide(corps, "code")));
  json* invitation = nullptr;
  for (auto& inv : c.etat.invitations)
    if (auto v = lireTexte(inv, "code"); v && *v == code) {
      invitation = &inv;
      break;
    }
  // Only an unknown code counts as a failure for the address.
  if (!invitation) {
    c.limiteur.echecAdresse(requete.adresseClient, c.maintenant);
    return refus(404, "Code d'invitation introuvable sur l'appareil maître.");
  }
  // Only consumed and cancelled invitations are refused by status. A reserved one can be joined
  // again, and an expired one is caught by its date below.
  std::string statutInvitation = texteOuVide(*invitation, "statut");
  if (statutInvitation == "consommee") return refus(400, "Cette invitation a déjà été utilisée.");
  if (statutInvitation == "annulee") return refus(400, "Cette invitation a été annulée.");
  // A missing or zero expiry means the invitation never expires. Once past its date, it is marked
  // expiree both in the invitation and in modificationsInvitations, flagged and persisted before
  // the refusal, so the change survives even though the request fails.
  auto expire = lireEntier(*invitation, "expire_le_ms");
  if (expire && *expire != 0 && *expire < c.maintenant) {
    (*invitation)["statut"] = "expiree";
    c.etat.modificationsInvitations[code] = "expiree";
    c.etat.invitationsModifiees = true;
    c.persister();
    return refus(400, "Cette invitation de 15 minutes a expiré. Demandez-en une nouvelle au propriétaire.");
  }
  // The invitation names its account by id or by identifier, and either may be empty.
  std::string collaborateur = texteOuVide(*invitation, "collaborateur_id");
  std::string identifiant = normaliserIdentifiant(texteOuVide(*invitation, "identifiant"));
  json* compte = nullptr;
  for (auto& cpt : c.etat.comptes) {
    auto id = lireTexte(cpt, "id");
    auto ident = lireTexte(cpt, "identifiant");
    // Empty values name nobody.
    if ((!collaborateur.empty() && id && *id == collaborateur) ||
        (!identifiant.empty() && ident && normaliserIdentifiant(*ident) == identifiant)) {
      compte = &cpt;
      break;
    }
  }
  if (!compte) return refus(404, "Compte collaborateur associé introuvable.");
  if (!compteActif(*compte)) return refus(403, "Ce compte collaborateur a été révoqué.");
  if (estProprietaire(*compte)) return refus(403, kMessageProprietaireWifi);
  (*invitation)["statut"] = "reservee";
  c.etat.modificationsInvitations[code] = "reservee";
  c.etat.invitationsModifiees = true;
  c.persister();
  // Returns what the client needs for the following login: identity, role (operateur when
  // missing), first-access flag, password flag and salt.
  return enJson(200, json{{"ok", true},
                          {"identifiant", texteOuVide(*compte, "identifiant")},
                          {"nom_complet", texteOuVide(*compte, "nom_complet")},
                          {"role", lireTexte(*compte, "role").value_or("operateur")},
                          {"premier_acces", lireBooleen(*compte, "premier_acces").value_or(false)},
                          {"a_mot_de_passe", aMotDePasse(*compte)},
                          {"sel_hex", texteOuVide(*compte, "sel_hex")}});
}

// Keeps at most maximum characters by counting UTF-8 lead bytes (those not of the form 10xxxxxx),
// so a multi-byte character is never split. For "héllo" with maximum 2, the count reaches 2 at the
// first l, byte index 3, giving "hé".
std::string tronquerCaracteres(const std::string& texteUtf8, std::size_t maximum) {
  std::size_t caracteres = 0;
  for (std::size_t i = 0; i < texteUtf8.size(); ++i) {
    if ((static_cast<unsigned char>(texteUtf8[i]) & 0xC0) != 0x80) {
      if (caracteres == maximum) return texteUtf8.substr(0, i);
      ++caracteres;
    }
  }
  return texteUtf8;
}

// Checks run in a fixed order: address wait, account lookup, account wait, revocation, owner, PIN,
// password. Only an unknown identifier and wrong secrets count as failures.
ReponseHttp connexion(ContexteApi& c, const RequeteHttp& requete) {
  const std::string& adresse = requete.adresseClient;
  if (auto attente = c.limiteur.attenteAdresse(adresse, c.maintenant)) return tropDeTentatives(attente, false);
  json corps = corpsObjet(requete);
  json* compte = compteParIdentifiant(c.etat.comptes, normaliserIdentifiant(texteOuVide(corps, "identifiant")));
  if (!compte) {
    c.limiteur.echecAdresse(adresse, c.maintenant);
    return refus(401, "Identifiant introuvable sur l'appareil maître.");
  }
  const std::string compteId = texteOuVide(*compte, "id");
  // The per-account wait is read only once the account is known, so a blocked account is refused
  // before its secrets are compared.
  if (auto attente = c.limiteur.attenteCompte(compteId, adresse, c.maintenant)) return tropDeTentatives(attente, true);
  if (!compteActif(*compte)) return refus(403, "Ce compte collaborateur a été révoqué par le Propriétaire.");
  // Refused before any secret is compared: the owner's PIN is never tried over the network.
  if (estProprietaire(*compte)) return refus(403, kMessageProprietaireWifi);
  // Every wrong secret counts against both the address and the account.
  auto echecSecret = [&](std::string_view message) {
    c.limiteur.echecAdresse(adresse, c.maintenant);
    c.limiteur.echecCompte(compteId, c.maintenant);
    return refus(401, message);
  };
  const std::string pin = texteOuVide(corps, "pin_hash_hex");
  // An empty PIN is refused outright, so sending nothing never matches an account whose stored PIN
  // hash is empty. The comparison runs in constant time.
  if (pin.empty() || !egalTempsConstant(pin, texteOuVide(*compte, "pin_hash_hex"))) return echecSecret("Code PIN incorrect.");
  // The password is demanded only when the account stores one.
  const std::string mdpAttendu = texteOuVide(*compte, "mot_de_passe_hash_hex");
  if (!mdpAttendu.empty() && !egalTempsConstant(texteOuVide(corps, "mot_de_passe_hash_hex"), mdpAttendu))
    return echecSecret("Mot de passe incorrect.");
  // On first access, all three new secrets must be present, or the login stops with 400 before
  // anything is changed, with no failure counted and no session opened. Accepted values replace
  // the stored ones, clear the flag and are recorded in modificationsComptes under the account id.
  if (lireBooleen(*compte, "premier_acces").value_or(false)) {
    CompteModifie nouveau{texteOuVide(corps, "nouveau_sel_hex"), texteOuVide(corps, "nouveau_pin_hash_hex"),
                          texteOuVide(corps, "nouveau_mdp_hash_hex")};
    if (nouveau.sel_hex.empty() || nouveau.pin_hash_hex.empty() || nouveau.mot_de_passe_hash_hex.empty())
      return refus(400,
                   "Premier accès : vous devez définir votre nouveau mot de passe personnel (6+ caractères) et "
                   "votre nouveau PIN à 6 chiffres.");
    (*compte)["sel_hex"] = nouveau.sel_hex;
    (*compte)["pin_hash_hex"] = nouveau.pin_hash_hex;
    (*compte)["mot_de_passe_hash_hex"] = nouveau.mot_de_passe_hash_hex;
    (*compte)["premier_acces"] = false;
    c.etat.modificationsComptes[compteId] = std::move(nouveau);
    c.etat.comptesModifies = true;
  }
  // Every invitation with this code becomes consommee, not just the first; the modification is
  // recorded only when at least one matched.
  const std::string codeInvite = texteOuVide(corps, "code_invite");
  if (!codeInvite.empty()) {
    bool une = false;
    for (auto& inv : c.etat.invitations)
      if (auto v = lireTexte(inv, "code"); v && *v == codeInvite) {
        inv["statut"] = "consommee";
        une = true;
      }
    if (une) {
      c.etat.modificationsInvitations[codeInvite] = "consommee";
      c.etat.invitationsModifiees = true;
    }
  }
  // Only a login that passed every check reaches the limiter's success call.
  c.limiteur.succes(compteId, adresse, c.maintenant);
  // Only the token's SHA-256 is kept in the session; the clear token goes back to the client once,
  // in this answer.
  const std::string jeton = nouveauJeton();
  Session s;
  s.empreinte = sha256Hex(jeton);
  s.compte_id = compteId;
  s.identifiant = texteOuVide(*compte, "identifiant");
  s.nom_complet = texteOuVide(*compte, "nom_complet");
  s.role = lireTexte(*compte, "role").value_or("operateur");
  std::string libelle = texteOuVide(corps, "device_label");
  // A missing label becomes a default, and any label is cut to 80 characters.
  s.device_label = tronquerCaracteres(libelle.empty() ? "Appareil collaborateur" : libelle, 80);
  s.cree_le_ms = c.maintenant;
  s.derniere_activite_ms = c.maintenant;
  s.expire_le_ms = c.maintenant + kDureeSessionMs;
  // Opening the session and every state change above are written by this single persister call.
  ouvrirSession(c.etat, std::move(s), c.maintenant);
  c.persister();
  // The account goes back without its secrets, together with the structure and the revision.
  return enJson(200, json{{"ok", true},
                          {"token", jeton},
                          {"compte", compteSansSecrets(*compte)},
                          {"structure", c.etat.structure},
                          {"revision", c.etat.revision}});
}

// Revokes every session whose hash matches, compared in constant time, and answers ok whether or
// not a token was present or known. The state is persisted even when nothing changed.
ReponseHttp deconnexion(ContexteApi& c, const RequeteHttp& requete) {
  if (!requete.jeton.empty()) {
    const std::string empreinte = sha256Hex(requete.jeton);
    for (auto& s : c.etat.sessions)
      if (egalTempsConstant(s.empreinte, empreinte)) s.revoquee = true;
  }
  c.persister();
  return enJson(200, json{{"ok", true}});
}

ReponseHttp instantane(ContexteApi& c, const RequeteHttp& requete) {
  auto v = verifierSession(c.etat, requete.jeton, c.maintenant);
  if (v.code != 200) return refus(v.code, v.erreur);
  ReponseHttp r(200, std::string(kTypeJson));
  r.etiquette = etiquetteInstantane(c.etat, *v.compte);
  r.selonEncodage = true;
  // The collaborator already holds this very answer: nothing to send.
  if (!requete.siAucunCorrespond.empty() && etiquetteCorrespond(requete.siAucunCorrespond, r.etiquette)) {
    // A 304 carries no body, only the tag.
    r.code = 304;
    return r;
  }
  // With gzip the body is not built here: the plan is left in the context and finished after the
  // lock is released. Otherwise the uncompressed body is built now as chunks.
  if (requete.accepteGzip) {
    r.encodage = "gzip";
    c.planGzip = planInstantaneGzip(c.etat, *v.compte);
  } else {
    r.morceaux = corpsInstantane(c.etat, *v.compte);
  }
  return r;
}

ReponseHttp mutation(ContexteApi& c, const RequeteHttp& requete) {
  auto v = verifierSession(c.etat, requete.jeton, c.maintenant);
  if (v.code != 200) return refus(v.code, v.erreur);
  // The session's hash is passed to appliquerMutation along with the account.
  auto r = appliquerMutation(c.etat, *v.compte, corpsObjet(requete), c.maintenant, v.session->empreinte);
  // The file is written only after a successful mutation whose answer carries no idempotent key; a
  // refusal or an idempotent answer leaves it untouched.
  if (r.code == 200 && !r.corps.contains("idempotent")) c.persister();
  return enJson(r.code, r.corps);
}

// Lower case for ASCII, Latin-1 and Latin Extended-A letters (the identifiers in use).
void ajouterUtf8(std::string& s, char32_t c) {
  // Code points here come from two-byte sequences led by 0xC3 to 0xC5, so they stay below 0x180,
  // and the one- and two-byte forms cover every value passed.
  if (c < 0x80) {
    s.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    s.push_back(static_cast<char>(0xC0 | (c >> 6)));
    s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace

// Trims with rognerAscii, lowers ASCII A–Z, and decodes and lowers two-byte sequences led by 0xC3,
// 0xC4 or 0xC5. Every other byte is copied unchanged, including a lead byte at the very end
// without its continuation.
std::string normaliserIdentifiant(std::string_view identifiant) {
  std::string_view t = rognerAscii(identifiant);
  std::string r;
  r.reserve(t.size());
  for (std::size_t i = 0; i < t.size(); ++i) {
    auto b = static_cast<unsigned char>(t[i]);
    if (b >= 'A' && b <= 'Z') {
      r.push_back(static_cast<char>(b - 'A' + 'a'));
    } else if ((b == 0xC3 || b == 0xC4 || b == 0xC5) && i + 1 < t.size() &&
               (static_cast<unsigned char>(t[i + 1]) & 0xC0) == 0x80) {
      // É is 0xC3 0x89, giving (0x03 << 6) | 0x09 = 0xC9, which lies in 0xC0–0xDE and becomes
      // 0xE9, re-encoded as 0xC3 0xA9. 0xD7 is excluded. Latin Extended-A capitals on even or odd
      // code points step up by one within their ranges, and 0x178 maps to 0xFF.
      char32_t c = ((b & 0x1Fu) << 6) | (static_cast<unsigned char>(t[i + 1]) & 0x3Fu);
      if (c >= 0xC0 && c <= 0xDE && c != 0xD7) c += 0x20;
      else if (c >= 0x100 && c <= 0x137 && c % 2 == 0) c += 1;
      else if (c >= 0x139 && c <= 0x148 && c % 2 == 1) c += 1;
      else if (c >= 0x14A && c <= 0x177 && c % 2 == 0) c += 1;
      else if (c == 0x178) c = 0xFF;
      else if (c >= 0x179 && c <= 0x17E && c % 2 == 1) c += 1;
      ajouterUtf8(r, c);
      // Skips the continuation byte already consumed.
      ++i;
    } else {
      r.push_back(static_cast<char>(b));
    }
  }
  return r;
}

std::optional<ReponseHttp> controlerCorps(const RequeteHttp& requete) {
  // Copies, comparisons and serialisation of JSON values recurse: nothing nested deeper than a
  // request can legitimately be goes further.
  if (profondeurAuPlus(requete.corps, kProfondeurJsonMax)) return std::nullopt;
  // profondeurAuPlus being true means the body is within the limit, and the request goes on to
  // routing.
  if (requete.chemin.starts_with("/api/")) return refus(400, kMessageTropImbrique);
  return ReponseHttp(400, std::string(kTypeTexte), std::string(kMessageTropImbrique));
}

// Matches the kRoutes list exactly, so a known path with another method is not a route.
bool estRouteApi(std::string_view methode, std::string_view chemin) {
  for (const auto& r : kRoutes)
    if (r.methode == methode && r.chemin == chemin) return true;
  return false;
}

// Comparisons are exact, so a path differing by a trailing slash or letter case is not matched.
// Anything unmatched yields nothing, leaving the caller to answer it another way.
std::optional<ReponseHttp> traiterApi(ContexteApi& c, const RequeteHttp& requete) {
  const std::string& m = requete.methode;
  const std::string& p = requete.chemin;
  if (m == "GET" && p == "/api/wifi/info") return info(c);
  if (m == "GET" && p == "/api/wifi/salt") return sel(c, requete);
  if (m == "POST" && p == "/api/wifi/rejoindre") return rejoindre(c, requete);
  if (m == "POST" && p == "/api/wifi/login") return connexion(c, requete);
  if (m == "GET" && p == "/api/wifi/snapshot") return instantane(c, requete);
  if (m == "POST" && p == "/api/wifi/mutate") return mutation(c, requete);
  if (m == "POST" && p == "/api/wifi/logout") return deconnexion(c, requete);
  return std::nullopt;
}

}  // namespace talmek::lan
