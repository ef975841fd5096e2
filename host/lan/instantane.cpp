#include "instantane.h"

#include <unordered_map>
#include <utility>

#include "mutations.h"
#include "sessions.h"

namespace talmek::lan {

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
  if (auto v = prendre("champs", objet)) {
    // The fields of each module table: what a collaborator's record may carry besides metadata.
    etat.champsTables.clear();
    for (const auto& [table, cles] : v->items()) {
      if (!cles.is_array()) continue;
      auto& champs = etat.champsTables[table];
      for (const auto& cle : cles)
        if (cle.is_string()) champs.insert(cle.get<std::string>());
    }
  }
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
  std::optional<json> tombstonesRecus = prendre("tombstones", tableau);
  if (tablesRecues || tombstonesRecus) {
    json tables = json::object();
    if (tablesRecues) {
      for (auto& [nom, rows] : tablesRecues->items())
        if (rows.is_array()) tables[nom] = std::move(rows);  // anything else is not a table: left out
    } else {
      tables = etat.tables;
    }
    json tombstones = tombstonesRecus ? std::move(*tombstonesRecus) : etat.tombstones;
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

}  // namespace talmek::lan
