#include "etat.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>
#include <unordered_map>

#include "jeton.h"

namespace talmek::lan {

std::int64_t horlogeSysteme() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string isoDepuisMs(std::int64_t ms) {
  std::int64_t jours = ms >= 0 ? ms / 86'400'000 : (ms - 86'399'999) / 86'400'000;
  std::int64_t resteMs = ms - jours * 86'400'000;
  // Civil date from a day count (proleptic Gregorian calendar).
  std::int64_t z = jours + 719468;
  std::int64_t ere = (z >= 0 ? z : z - 146096) / 146097;
  std::int64_t jdE = z - ere * 146097;
  std::int64_t aE = (jdE - jdE / 1460 + jdE / 36524 - jdE / 146096) / 365;
  std::int64_t annee = aE + ere * 400;
  std::int64_t jdA = jdE - (365 * aE + aE / 4 - aE / 100);
  std::int64_t mp = (5 * jdA + 2) / 153;
  std::int64_t jour = jdA - (153 * mp + 2) / 5 + 1;
  std::int64_t mois = mp < 10 ? mp + 3 : mp - 9;
  if (mois <= 2) ++annee;
  char tampon[96];
  std::snprintf(tampon, sizeof tampon, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lld.%03lldZ",
                static_cast<long long>(annee), static_cast<long long>(mois), static_cast<long long>(jour),
                static_cast<long long>(resteMs / 3'600'000), static_cast<long long>(resteMs / 60'000 % 60),
                static_cast<long long>(resteMs / 1000 % 60), static_cast<long long>(resteMs % 1000));
  return tampon;
}

std::optional<std::string> lireTexte(const json& objet, std::string_view cle) {
  if (!objet.is_object()) return std::nullopt;
  auto it = objet.find(cle);
  if (it == objet.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<bool> lireBooleen(const json& objet, std::string_view cle) {
  if (!objet.is_object()) return std::nullopt;
  auto it = objet.find(cle);
  if (it == objet.end() || !it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}

std::optional<std::uint64_t> lireNonSigne(const json& objet, std::string_view cle) {
  if (!objet.is_object()) return std::nullopt;
  auto it = objet.find(cle);
  if (it == objet.end()) return std::nullopt;
  if (it->is_number_unsigned()) return it->get<std::uint64_t>();
  if (it->is_number_integer() && it->get<std::int64_t>() >= 0)
    return static_cast<std::uint64_t>(it->get<std::int64_t>());
  return std::nullopt;
}

std::optional<std::int64_t> lireEntier(const json& objet, std::string_view cle) {
  if (!objet.is_object()) return std::nullopt;
  auto it = objet.find(cle);
  if (it == objet.end()) return std::nullopt;
  if (it->is_number_unsigned()) {
    auto v = it->get<std::uint64_t>();
    return v > static_cast<std::uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(v);
  }
  if (it->is_number_integer()) return it->get<std::int64_t>();
  if (it->is_number_float()) {
    double d = it->get<double>();
    if (d != d) return std::nullopt;
    if (d >= 9.2e18) return INT64_MAX;
    if (d <= -9.2e18) return INT64_MIN;
    return static_cast<std::int64_t>(d);
  }
  return std::nullopt;
}

std::string versTexte(const json& valeur) { return valeur.dump(-1, ' ', false, json::error_handler_t::replace); }

namespace {

std::string texteOuVide(const json& objet, std::string_view cle) { return lireTexte(objet, cle).value_or(""); }

bool estActif(const json& compte) { return lireBooleen(compte, "actif").value_or(false); }

// The row's text "id", without copying it (empty view when absent or not text).
std::string_view idDe(const json& row) {
  if (!row.is_object()) return {};
  auto it = row.find("id");
  if (it == row.end() || !it->is_string()) return {};
  return it->get_ref<const std::string&>();
}

json* trouverCompteParId(json& comptes, std::string_view id) {
  for (auto& c : comptes)
    if (auto v = lireTexte(c, "id"); v && *v == id) return &c;
  return nullptr;
}

// Rows of one table (the entry is always an array once the state holds it).
json& lignes(json& tables, const std::string& table) {
  json& t = tables[table];
  if (!t.is_array()) t = json::array();
  return t;
}

bool retirerMarqueurs(json& tombstones, const std::string& table, const std::string& id) {
  auto avant = tombstones.size();
  tombstones.erase(std::remove_if(tombstones.begin(), tombstones.end(),
                                  [&](const json& m) {
                                    return lireTexte(m, "table") == table && lireTexte(m, "id") == id;
                                  }),
                   tombstones.end());
  return tombstones.size() != avant;
}

json nouveauMarqueur(const std::string& table, const std::string& id, const std::string& date,
                     const std::string& auteur) {
  return json{{"table", table}, {"id", id}, {"deleted_at", date}, {"deleted_by", auteur}};
}

// Lays pending mutations over tables and markers, in order. Rows are found through an index of
// their ids built once per table, so that a long queue over large tables stays cheap.
void reposerMutations(const json& mutations, json& tables, json& tombstones) {
  std::map<std::string, std::unordered_map<std::string, std::size_t>, std::less<>> index;
  std::set<std::string, std::less<>> aCompacter;
  auto indexDe = [&](const std::string& table) -> std::unordered_map<std::string, std::size_t>& {
    auto it = index.find(table);
    if (it != index.end()) return it->second;
    auto& ids = index[table];
    const json& rows = lignes(tables, table);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      std::string_view id = idDe(rows[i]);
      if (!id.empty()) ids.emplace(std::string(id), i);  // the first row of an id wins
    }
    return ids;
  };
  for (const auto& m : mutations) {
    const std::string type = texteOuVide(m, "type");
    const std::string table = texteOuVide(m, "table");
    if (table.empty()) continue;
    if (type == "upsert" && m.contains("record") && m["record"].is_object()) {
      const json& record = m["record"];
      const std::string id(idDe(record));
      auto& ids = indexDe(table);
      json& rows = tables[table];
      if (auto it = ids.find(id); !id.empty() && it != ids.end()) {
        rows[it->second] = record;
      } else {
        rows.push_back(record);
        if (!id.empty()) ids.emplace(id, rows.size() - 1);
      }
      if (!id.empty()) retirerMarqueurs(tombstones, table, id);
    } else if (type == "delete") {
      const std::string id = texteOuVide(m, "id");
      if (id.empty()) continue;
      if (auto it = tables.find(table); it != tables.end() && it->is_array()) {
        // Every row of that id goes; rows are blanked here and removed once at the end.
        for (auto& row : *it)
          if (!row.is_discarded() && idDe(row) == id) row = json(json::value_t::discarded);
        if (auto ix = index.find(table); ix != index.end()) ix->second.erase(id);
        aCompacter.insert(table);
      }
      retirerMarqueurs(tombstones, table, id);
      tombstones.push_back(nouveauMarqueur(table, id, texteOuVide(m, "deleted_at"), texteOuVide(m, "utilisateur")));
    }
  }
  for (const auto& table : aCompacter) {
    json& rows = tables[table];
    rows.erase(std::remove_if(rows.begin(), rows.end(), [](const json& r) { return r.is_discarded(); }), rows.end());
  }
}

void poserComptesModifies(EtatPartageWifi& etat) {
  for (const auto& [id, c] : etat.comptesChanges)
    if (json* compte = trouverCompteParId(etat.comptes, id)) {
      (*compte)["sel_hex"] = c.sel_hex;
      (*compte)["pin_hash_hex"] = c.pin_hash_hex;
      (*compte)["mot_de_passe_hash_hex"] = c.mot_de_passe_hash_hex;
      (*compte)["premier_acces"] = false;
    }
  etat.comptesModifies = !etat.comptesChanges.empty();
}

void poserInvitationsModifiees(EtatPartageWifi& etat) {
  for (auto& inv : etat.invitations) {
    auto code = lireTexte(inv, "code");
    if (!code) continue;
    if (auto it = etat.invitationsChanges.find(*code); it != etat.invitationsChanges.end())
      inv["statut"] = it->second;
  }
  etat.invitationsModifiees = !etat.invitationsChanges.empty();
}

void revoquerSessionsSansCompteActif(EtatPartageWifi& etat) {
  for (auto& s : etat.sessions) {
    if (s.revoquee) continue;
    json* compte = trouverCompteParId(etat.comptes, s.compte_id);
    if (!compte || !estActif(*compte)) {
      s.revoquee = true;
      s.motif = compte ? Session::Motif::CompteRevoque : Session::Motif::CompteAbsent;
    }
  }
}

// Installs new tables, keeping the serialised text of every unchanged table, and of every
// unchanged row (found by id) of the others. Returns the old tables, to be freed outside the lock.
json installerTables(EtatPartageWifi& etat, json nouvelles) {
  std::map<std::string, EtatPartageWifi::CacheTable> caches;
  for (const auto& [nom, rows] : nouvelles.items()) {
    auto ancien = etat.cacheTables.find(nom);
    auto anciennes = etat.tables.find(nom);
    if (ancien == etat.cacheTables.end() || anciennes == etat.tables.end() || !anciennes->is_array() ||
        ancien->second.lignes.size() != anciennes->size())
      continue;
    if (*anciennes == rows) {
      caches[nom] = std::move(ancien->second);
      continue;
    }
    std::unordered_map<std::string_view, std::size_t> parId;
    for (std::size_t i = 0; i < anciennes->size(); ++i)
      if (std::string_view id = idDe((*anciennes)[i]); !id.empty()) parId.emplace(id, i);
    EtatPartageWifi::CacheTable c;
    c.lignes.resize(rows.size());
    for (std::size_t j = 0; j < rows.size(); ++j) {
      std::string_view id = idDe(rows[j]);
      if (id.empty()) continue;
      if (auto k = parId.find(id); k != parId.end() && (*anciennes)[k->second] == rows[j])
        c.lignes[j] = ancien->second.lignes[k->second];
    }
    caches[nom] = std::move(c);
  }
  etat.cacheTables = std::move(caches);
  return std::exchange(etat.tables, std::move(nouvelles));
}

// A row of a cached table changed, was added, or rows were removed (keep[i] false).
void cacheLigneChangee(EtatPartageWifi& etat, const std::string& table, std::size_t i) {
  auto it = etat.cacheTables.find(table);
  if (it == etat.cacheTables.end()) return;
  it->second.texte.reset();
  if (i < it->second.lignes.size()) it->second.lignes[i].reset();
}

void cacheLigneAjoutee(EtatPartageWifi& etat, const std::string& table) {
  auto it = etat.cacheTables.find(table);
  if (it == etat.cacheTables.end()) return;
  it->second.texte.reset();
  it->second.lignes.push_back(nullptr);
}

// Removes the rows of that id from a table, and their cached texts with them.
void supprimerLignes(EtatPartageWifi& etat, const std::string& table, const std::string& id) {
  auto t = etat.tables.find(table);
  if (t == etat.tables.end() || !t->is_array()) return;
  auto c = etat.cacheTables.find(table);
  EtatPartageWifi::CacheTable* cache = c == etat.cacheTables.end() ? nullptr : &c->second;
  if (cache && cache->lignes.size() != t->size()) {
    etat.cacheTables.erase(c);
    cache = nullptr;
  }
  json gardees = json::array();
  std::vector<std::shared_ptr<const std::string>> textes;
  bool retiree = false;
  for (std::size_t i = 0; i < t->size(); ++i) {
    if (idDe((*t)[i]) == id) {
      retiree = true;
      continue;
    }
    gardees.push_back(std::move((*t)[i]));
    if (cache) textes.push_back(std::move(cache->lignes[i]));
  }
  *t = std::move(gardees);
  if (cache) {
    cache->lignes = std::move(textes);
    if (retiree) cache->texte.reset();
  }
}

}  // namespace

json appliquerInstantane(EtatPartageWifi& etat, json instantane) {
  json restes = json::array();
  if (!instantane.is_object()) {
    ++etat.revision;
    return restes;
  }
  // The snapshot is ours: its parts are moved into the state, never copied.
  auto prendre = [&](std::string_view cle, auto estBon) -> std::optional<json> {
    auto it = instantane.find(cle);
    if (it == instantane.end() || !estBon(*it)) return std::nullopt;
    return std::move(*it);
  };
  const auto texte = [](const json& v) { return v.is_string(); };
  const auto objet = [](const json& v) { return v.is_object(); };
  const auto tableau = [](const json& v) { return v.is_array(); };
  if (auto v = prendre("app_nom", texte)) etat.app_nom = v->get<std::string>();
  if (auto v = prendre("app_version", texte)) etat.app_version = v->get<std::string>();
  if (auto v = prendre("identifiant_paquet", texte)) etat.identifiant_paquet = v->get<std::string>();
  if (auto v = prendre("structure", objet)) etat.structure = std::move(*v);
  if (auto v = prendre("comptes", tableau)) {
    restes.push_back(std::exchange(etat.comptes, std::move(*v)));
    poserComptesModifies(etat);
    revoquerSessionsSansCompteActif(etat);
  }
  if (auto v = prendre("invitations", tableau)) {
    etat.invitations = std::move(*v);
    poserInvitationsModifiees(etat);
  }
  std::optional<json> tablesRecues = prendre("tables", objet);
  std::optional<json> marqueursRecus = prendre("tombstones", tableau);
  if (tablesRecues || marqueursRecus) {
    json tables = json::object();
    if (tablesRecues) {
      for (auto& [nom, rows] : tablesRecues->items())
        if (rows.is_array()) tables[nom] = std::move(rows);  // anything else is not a table: left out
    } else {
      tables = etat.tables;
    }
    json tombstones = marqueursRecus ? std::move(*marqueursRecus) : etat.tombstones;
    // Accepted changes the main device has not pulled yet stay visible.
    reposerMutations(etat.mutations, tables, tombstones);
    restes.push_back(installerTables(etat, std::move(tables)));
    if (tombstones != etat.tombstones) {
      restes.push_back(std::exchange(etat.tombstones, std::move(tombstones)));
      etat.cacheTombstones.reset();
    }
  }
  ++etat.revision;
  restes.push_back(std::move(instantane));
  return restes;
}

json compteSansSecrets(const json& compte) {
  json c = compte.is_object() ? compte : json::object();
  c["sel_hex"] = "";
  c["pin_hash_hex"] = "";
  c["mot_de_passe_hash_hex"] = "";
  return c;
}

json versJson(const Session& s) {
  json j{{"token", s.empreinte},
         {"compte_id", s.compte_id},
         {"identifiant", s.identifiant},
         {"nom_complet", s.nom_complet},
         {"role", s.role},
         {"device_label", s.device_label},
         {"cree_le_ms", s.cree_le_ms},
         {"expire_le_ms", s.expire_le_ms},
         {"revoquee", s.revoquee}};
  if (s.derniere_activite_ms) j["derniere_activite_ms"] = *s.derniere_activite_ms;
  return j;
}

std::optional<Session> sessionDepuisJson(const json& o) {
  auto empreinte = lireTexte(o, "token");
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
  if (s.revoquee || maintenant >= s.expire_le_ms || !s.derniere_activite_ms) return false;
  std::int64_t inactif = std::max<std::int64_t>(0, maintenant - *s.derniere_activite_ms);
  return inactif <= kInactiviteMaxMs;
}

json sessionsActives(const EtatPartageWifi& etat, std::int64_t maintenant) {
  json liste = json::array();
  for (const auto& s : etat.sessions)
    if (estActive(s, maintenant)) liste.push_back(versJson(s));
  return liste;
}

json statut(const EtatPartageWifi& etat, bool actif, std::int64_t maintenant) {
  return json{{"actif", actif},
              {"ip", etat.ip},
              {"port", etat.port},
              {"url_base", actif ? "http://" + etat.ip + ":" + std::to_string(etat.port) : std::string()},
              {"sessions", sessionsActives(etat, maintenant)},
              {"revision", etat.revision}};
}

json tirerMutations(EtatPartageWifi& etat, std::int64_t maintenant) {
  json resultat = json::object();
  if (!etat.mutations.empty() || !etat.comptesChanges.empty() || !etat.invitationsChanges.empty())
    etat.tireDepuisInstantane = true;
  resultat["mutations"] = std::exchange(etat.mutations, json::array());
  if (etat.comptesChanges.empty()) {
    resultat["comptes_maj"] = nullptr;
  } else {
    json comptes = json::array();
    for (const auto& [id, _] : etat.comptesChanges)
      if (json* c = trouverCompteParId(etat.comptes, id)) comptes.push_back(*c);
    resultat["comptes_maj"] = std::move(comptes);
  }
  if (etat.invitationsChanges.empty()) {
    resultat["invitations_maj"] = nullptr;
  } else {
    json invitations = json::array();
    for (const auto& inv : etat.invitations)
      if (auto code = lireTexte(inv, "code"); code && etat.invitationsChanges.count(*code)) invitations.push_back(inv);
    resultat["invitations_maj"] = std::move(invitations);
  }
  etat.comptesChanges.clear();
  etat.invitationsChanges.clear();
  etat.comptesModifies = false;
  etat.invitationsModifiees = false;
  resultat["sessions"] = sessionsActives(etat, maintenant);
  resultat["revision"] = etat.revision;
  return resultat;
}

VerificationSession verifierSession(EtatPartageWifi& etat, std::string_view jeton, std::int64_t maintenant) {
  VerificationSession v;
  v.code = 401;
  if (jeton.empty()) {
    v.erreur = "Jeton de session manquant.";
    return v;
  }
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
    v.erreur = session->motif == Session::Motif::CompteRevoque  ? "Ce compte a été révoqué par le Propriétaire."
               : session->motif == Session::Motif::CompteAbsent ? "Compte collaborateur introuvable."
                                                                : "Session révoquée par le Propriétaire.";
    return v;
  }
  if (session->expire_le_ms < maintenant) {
    session->revoquee = true;
    v.erreur = "Session expirée (durée maximale de 24 heures atteinte).";
    return v;
  }
  std::int64_t inactif = session->derniere_activite_ms
                             ? std::max<std::int64_t>(0, maintenant - *session->derniere_activite_ms)
                             : maintenant;
  if (inactif > kInactiviteMaxMs) {
    session->revoquee = true;
    v.erreur = "Session expirée après 5 minutes d'inactivité.";
    return v;
  }
  json* compte = trouverCompteParId(etat.comptes, session->compte_id);
  if (!compte) {
    v.erreur = "Compte collaborateur introuvable.";
    return v;
  }
  if (!estActif(*compte)) {
    session->revoquee = true;
    v.erreur = "Ce compte a été révoqué par le Propriétaire.";
    return v;
  }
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

namespace {

ResultatMutation refus(int code, std::string message) {
  return {code, json{{"ok", false}, {"erreur", std::move(message)}}};
}

bool dejaAppliquee(const EtatPartageWifi& etat, const std::string& op) {
  return std::find(etat.applied_op_uuids.begin(), etat.applied_op_uuids.end(), op) != etat.applied_op_uuids.end();
}

}  // namespace

ResultatMutation appliquerMutation(EtatPartageWifi& etat, const json& compte, const json& demande,
                                   std::int64_t maintenant) {
  const std::string role = lireTexte(compte, "role").value_or("lecteur");
  const std::string utilisateur = lireTexte(compte, "identifiant").value_or("collab");
  const std::string type = texteOuVide(demande, "type");
  if (role == "lecteur") return refus(403, "Rôle Lecteur : accès strictement en lecture seule.");
  if (type == "delete" && role == "operateur")
    return refus(403, "Rôle Opérateur : suppression réservée au Gestionnaire ou au Propriétaire.");
  const std::string table = texteOuVide(demande, "table");
  const std::string op = texteOuVide(demande, "op_uuid");
  if (table.empty() || op.empty()) return refus(400, "Paramètres de mutation incomplets (table/op_uuid).");
  if (dejaAppliquee(etat, op))
    return {200, json{{"ok", true}, {"idempotent", true}, {"revision", etat.revision}}};
  const std::string maintenantIso = isoDepuisMs(maintenant);

  if (type == "upsert") {
    auto itRecord = demande.find("record");
    if (itRecord == demande.end() || !itRecord->is_object()) return refus(400, "Enregistrement manquant.");
    auto id = lireTexte(*itRecord, "id");
    if (!id || id->empty()) return refus(400, "Identifiant d'enregistrement manquant.");
    json record = *itRecord;
    json& rows = lignes(etat.tables, table);
    json* existante = nullptr;
    std::size_t indice = 0;
    for (; indice < rows.size(); ++indice)
      if (idDe(rows[indice]) == *id) {
        existante = &rows[indice];
        break;
      }
    const auto base = lireNonSigne(demande, "base_version");
    const bool force = lireBooleen(demande, "force").value_or(false);
    std::uint64_t version = 1;
    std::string creeLe = maintenantIso;
    if (existante) {
      std::uint64_t actuelle = lireNonSigne(*existante, "version_enregistrement").value_or(1);
      if (!force && base && *base < actuelle) {
        return {409, json{{"ok", false},
                          {"conflict", true},
                          {"erreur", "Conflit de version : cette fiche a été modifiée ailleurs."},
                          {"current", *existante},
                          {"revision", etat.revision}}};
      }
      version = (base && *base > actuelle ? *base : actuelle) + 1;
      creeLe = lireTexte(*existante, "cree_le").value_or(maintenantIso);
    }
    record["version_enregistrement"] = version;
    record["op_uuid"] = op;
    record["cree_le"] = creeLe;
    record["modifie_le"] = maintenantIso;
    record["est_formation"] = false;
    if (existante) {
      *existante = record;
      cacheLigneChangee(etat, table, indice);
    } else {
      rows.push_back(record);
      cacheLigneAjoutee(etat, table);
    }
    if (retirerMarqueurs(etat.tombstones, table, *id)) etat.cacheTombstones.reset();
    etat.applied_op_uuids.push_back(op);
    while (etat.applied_op_uuids.size() > kOperationsRetenues) etat.applied_op_uuids.pop_front();
    etat.mutations.push_back(json{
        {"op_uuid", op}, {"type", "upsert"}, {"table", table}, {"record", record}, {"utilisateur", utilisateur}});
    ++etat.revision;
    return {200, json{{"ok", true}, {"record", std::move(record)}, {"revision", etat.revision}}};
  }

  if (type == "delete") {
    const std::string id = texteOuVide(demande, "id");
    if (id.empty()) return refus(400, "Identifiant à supprimer manquant.");
    supprimerLignes(etat, table, id);
    retirerMarqueurs(etat.tombstones, table, id);
    etat.tombstones.push_back(nouveauMarqueur(table, id, maintenantIso, utilisateur));
    etat.cacheTombstones.reset();
    etat.applied_op_uuids.push_back(op);
    // The date travels with the pending delete so that its marker can be laid again over
    // a later snapshot, or after a restart.
    etat.mutations.push_back(json{{"op_uuid", op},
                                  {"type", "delete"},
                                  {"table", table},
                                  {"id", id},
                                  {"utilisateur", utilisateur},
                                  {"deleted_at", maintenantIso}});
    ++etat.revision;
    return {200, json{{"ok", true}, {"revision", etat.revision}}};
  }

  return refus(400, "Type de mutation inconnu.");
}

std::vector<std::shared_ptr<const std::string>> corpsInstantane(EtatPartageWifi& etat, const json& compte) {
  std::vector<std::shared_ptr<const std::string>> morceaux;
  std::string colle = "{\"ok\":true,\"revision\":" + std::to_string(etat.revision) +
                      ",\"structure\":" + versTexte(etat.structure) + ",\"compte\":" +
                      versTexte(compteSansSecrets(compte)) + ",\"tables\":{";
  bool premier = true;
  for (const auto& [nom, rows] : etat.tables.items()) {
    EtatPartageWifi::CacheTable& cache = etat.cacheTables[nom];
    if (cache.lignes.size() != rows.size()) {
      cache.lignes.assign(rows.size(), nullptr);
      cache.texte.reset();
    }
    if (!cache.texte) {
      // Only the rows that changed are serialised again; the table is then assembled from them.
      std::size_t taille = 2;
      for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!cache.lignes[i]) cache.lignes[i] = std::make_shared<const std::string>(versTexte(rows[i]));
        taille += cache.lignes[i]->size() + 1;
      }
      std::string texte;
      texte.reserve(taille);
      texte += '[';
      for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i > 0) texte += ',';
        texte += *cache.lignes[i];
      }
      texte += ']';
      cache.texte = std::make_shared<const std::string>(std::move(texte));
    }
    if (!premier) colle += ',';
    premier = false;
    colle += versTexte(json(nom));
    colle += ':';
    morceaux.push_back(std::make_shared<const std::string>(std::move(colle)));
    morceaux.push_back(cache.texte);
    colle.clear();
  }
  if (!etat.cacheTombstones) etat.cacheTombstones = std::make_shared<const std::string>(versTexte(etat.tombstones));
  colle += "},\"tombstones\":";
  morceaux.push_back(std::make_shared<const std::string>(std::move(colle)));
  morceaux.push_back(etat.cacheTombstones);
  morceaux.push_back(std::make_shared<const std::string>("}"));
  return morceaux;
}

json contenuFichierEtat(const EtatPartageWifi& etat) {
  json sessions = json::array();
  for (const auto& s : etat.sessions) sessions.push_back(versJson(s));
  json comptes = json::object();
  for (const auto& [id, c] : etat.comptesChanges)
    comptes[id] = json{{"sel_hex", c.sel_hex},
                       {"pin_hash_hex", c.pin_hash_hex},
                       {"mot_de_passe_hash_hex", c.mot_de_passe_hash_hex}};
  json invitations = json::object();
  for (const auto& [code, statutInvitation] : etat.invitationsChanges) invitations[code] = statutInvitation;
  return json{{"sessions", std::move(sessions)},
              {"applied_op_uuids", json(std::vector<std::string>(etat.applied_op_uuids.begin(),
                                                                 etat.applied_op_uuids.end()))},
              {"revision", etat.revision},
              {"mutations", etat.mutations},
              {"comptes_modifies", std::move(comptes)},
              {"invitations_modifiees", std::move(invitations)}};
}

void restaurerFichierEtat(EtatPartageWifi& etat, const json& contenu, std::int64_t maintenant) {
  if (!contenu.is_object()) return;
  if (auto it = contenu.find("sessions"); it != contenu.end() && it->is_array()) {
    etat.sessions.clear();
    for (const auto& o : *it)
      if (auto s = sessionDepuisJson(o); s && !s->revoquee && s->expire_le_ms > maintenant)
        etat.sessions.push_back(std::move(*s));
  }
  if (auto it = contenu.find("applied_op_uuids"); it != contenu.end() && it->is_array()) {
    etat.applied_op_uuids.clear();
    for (const auto& op : *it)
      if (op.is_string()) etat.applied_op_uuids.push_back(op.get<std::string>());
  }
  if (auto r = lireNonSigne(contenu, "revision")) etat.revision = std::max(etat.revision, *r);

  if (auto it = contenu.find("mutations"); it != contenu.end() && it->is_array() && !it->empty()) {
    json restaurees = json::array();
    for (const auto& m : *it)
      if (m.is_object()) restaurees.push_back(m);
    json tables = etat.tables;
    json tombstones = etat.tombstones;
    reposerMutations(restaurees, tables, tombstones);
    installerTables(etat, std::move(tables));
    etat.tombstones = std::move(tombstones);
    etat.cacheTombstones.reset();
    for (auto& m : etat.mutations) restaurees.push_back(std::move(m));
    etat.mutations = std::move(restaurees);
  }
  if (auto it = contenu.find("comptes_modifies"); it != contenu.end() && it->is_object()) {
    for (const auto& [id, c] : it->items())
      if (c.is_object() && !etat.comptesChanges.count(id))
        etat.comptesChanges[id] = CompteModifie{texteOuVide(c, "sel_hex"), texteOuVide(c, "pin_hash_hex"),
                                                texteOuVide(c, "mot_de_passe_hash_hex")};
    poserComptesModifies(etat);
  }
  if (auto it = contenu.find("invitations_modifiees"); it != contenu.end() && it->is_object()) {
    for (const auto& [code, s] : it->items())
      if (s.is_string() && !etat.invitationsChanges.count(code)) etat.invitationsChanges[code] = s.get<std::string>();
    poserInvitationsModifiees(etat);
  }
}

}  // namespace talmek::lan
