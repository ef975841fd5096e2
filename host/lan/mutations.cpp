/*
 * Handles collaborators' writes: appliquerMutation checks the role, table and version, applies an
 * upsert or delete at once to the server's tables and tombstones, and queues it as a pending
 * change. tirerMutations hands the queue to the main device, marking each change delivered but
 * keeping it, and acquitterMutations removes only delivered changes the device acknowledges by
 * op_uuid. Until then reposerMutations lays the queue again over each new snapshot, while the
 * restore and pose functions put back queued changes and pending account or invitation edits.
 * Queue count and bytes are bounded per session and overall, and each push or removal here adjusts
 * octetsEnAttente by the change's octets().
 */
#include "mutations.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>

#include "instantane.h"
#include "sessions.h"

namespace talmek::lan {

namespace {

// A text value of an object, without copying it; empty when absent or not text.
std::string_view vueTexte(const json& objet, std::string_view cle) {
  if (!objet.is_object()) return {};
  auto it = objet.find(cle);
  return it == objet.end() || !it->is_string() ? std::string_view() : std::string_view(it->get_ref<const std::string&>());
}

// Removes every tombstone of that table and id, however many; the result tells callers whether a
// cached serialisation must be dropped.
bool retirerTombstones(json& tombstones, const std::string& table, const std::string& id) {
  auto avant = tombstones.size();
  tombstones.erase(std::remove_if(tombstones.begin(), tombstones.end(),
                                  [&](const json& m) { return vueTexte(m, "id") == id && vueTexte(m, "table") == table; }),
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

// The metadata every business record carries; the server writes it, whatever was sent.
constexpr std::array<std::string_view, 7> kChampsMeta{"id",        "op_uuid",    "version_enregistrement",
                                                      "cree_le",   "modifie_le", "est_exemple",
                                                      "est_formation"};
// Names a browser would take for an object's machinery.
constexpr std::array<std::string_view, 3> kNomsPrototype{"__proto__", "constructor", "prototype"};

bool estMeta(std::string_view cle) {
  return std::find(kChampsMeta.begin(), kChampsMeta.end(), cle) != kChampsMeta.end();
}

bool estScalaire(const json& v) { return v.is_string() || v.is_number() || v.is_boolean() || v.is_null(); }

/**
 * The record as the server keeps it: every value must be text, number, boolean or null; only the
 * module's own fields are kept (any name but the prototype ones when the module's fields are not
 * known); the metadata is left to the caller.
 */
std::variant<json, ResultatMutation> nettoyerFiche(const EtatPartageWifi& etat, const std::string& table,
                                                   const json& recu) {
  // A single value that is an array or object refuses the whole record before anything is kept.
  for (const auto& [cle, valeur] : recu.items())
    if (!estScalaire(valeur))
      return refus(400, "Valeur invalide pour le champ « " + cle +
                            " » : seuls un texte, un nombre, oui/non ou une valeur vide sont acceptés.");
  auto schema = etat.champsTables.find(table);
  json fiche = json::object();
  for (const auto& [cle, valeur] : recu.items()) {
    if (std::find(kNomsPrototype.begin(), kNomsPrototype.end(), cle) != kNomsPrototype.end()) continue;
    if (estMeta(cle)) continue;
    // When champsTables has an entry for the table, only its listed fields pass; without one, any
    // name but the prototype and metadata ones is kept.
    if (schema != etat.champsTables.end() && !schema->second.count(cle)) continue;
    fiche[cle] = valeur;
  }
  return fiche;
}

struct Charge {
  std::size_t nombre = 0;
  std::size_t octets = 0;
};

// Walks the whole queue; a session's load is not stored anywhere.
Charge chargeDeSession(const EtatPartageWifi& etat, const std::string& session) {
  Charge c;
  for (const auto& m : etat.mutations)
    if (m.session == session) {
      ++c.nombre;
      c.octets += m.octets();
    }
  return c;
}

// The record a pending change is about: the upsert's record id, or the delete's id.
std::string idDuChangement(const json& d) {
  if (texteOuVide(d, "type") != "upsert") return texteOuVide(d, "id");
  auto record = d.find("record");
  return record == d.end() ? std::string() : std::string(idDe(*record));
}

// The pending upsert a new upsert of the same record by the same collaborator replaces: the last
// pending change of that record, when it is such an upsert not yet handed to the main device.
MutationEnAttente* upsertAFusionner(EtatPartageWifi& etat, const std::string& table, const std::string& id,
                                    const std::string& utilisateur) {
  // Walking from the newest, the first change of this record decides: a delete, a delivered upsert
  // or another user's upsert after an older mergeable one still blocks the merge, so changes of
  // one record never swap order.
  for (auto it = etat.mutations.rbegin(); it != etat.mutations.rend(); ++it) {
    const json& d = it->donnees;
    if (texteOuVide(d, "table") != table || idDuChangement(d) != id) continue;
    if (texteOuVide(d, "type") != "upsert" || it->livree || texteOuVide(d, "utilisateur") != utilisateur)
      return nullptr;
    return &*it;
  }
  return nullptr;
}

std::optional<ResultatMutation> refusCharge(const EtatPartageWifi& etat, const std::string& session,
                                            const MutationEnAttente* remplacee, std::size_t octets) {
  // A merge replaces a waiting change: the count does not grow and its old bytes leave the total.
  // With a session at its count bound, a new record is refused while a save merged into a waiting
  // upsert passes.
  const std::size_t retires = remplacee ? remplacee->octets() : 0;
  const std::size_t ajout = remplacee ? 0 : 1;
  auto tropPlein = [](std::string message) {
    ResultatMutation r = refus(429, std::move(message));
    r.corps["reessayer_dans_s"] = 5;
    return r;
  };
  // Without a session only the global bounds apply.
  if (!session.empty()) {
    Charge c = chargeDeSession(etat, session);
    if (c.nombre + ajout > etat.bornes.attentesParSession || c.octets - retires + octets > etat.bornes.octetsAttenteParSession)
      return tropPlein(
          "Trop de modifications de cet appareil attendent l'appareil maître : réessayez dans quelques secondes.");
  }
  if (etat.mutations.size() + ajout > etat.bornes.attentes || etat.octetsEnAttente - retires + octets > etat.bornes.octetsAttente)
    return tropPlein("Trop de modifications attendent l'appareil maître : réessayez dans quelques secondes.");
  return std::nullopt;
}

void mettreEnAttente(EtatPartageWifi& etat, json donnees, std::string session, std::uint64_t seq = 0) {
  MutationEnAttente m;
  // A seq of 0 takes the next number; prochaineSequence then moves past whatever was used, so a
  // restored number is never handed out again.
  m.seq = seq != 0 ? seq : etat.prochaineSequence;
  etat.prochaineSequence = std::max(etat.prochaineSequence, m.seq + 1);
  // seq is written before serialising, so the stored text and its byte count include it.
  donnees["seq"] = m.seq;
  m.texte = std::make_shared<const std::string>(versTexte(donnees));
  m.donnees = std::move(donnees);
  m.session = std::move(session);
  etat.octetsEnAttente += m.octets();
  etat.mutations.push_back(std::move(m));
}

ResultatMutation ficheTropGrande(const EtatPartageWifi& etat) {
  // The bound is reported in whole KiB, rounded down.
  return refus(413, "Fiche trop volumineuse : " + std::to_string(etat.bornes.octetsFiche / 1024) +
                        " Kio au plus par fiche.");
}

bool roleEcrit(const std::string& role) { return role == "operateur" || role == "gestionnaire"; }

}  // namespace

// Rows are found through an index of their ids built once per table, so that a long queue over
// large tables stays cheap. Rows of tables not given are not laid; tombstones are.
void reposerMutations(const std::deque<MutationEnAttente>& mutations, Tables& tables, json& tombstones) {
  // index maps table, then row id, to position; aCompacter gathers the tables where a delete left
  // blanked rows.
  std::map<std::string, std::unordered_map<std::string, std::size_t>, std::less<>> index;
  std::set<std::string, std::less<>> aCompacter;
  auto indexDe = [&](const std::string& table, const LignesTable& rows) -> std::unordered_map<std::string, std::size_t>& {
    auto it = index.find(table);
    if (it != index.end()) return it->second;
    auto& ids = index[table];
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (!rows[i].id.empty()) ids.emplace(rows[i].id, i);  // the first row of an id wins
    return ids;
  };
  for (const auto& enAttente : mutations) {
    const json& m = enAttente.donnees;
    const std::string type = texteOuVide(m, "type");
    const std::string table = texteOuVide(m, "table");
    if (table.empty()) continue;
    auto t = tables.find(table);
    const bool tableConnue = t != tables.end();
    // An upsert replaces the indexed row of its id or appends one, and clears that id's
    // tombstones; an upsert for a table absent from the snapshot is dropped.
    if (type == "upsert" && tableConnue && m.contains("record") && m["record"].is_object()) {
      Ligne ligne = ligneDepuisJson(m["record"]);
      const std::string id = ligne.id;
      LignesTable& rows = t->second;
      auto& ids = indexDe(table, rows);
      // A row without an id is always appended and never indexed.
      if (auto it = ids.find(id); !id.empty() && it != ids.end()) {
        rows[it->second] = std::move(ligne);
      } else {
        rows.push_back(std::move(ligne));
        if (!id.empty()) ids.emplace(id, rows.size() - 1);
      }
      if (!id.empty()) retirerTombstones(tombstones, table, id);
    } else if (type == "delete") {
      const std::string id = texteOuVide(m, "id");
      if (id.empty()) continue;
      if (tableConnue) {
        // Every row of that id goes; rows are blanked here and removed once at the end.
        for (auto& row : t->second)
          if (row.texte && row.id == id) row.texte.reset();
        // Blanking keeps every stored position valid for later changes in the queue; dropping the
        // id makes an upsert after the delete append a fresh row.
        if (auto ix = index.find(table); ix != index.end()) ix->second.erase(id);
        aCompacter.insert(table);
      }
      retirerTombstones(tombstones, table, id);
      // The tombstone is laid even when the table is not in the snapshot, replacing any earlier
      // one of that id.
      tombstones.push_back(nouveauTombstone(table, id, texteOuVide(m, "deleted_at"), texteOuVide(m, "utilisateur")));
    }
  }
  // Only blanked rows go, in one pass per touched table.
  for (const auto& table : aCompacter) std::erase_if(tables[table], [](const Ligne& l) { return !l.texte; });
}

void restaurerEnAttente(EtatPartageWifi& etat, const json& donnees, std::string session) {
  if (!donnees.is_object()) return;
  // A change keeps its number when the order allows.
  const std::uint64_t dernier = etat.mutations.empty() ? 0 : etat.mutations.back().seq;
  const std::uint64_t seq = lireNonSigne(donnees, "seq").value_or(0);
  // Example: with 7 as the last queued seq, a restored change numbered 9 keeps it, while one
  // numbered 5 or without a number gets at least 8, so numbers rise along the queue.
  mettreEnAttente(etat, donnees, std::move(session), seq > dernier ? seq : std::max(etat.prochaineSequence, dernier + 1));
}

void poserComptesModifies(EtatPartageWifi& etat) {
  // Accounts no longer in etat.comptes are skipped; the edits stay in modificationsComptes, so the
  // flag tells whether edits are still to hand over.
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
  // Only invitations with a text code can match; their status takes the pending value.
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
  // tireDepuisInstantane is set only when something new goes out: account or invitation edits, or
  // a change not delivered before.
  if (!etat.modificationsComptes.empty() || !etat.modificationsInvitations.empty()) etat.tireDepuisInstantane = true;
  // The pending changes are handed over and kept: they leave only when the main device
  // acknowledges them (acquitterMutations), so that a change it failed to store is given again.
  json mutations = json::array();
  for (auto& m : etat.mutations) {
    if (!m.livree) etat.tireDepuisInstantane = true;
    m.livree = true;
    mutations.push_back(m.donnees);
  }
  resultat["mutations"] = std::move(mutations);
  // Account and invitation edits, unlike changes, are handed over once: null when none, otherwise
  // the current full objects, and the pending sets are cleared below.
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

std::size_t acquitterMutations(EtatPartageWifi& etat, const std::vector<std::string>& opUuids) {
  // The views in acquittees point into opUuids, which outlives this call; a change not yet
  // delivered stays even when its op_uuid is listed.
  if (opUuids.empty() || etat.mutations.empty()) return 0;
  const std::unordered_set<std::string_view> acquittees(opUuids.begin(), opUuids.end());
  std::size_t retirees = 0;
  auto fin = std::remove_if(etat.mutations.begin(), etat.mutations.end(), [&](const MutationEnAttente& m) {
    if (!m.livree || !acquittees.count(vueTexte(m.donnees, "op_uuid"))) return false;
    // The predicate keeps the byte total and the count in step with what remove_if drops.
    etat.octetsEnAttente -= m.octets();
    ++retirees;
    return true;
  });
  etat.mutations.erase(fin, etat.mutations.end());
  // Collaborators' changes are no longer laid over the next snapshot: it must be read again.
  if (retirees > 0) etat.tireDepuisInstantane = true;
  return retirees;
}

ResultatMutation appliquerMutation(EtatPartageWifi& etat, const json& compte, const json& demande,
                                   std::int64_t maintenant, const std::string& session) {
  // A missing role reads as lecteur and a missing identifier as collab.
  const std::string role = lireTexte(compte, "role").value_or("lecteur");
  const std::string utilisateur = lireTexte(compte, "identifiant").value_or("collab");
  const std::string type = texteOuVide(demande, "type");
  // Only the roles that have the right may write; every other name reads.
  if (role == "lecteur") return refus(403, "Rôle Lecteur : accès strictement en lecture seule.");
  if (!roleEcrit(role)) return refus(403, "Rôle « " + role + " » : accès en lecture seule sur le Wi-Fi.");
  // Deletes need gestionnaire; only gestionnaire and operateur get past the role checks.
  if (type == "delete" && role != "gestionnaire")
    return refus(403, "Rôle Opérateur : suppression réservée au Gestionnaire ou au Propriétaire.");
  const std::string table = texteOuVide(demande, "table");
  const std::string op = texteOuVide(demande, "op_uuid");
  if (table.empty() || op.empty()) return refus(400, "Paramètres de mutation incomplets (table/op_uuid).");
  if (!estTableModule(etat, table))
    return refus(400, "Table inconnue : seules les fiches des modules peuvent être modifiées.");
  // A replayed op_uuid answers success with the current revision and changes nothing; this check
  // comes before the record is examined or the type dispatched.
  if (etat.applied_op_uuids.contient(op))
    return {200, json{{"ok", true}, {"idempotent", true}, {"revision", etat.revision}}};
  const std::string maintenantIso = isoDepuisMs(maintenant);

  if (type == "upsert") {
    auto itRecord = demande.find("record");
    if (itRecord == demande.end() || !itRecord->is_object()) return refus(400, "Enregistrement manquant.");
    auto id = lireTexte(*itRecord, "id");
    if (!id || id->empty()) return refus(400, "Identifiant d'enregistrement manquant.");
    auto nettoyee = nettoyerFiche(etat, table, *itRecord);
    if (auto* r = std::get_if<ResultatMutation>(&nettoyee)) return std::move(*r);
    json record = std::move(std::get<json>(nettoyee));
    LignesTable& rows = etat.tables[table];
    // The row is kept as text: only the one this change touches is read again.
    const std::optional<std::size_t> indice = indiceLigne(rows, *id);
    std::optional<json> existante;
    if (indice) existante = json::parse(*rows[*indice].texte, nullptr, false);
    const auto base = lireNonSigne(demande, "base_version");
    const bool force = lireBooleen(demande, "force").value_or(false);
    std::uint64_t version = 1;
    std::string creeLe = maintenantIso;
    if (existante) {
      std::uint64_t actuelle = lireNonSigne(*existante, "version_enregistrement").value_or(1);
      // A base_version given and below the stored version is a conflict unless forced; the 409
      // carries the stored record and the revision.
      if (!force && base && *base < actuelle) {
        return {409, json{{"ok", false},
                          {"conflict", true},
                          {"erreur", "Conflit de version : cette fiche a été modifiée ailleurs."},
                          {"current", *existante},
                          {"revision", etat.revision}}};
      }
      // Example: stored version 3 with base 3 or none gives 4, base 5 gives 6, and a forced base 1
      // also gives 4; a new record starts at 1 and is created now.
      version = (base && *base > actuelle ? *base : actuelle) + 1;
      creeLe = lireTexte(*existante, "cree_le").value_or(maintenantIso);
    }
    // The metadata is set after cleaning, so the server's values replace whatever the client sent.
    record["id"] = *id;
    record["version_enregistrement"] = version;
    record["op_uuid"] = op;
    record["cree_le"] = creeLe;
    record["modifie_le"] = maintenantIso;
    record["est_exemple"] = false;
    record["est_formation"] = false;
    json enAttente{
        {"op_uuid", op}, {"type", "upsert"}, {"table", table}, {"record", record}, {"utilisateur", utilisateur}};
    // The size is measured before seq is added, on the change as it will wait.
    const std::size_t octets = versTexte(enAttente).size();
    if (octets > etat.bornes.octetsFiche) return ficheTropGrande(etat);
    MutationEnAttente* remplacee = upsertAFusionner(etat, table, *id, utilisateur);
    // The size and load checks come before any table, tombstone or queue is touched, so a refused
    // request leaves the state as it was.
    if (auto r = refusCharge(etat, session, remplacee, octets)) return std::move(*r);

    if (indice) rows[*indice] = ligneDepuisJson(record);
    else rows.push_back(ligneDepuisJson(record));
    // The tombstone cache is dropped only when a tombstone was actually removed.
    if (retirerTombstones(etat.tombstones, table, *id)) etat.cacheTombstones.reset();
    etat.applied_op_uuids.ajouter(op);
    etat.applied_op_uuids.couper(kOperationsRetenues);
    if (remplacee) {
      // Repeated saves of one record wait as one change, in the place of the first.
      etat.octetsEnAttente -= remplacee->octets();
      // The merged change keeps the first one's seq and place in the queue, and its bytes are
      // swapped in the total.
      enAttente["seq"] = remplacee->seq;
      remplacee->texte = std::make_shared<const std::string>(versTexte(enAttente));
      remplacee->donnees = std::move(enAttente);
      etat.octetsEnAttente += remplacee->octets();
    } else {
      mettreEnAttente(etat, std::move(enAttente), session);
    }
    // Each accepted change raises the revision by one, a merge included.
    ++etat.revision;
    return {200, json{{"ok", true}, {"record", std::move(record)}, {"revision", etat.revision}}};
  }

  if (type == "delete") {
    const std::string id = texteOuVide(demande, "id");
    if (id.empty()) return refus(400, "Identifiant à supprimer manquant.");
    // The date travels with the pending delete so that its tombstone can be laid again over
    // a later snapshot, or after a restart.
    json enAttente{{"op_uuid", op},         {"type", "delete"},        {"table", table},
                   {"id", id},              {"utilisateur", utilisateur}, {"deleted_at", maintenantIso}};
    const std::size_t octets = versTexte(enAttente).size();
    if (octets > etat.bornes.octetsFiche) return ficheTropGrande(etat);
    if (auto r = refusCharge(etat, session, nullptr, octets)) return std::move(*r);
    // Whether or not a row of that id exists, the tombstone and the pending delete are recorded
    // and the tombstone cache is dropped.
    supprimerLignes(etat, table, id);
    retirerTombstones(etat.tombstones, table, id);
    etat.tombstones.push_back(nouveauTombstone(table, id, maintenantIso, utilisateur));
    etat.cacheTombstones.reset();
    etat.applied_op_uuids.ajouter(op);
    etat.applied_op_uuids.couper(kOperationsRetenues);
    mettreEnAttente(etat, std::move(enAttente), session);
    ++etat.revision;
    return {200, json{{"ok", true}, {"revision", etat.revision}}};
  }

  // Unknown types reach this only after the role, table and idempotence checks.
  return refus(400, "Type de mutation inconnu.");
}

}  // namespace talmek::lan
