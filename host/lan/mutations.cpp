#include "mutations.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>
#include <utility>

#include "instantane.h"
#include "sessions.h"

namespace talmek::lan {

namespace {

bool retirerTombstones(json& tombstones, const std::string& table, const std::string& id) {
  auto avant = tombstones.size();
  tombstones.erase(std::remove_if(tombstones.begin(), tombstones.end(),
                                  [&](const json& m) {
                                    return lireTexte(m, "table") == table && lireTexte(m, "id") == id;
                                  }),
                   tombstones.end());
  return tombstones.size() != avant;
}

json nouveauTombstone(const std::string& table, const std::string& id, const std::string& date,
                      const std::string& auteur) {
  return json{{"table", table}, {"id", id}, {"deleted_at", date}, {"deleted_by", auteur}};
}

ResultatMutation refus(int code, std::string message) {
  return {code, json{{"ok", false}, {"erreur", std::move(message)}}};
}

bool dejaAppliquee(const EtatPartageWifi& etat, const std::string& op) {
  return std::find(etat.applied_op_uuids.begin(), etat.applied_op_uuids.end(), op) != etat.applied_op_uuids.end();
}

}  // namespace

// Rows are found through an index of their ids built once per table, so that a long queue over
// large tables stays cheap.
void reposerMutations(const json& mutations, json& tables, json& tombstones) {
  std::map<std::string, std::unordered_map<std::string, std::size_t>, std::less<>> index;
  std::set<std::string, std::less<>> aCompacter;
  auto indexDe = [&](const std::string& table) -> std::unordered_map<std::string, std::size_t>& {
    auto it = index.find(table);
    if (it != index.end()) return it->second;
    auto& ids = index[table];
    const json& rows = lignesTable(tables, table);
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
      if (!id.empty()) retirerTombstones(tombstones, table, id);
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
      retirerTombstones(tombstones, table, id);
      tombstones.push_back(nouveauTombstone(table, id, texteOuVide(m, "deleted_at"), texteOuVide(m, "utilisateur")));
    }
  }
  for (const auto& table : aCompacter) {
    json& rows = tables[table];
    rows.erase(std::remove_if(rows.begin(), rows.end(), [](const json& r) { return r.is_discarded(); }), rows.end());
  }
}

void poserComptesModifies(EtatPartageWifi& etat) {
  for (const auto& [id, c] : etat.modificationsComptes)
    if (json* compte = trouverCompteParId(etat.comptes, id)) {
      (*compte)["sel_hex"] = c.sel_hex;
      (*compte)["pin_hash_hex"] = c.pin_hash_hex;
      (*compte)["mot_de_passe_hash_hex"] = c.mot_de_passe_hash_hex;
      (*compte)["premier_acces"] = false;
    }
  etat.comptesModifies = !etat.modificationsComptes.empty();
}

void poserInvitationsModifiees(EtatPartageWifi& etat) {
  for (auto& inv : etat.invitations) {
    auto code = lireTexte(inv, "code");
    if (!code) continue;
    if (auto it = etat.modificationsInvitations.find(*code); it != etat.modificationsInvitations.end())
      inv["statut"] = it->second;
  }
  etat.invitationsModifiees = !etat.modificationsInvitations.empty();
}

json tirerMutations(EtatPartageWifi& etat, std::int64_t maintenant) {
  json resultat = json::object();
  if (!etat.mutations.empty() || !etat.modificationsComptes.empty() || !etat.modificationsInvitations.empty())
    etat.tireDepuisInstantane = true;
  resultat["mutations"] = std::exchange(etat.mutations, json::array());
  if (etat.modificationsComptes.empty()) {
    resultat["comptes_maj"] = nullptr;
  } else {
    json comptes = json::array();
    for (const auto& [id, _] : etat.modificationsComptes)
      if (json* c = trouverCompteParId(etat.comptes, id)) comptes.push_back(*c);
    resultat["comptes_maj"] = std::move(comptes);
  }
  if (etat.modificationsInvitations.empty()) {
    resultat["invitations_maj"] = nullptr;
  } else {
    json invitations = json::array();
    for (const auto& inv : etat.invitations)
      if (auto code = lireTexte(inv, "code"); code && etat.modificationsInvitations.count(*code)) invitations.push_back(inv);
    resultat["invitations_maj"] = std::move(invitations);
  }
  etat.modificationsComptes.clear();
  etat.modificationsInvitations.clear();
  etat.comptesModifies = false;
  etat.invitationsModifiees = false;
  resultat["sessions"] = sessionsActives(etat, maintenant);
  resultat["revision"] = etat.revision;
  return resultat;
}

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
    json& rows = lignesTable(etat.tables, table);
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
    if (retirerTombstones(etat.tombstones, table, *id)) etat.cacheTombstones.reset();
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
    retirerTombstones(etat.tombstones, table, id);
    etat.tombstones.push_back(nouveauTombstone(table, id, maintenantIso, utilisateur));
    etat.cacheTombstones.reset();
    etat.applied_op_uuids.push_back(op);
    // The date travels with the pending delete so that its tombstone can be laid again over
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

}  // namespace talmek::lan
