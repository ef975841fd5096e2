#include "instantane.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <unordered_map>
#include <utility>

#include "mutations.h"
#include "sessions.h"

namespace talmek::lan {

namespace {

// The cache of a table about to take new rows: the old one when nothing changed, otherwise the
// serialised text of every unchanged row (found by id), and the compressed blocks and glue
// (still valid where their rows are the same texts).
std::optional<EtatPartageWifi::CacheTable> cacheRepris(EtatPartageWifi& etat, const std::string& nom, const json& rows) {
  auto ancien = etat.cacheTables.find(nom);
  auto anciennes = etat.tables.find(nom);
  if (ancien == etat.cacheTables.end() || anciennes == etat.tables.end() || !anciennes->is_array() ||
      ancien->second.lignes.size() != anciennes->size())
    return std::nullopt;
  if (*anciennes == rows) return std::move(ancien->second);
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
  c.blocsGzip = std::move(ancien->second.blocsGzip);
  c.ouvertureGzip[0] = std::move(ancien->second.ouvertureGzip[0]);
  c.ouvertureGzip[1] = std::move(ancien->second.ouvertureGzip[1]);
  return c;
}

}  // namespace

json installerTables(EtatPartageWifi& etat, json nouvelles) {
  std::map<std::string, EtatPartageWifi::CacheTable> caches;
  for (const auto& [nom, rows] : nouvelles.items())
    if (auto c = cacheRepris(etat, nom, rows)) caches[nom] = std::move(*c);
  etat.cacheTables = std::move(caches);
  return std::exchange(etat.tables, std::move(nouvelles));
}

json installerTablesPartielles(EtatPartageWifi& etat, json partielles) {
  json restes = json::array();
  for (auto& [nom, rows] : partielles.items()) {
    if (!rows.is_array()) continue;
    std::optional<EtatPartageWifi::CacheTable> c = cacheRepris(etat, nom, rows);
    if (c) etat.cacheTables[nom] = std::move(*c);
    else etat.cacheTables.erase(nom);
    restes.push_back(std::exchange(etat.tables[nom], std::move(rows)));
  }
  return restes;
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

json appliquerInstantane(EtatPartageWifi& etat, json instantane, bool partiel) {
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
  if (partiel && (tablesRecues || tombstonesRecus)) {
    // Only the tables given change; the pending changes are laid again over them (and, when the
    // tombstones are new, every pending delete's tombstone over those).
    json tables = json::object();
    if (tablesRecues)
      for (auto& [nom, rows] : tablesRecues->items())
        if (rows.is_array()) tables[nom] = std::move(rows);
    json tombstones = tombstonesRecus ? std::move(*tombstonesRecus) : etat.tombstones;
    std::deque<MutationEnAttente> aReposer;
    for (const auto& m : etat.mutations)
      if (tombstonesRecus || tables.contains(texteOuVide(m.donnees, "table"))) aReposer.push_back(m);
    reposerMutations(aReposer, tables, tombstones);
    restes.push_back(installerTablesPartielles(etat, std::move(tables)));
    if (tombstones != etat.tombstones) {
      restes.push_back(std::exchange(etat.tombstones, std::move(tombstones)));
      etat.cacheTombstones.reset();
    }
  } else if (tablesRecues || tombstonesRecus) {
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

namespace {

// Serialises the rows of a table that changed since the last poll.
void assurerLignes(EtatPartageWifi::CacheTable& cache, const json& rows) {
  if (cache.lignes.size() != rows.size()) {
    cache.lignes.assign(rows.size(), nullptr);
    cache.texte.reset();
  }
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (!cache.lignes[i]) {
      cache.lignes[i] = std::make_shared<const std::string>(versTexte(rows[i]));
      cache.texte.reset();
    }
}

std::string teteInstantane(const EtatPartageWifi& etat, const json& compte) {
  return "{\"ok\":true,\"revision\":" + std::to_string(etat.revision) + ",\"structure\":" + versTexte(etat.structure) +
         ",\"compte\":" + versTexte(compteSansSecrets(compte)) + ",\"tables\":{";
}

std::shared_ptr<const std::string> texteConstant(const char* t) { return std::make_shared<const std::string>(t); }

}  // namespace

std::vector<std::shared_ptr<const std::string>> corpsInstantane(EtatPartageWifi& etat, const json& compte) {
  std::vector<std::shared_ptr<const std::string>> morceaux;
  std::string colle = teteInstantane(etat, compte);
  bool premier = true;
  for (const auto& [nom, rows] : etat.tables.items()) {
    EtatPartageWifi::CacheTable& cache = etat.cacheTables[nom];
    assurerLignes(cache, rows);
    if (!cache.texte) {
      // Only the rows that changed were serialised again; the table is assembled from them.
      std::size_t taille = 2;
      for (const auto& l : cache.lignes) taille += l->size() + 1;
      std::string texte;
      texte.reserve(taille);
      texte += '[';
      for (std::size_t i = 0; i < cache.lignes.size(); ++i) {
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

std::string etiquetteInstantane(const EtatPartageWifi& etat, const json& compte) {
  const std::size_t empreinte = std::hash<std::string>{}(versTexte(compteSansSecrets(compte)));
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(empreinte));
  return "\"" + etat.epoque + "-" + std::to_string(etat.revision) + "-" + hex + "\"";
}

PlanGzip planInstantaneGzip(EtatPartageWifi& etat, const json& compte) {
  PlanGzip plan;
  auto pret = [&](std::shared_ptr<const SegmentDeflate> s) { plan.elements.push_back({std::move(s), 0}); };
  auto aFaire = [&](std::vector<std::shared_ptr<const std::string>> textes, auto garder) {
    plan.elements.push_back({nullptr, plan.travaux.size()});
    plan.travaux.push_back({std::move(textes), std::move(garder), nullptr});
  };
  static const auto fermeture = compresserSegment("]");

  // The head: per account, kept for the current revision.
  if (etat.revisionTetesGzip != etat.revision) {
    etat.tetesGzip.clear();
    etat.revisionTetesGzip = etat.revision;
  }
  auto tete = std::make_shared<const std::string>(teteInstantane(etat, compte));
  if (auto it = etat.tetesGzip.find(*tete); it != etat.tetesGzip.end()) {
    pret(it->second);
  } else {
    const std::uint64_t revision = etat.revision;
    aFaire({tete}, [tete, revision](EtatPartageWifi& e, const std::shared_ptr<const SegmentDeflate>& s) {
      if (e.revisionTetesGzip == revision) e.tetesGzip[*tete] = s;
    });
  }

  bool premier = true;
  for (const auto& [cle, rows] : etat.tables.items()) {
    const std::string nom = cle;  // captured by the keeping steps below
    EtatPartageWifi::CacheTable& cache = etat.cacheTables[nom];
    assurerLignes(cache, rows);
    const int v = premier ? 0 : 1;
    premier = false;
    if (cache.ouvertureGzip[v]) {
      pret(cache.ouvertureGzip[v]);
    } else {
      auto texte = std::make_shared<const std::string>((v ? "," : "") + versTexte(json(nom)) + ":[");
      aFaire({texte}, [nom, v](EtatPartageWifi& e, const std::shared_ptr<const SegmentDeflate>& s) {
        e.cacheTables[nom].ouvertureGzip[v] = s;
      });
    }
    const std::size_t nbBlocs = (cache.lignes.size() + kLignesParBlocGzip - 1) / kLignesParBlocGzip;
    cache.blocsGzip.resize(nbBlocs);
    for (std::size_t k = 0; k < nbBlocs; ++k) {
      const auto debut = cache.lignes.begin() + static_cast<std::ptrdiff_t>(k * kLignesParBlocGzip);
      const auto fin = cache.lignes.begin() +
                       static_cast<std::ptrdiff_t>(std::min(cache.lignes.size(), (k + 1) * kLignesParBlocGzip));
      EtatPartageWifi::BlocGzip& bloc = cache.blocsGzip[k];
      if (bloc.segment && std::equal(debut, fin, bloc.lignes.begin(), bloc.lignes.end())) {
        pret(bloc.segment);
        continue;
      }
      // The block's rows, each after a comma but the table's first.
      std::vector<std::shared_ptr<const std::string>> lignes(debut, fin);
      static const auto virgule = texteConstant(",");
      std::vector<std::shared_ptr<const std::string>> textes;
      textes.reserve(2 * lignes.size());
      for (std::size_t i = 0; i < lignes.size(); ++i) {
        if (k > 0 || i > 0) textes.push_back(virgule);
        textes.push_back(lignes[i]);
      }
      aFaire(std::move(textes), [nom, k, lignes = std::move(lignes)](EtatPartageWifi& e,
                                                                     const std::shared_ptr<const SegmentDeflate>& s) {
        auto& blocs = e.cacheTables[nom].blocsGzip;
        if (k < blocs.size()) blocs[k] = {lignes, s};
      });
    }
    pret(fermeture);
  }

  if (!etat.cacheTombstones) etat.cacheTombstones = std::make_shared<const std::string>(versTexte(etat.tombstones));
  if (etat.queueGzip && etat.sourceQueueGzip == etat.cacheTombstones) {
    pret(etat.queueGzip);
  } else {
    auto source = etat.cacheTombstones;
    aFaire({texteConstant("},\"tombstones\":"), source, texteConstant("}")},
           [source](EtatPartageWifi& e, const std::shared_ptr<const SegmentDeflate>& s) {
             e.sourceQueueGzip = source;
             e.queueGzip = s;
           });
  }
  return plan;
}

std::vector<std::shared_ptr<const std::string>> executerPlanGzip(PlanGzip& plan) {
  for (auto& t : plan.travaux) {
    CompresseurDeflate c;
    for (const auto& texte : t.textes) c.ajouter(*texte);
    t.segment = c.terminer();
  }
  std::vector<std::shared_ptr<const SegmentDeflate>> segments;
  segments.reserve(plan.elements.size());
  for (const auto& e : plan.elements) segments.push_back(e.pret ? e.pret : plan.travaux[e.travail].segment);
  return gzipDepuisSegments(segments);
}

void garderPlanGzip(EtatPartageWifi& etat, const PlanGzip& plan) {
  for (const auto& t : plan.travaux)
    if (t.segment) t.garder(etat, t.segment);
}

}  // namespace talmek::lan
