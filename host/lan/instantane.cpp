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

// A scanner of a text the JSON parser has already accepted: it only finds where values begin
// and end, so that the rows of the tables are taken as the very bytes the main device sent.
class Balayeur {
 public:
  explicit Balayeur(std::string_view t) : t_(t) {}

  std::size_t blanc(std::size_t i) const {
    while (i < t_.size() && (t_[i] == ' ' || t_[i] == '\t' || t_[i] == '\n' || t_[i] == '\r')) ++i;
    return i;
  }
  /** One past the string that opens at `i`. */
  std::size_t finChaine(std::size_t i) const {
    for (std::size_t j = i + 1; j < t_.size(); ++j) {
      if (t_[j] == '\\') ++j;
      else if (t_[j] == '"') return j + 1;
    }
    return t_.size();
  }
  /** One past the value that begins at `i`. */
  std::size_t finValeur(std::size_t i) const {
    if (i >= t_.size()) return i;
    if (t_[i] == '"') return finChaine(i);
    if (t_[i] == '{' || t_[i] == '[') {
      std::size_t profondeur = 0;
      for (std::size_t j = i; j < t_.size(); ++j) {
        const char c = t_[j];
        if (c == '"') j = finChaine(j) - 1;
        else if (c == '{' || c == '[') ++profondeur;
        else if ((c == '}' || c == ']') && --profondeur == 0) return j + 1;
      }
      return t_.size();
    }
    std::size_t j = i;
    while (j < t_.size() && t_[j] != ',' && t_[j] != ']' && t_[j] != '}' && t_[j] != ' ' && t_[j] != '\t' &&
           t_[j] != '\n' && t_[j] != '\r')
      ++j;
    return j;
  }
  /** The text of the string that opens at `i` and ends before `fin`, escapes read. */
  std::string texte(std::size_t i, std::size_t fin) const {
    std::string_view brut = t_.substr(i, fin - i);
    if (brut.find('\\') == std::string_view::npos) return std::string(brut.substr(1, brut.size() - 2));
    return json::parse(brut).get<std::string>();
  }
  /** Calls `f(key start, key end, value start, value end)` for each member of the object at `i`. */
  template <typename F>
  void membres(std::size_t i, F&& f) const {
    if (i >= t_.size() || t_[i] != '{') return;
    i = blanc(i + 1);
    while (i < t_.size() && t_[i] == '"') {
      const std::size_t finCle = finChaine(i);
      const std::size_t valeur = blanc(blanc(finCle) + 1);  // after the colon
      const std::size_t fin = finValeur(valeur);
      f(i, finCle, valeur, fin);
      i = blanc(fin);
      if (i < t_.size() && t_[i] == ',') i = blanc(i + 1);
    }
  }
  /** Calls `f(start, end)` for each element of the array at `i`. */
  template <typename F>
  void elements(std::size_t i, F&& f) const {
    i = blanc(i + 1);
    while (i < t_.size() && t_[i] != ']') {
      const std::size_t fin = finValeur(i);
      f(i, fin);
      i = blanc(fin);
      if (i < t_.size() && t_[i] == ',') i = blanc(i + 1);
    }
  }
  std::string_view vue(std::size_t i, std::size_t fin) const { return t_.substr(i, fin - i); }
  char at(std::size_t i) const { return i < t_.size() ? t_[i] : '\0'; }

 private:
  std::string_view t_;
};

// The key between `cle` and `finCle` is `nom` (its escapes read only when it has some).
bool cleEgale(const Balayeur& b, std::size_t cle, std::size_t finCle, std::string_view nom) {
  const std::string_view brut = b.vue(cle, finCle);
  if (brut.find('\\') != std::string_view::npos) return b.texte(cle, finCle) == nom;
  return brut.size() == nom.size() + 2 && brut.substr(1, nom.size()) == nom;
}

// A row's "id": the last value of that key, when it is text.
std::string idDeTexte(const Balayeur& b, std::size_t debut) {
  std::string id;
  b.membres(debut, [&](std::size_t cle, std::size_t finCle, std::size_t valeur, std::size_t fin) {
    if (cleEgale(b, cle, finCle, "id")) id = b.at(valeur) == '"' ? b.texte(valeur, fin) : std::string();
  });
  return id;
}

}  // namespace

InstantaneLu lireInstantane(std::string_view texte, const TextesAnciens& anciens) {
  using Evenement = json::parse_event_t;
  InstantaneLu lu;
  // First the parser: it checks the whole text and reads every key but the tables, whose value it
  // reads without building anything.
  lu.valeurs = json::parse(texte.begin(), texte.end(), [](int profondeur, Evenement e, json& valeur) {
    return !(profondeur == 1 && e == Evenement::key && valeur.get_ref<const std::string&>() == "tables");
  });
  if (!lu.valeurs.is_object()) return lu;
  // Then the tables: each row is its own bytes (a key given twice keeps its last value, as when
  // parsing). A row the same as the previous snapshot's at its place keeps that text.
  const Balayeur b(texte);
  std::size_t debut = b.blanc(texte.starts_with("\xEF\xBB\xBF") ? 3 : 0);
  std::optional<std::size_t> tables;
  b.membres(debut, [&](std::size_t cle, std::size_t finCle, std::size_t valeur, std::size_t) {
    if (!cleEgale(b, cle, finCle, "tables")) return;
    tables = b.at(valeur) == '{' ? std::optional(valeur) : std::nullopt;
  });
  if (!tables) return lu;
  lu.tables.emplace();
  b.membres(*tables, [&](std::size_t cle, std::size_t finCle, std::size_t valeur, std::size_t) {
    const std::string nom = b.texte(cle, finCle);
    if (b.at(valeur) != '[') {
      lu.tables->erase(nom);
      return;
    }
    const std::vector<std::shared_ptr<const std::string>> precedents =
        anciens ? anciens(nom) : std::vector<std::shared_ptr<const std::string>>();
    LignesTable lignes;
    b.elements(valeur, [&](std::size_t i, std::size_t fin) {
      const std::string_view brut = b.vue(i, fin);
      const std::size_t k = lignes.size();
      std::shared_ptr<const std::string> t;
      if (k < precedents.size() && *precedents[k] == brut) t = precedents[k];
      else t = std::make_shared<const std::string>(brut);
      lignes.push_back(Ligne{std::move(t), b.at(i) == '{' ? idDeTexte(b, i) : std::string()});
    });
    (*lu.tables)[nom] = std::move(lignes);
  });
  return lu;
}

InstantaneLu instantaneDepuisJson(json instantane) {
  InstantaneLu lu;
  if (instantane.is_object()) {
    if (auto t = instantane.find("tables"); t != instantane.end() && t->is_object()) {
      lu.tables.emplace();
      for (const auto& [nom, rows] : t->items()) {
        if (!rows.is_array()) continue;
        LignesTable& lignes = (*lu.tables)[nom];
        lignes.reserve(rows.size());
        for (const auto& row : rows) lignes.push_back(ligneDepuisJson(row));
      }
    }
    instantane.erase("tables");
  }
  lu.valeurs = std::move(instantane);
  return lu;
}

namespace {

bool memesTextes(const LignesTable& a, const LignesTable& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const Ligne& x, const Ligne& y) {
    return x.texte == y.texte || *x.texte == *y.texte;
  });
}

// A table about to take new rows: every new row equal to an old one of the same id takes the old
// text, so that the compressed blocks of unchanged rows stay valid (they compare texts by
// identity) and the duplicate is freed at once. The compressed pieces move to the new rows.
void reprendre(EtatPartageWifi& etat, const std::string& nom, LignesTable& nouvelles) {
  auto anciennes = etat.tables.find(nom);
  if (anciennes == etat.tables.end()) return;
  LignesTable& avant = anciennes->second;
  if (memesTextes(avant, nouvelles)) {
    nouvelles = std::move(avant);
    return;
  }
  std::unordered_map<std::string_view, std::size_t> parId;
  parId.reserve(avant.size());
  for (std::size_t i = 0; i < avant.size(); ++i)
    if (!avant[i].id.empty()) parId.emplace(avant[i].id, i);  // the first row of an id wins
  for (Ligne& l : nouvelles) {
    if (l.id.empty()) continue;
    if (auto k = parId.find(l.id); k != parId.end() && *avant[k->second].texte == *l.texte)
      l.texte = avant[k->second].texte;
  }
}

// Compressed blocks whose rows are no longer these texts are dropped at once: they would be
// made again anyway, and they hold the old rows' texts.
void garderBlocsValides(EtatPartageWifi::CacheTable& cache, const LignesTable& lignes) {
  for (std::size_t k = 0; k < cache.blocsGzip.size(); ++k) {
    EtatPartageWifi::BlocGzip& bloc = cache.blocsGzip[k];
    const std::size_t debut = k * kLignesParBlocGzip;
    const std::size_t fin = std::min(lignes.size(), debut + kLignesParBlocGzip);
    const bool valide = debut < fin && bloc.lignes.size() == fin - debut &&
                        std::equal(bloc.lignes.begin(), bloc.lignes.end(), lignes.begin() + static_cast<std::ptrdiff_t>(debut),
                                   [](const auto& texte, const Ligne& l) { return texte == l.texte; });
    if (!valide) bloc = {};
  }
}

}  // namespace

Tables installerTables(EtatPartageWifi& etat, Tables nouvelles) {
  std::map<std::string, EtatPartageWifi::CacheTable> caches;
  for (auto& [nom, lignes] : nouvelles) {
    reprendre(etat, nom, lignes);
    if (auto c = etat.cacheTables.find(nom); c != etat.cacheTables.end()) {
      garderBlocsValides(c->second, lignes);
      caches[nom] = std::move(c->second);
    }
  }
  etat.cacheTables = std::move(caches);
  return std::exchange(etat.tables, std::move(nouvelles));
}

std::vector<LignesTable> installerTablesPartielles(EtatPartageWifi& etat, Tables partielles) {
  std::vector<LignesTable> restes;
  for (auto& [nom, lignes] : partielles) {
    reprendre(etat, nom, lignes);
    if (auto c = etat.cacheTables.find(nom); c != etat.cacheTables.end()) garderBlocsValides(c->second, lignes);
    restes.push_back(std::exchange(etat.tables[nom], std::move(lignes)));
  }
  return restes;
}

void supprimerLignes(EtatPartageWifi& etat, const std::string& table, const std::string& id) {
  auto t = etat.tables.find(table);
  if (t == etat.tables.end()) return;
  std::erase_if(t->second, [&](const Ligne& l) { return l.id == id; });
}

Restes appliquerInstantane(EtatPartageWifi& etat, json instantane, bool partiel) {
  return appliquerInstantane(etat, instantaneDepuisJson(std::move(instantane)), partiel);
}

Restes appliquerInstantane(EtatPartageWifi& etat, InstantaneLu lu, bool partiel) {
  Restes restes;
  json& instantane = lu.valeurs;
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
    restes.valeurs.push_back(std::exchange(etat.comptes, std::move(*v)));
    poserComptesModifies(etat);
    revoquerSessionsSansCompteActif(etat);
  }
  if (auto v = prendre("invitations", tableau)) {
    etat.invitations = std::move(*v);
    poserInvitationsModifiees(etat);
  }
  std::optional<Tables>& tablesRecues = lu.tables;
  std::optional<json> tombstonesRecus = prendre("tombstones", tableau);
  if (partiel && (tablesRecues || tombstonesRecus)) {
    // Only the tables given change; the pending changes are laid again over them (and, when the
    // tombstones are new, every pending delete's tombstone over those).
    Tables tables = tablesRecues ? std::move(*tablesRecues) : Tables();
    json tombstones = tombstonesRecus ? std::move(*tombstonesRecus) : etat.tombstones;
    std::deque<MutationEnAttente> aReposer;
    for (const auto& m : etat.mutations)
      if (tombstonesRecus || tables.contains(texteOuVide(m.donnees, "table"))) aReposer.push_back(m);
    reposerMutations(aReposer, tables, tombstones);
    restes.lignes = installerTablesPartielles(etat, std::move(tables));
    if (tombstones != etat.tombstones) {
      restes.valeurs.push_back(std::exchange(etat.tombstones, std::move(tombstones)));
      etat.cacheTombstones.reset();
    }
  } else if (tablesRecues || tombstonesRecus) {
    // Without tables, the current ones (texts shared, not copied) take the new tombstones.
    Tables tables = tablesRecues ? std::move(*tablesRecues) : etat.tables;
    json tombstones = tombstonesRecus ? std::move(*tombstonesRecus) : etat.tombstones;
    // Accepted changes the main device has not pulled yet stay visible.
    reposerMutations(etat.mutations, tables, tombstones);
    restes.tables = installerTables(etat, std::move(tables));
    if (tombstones != etat.tombstones) {
      restes.valeurs.push_back(std::exchange(etat.tombstones, std::move(tombstones)));
      etat.cacheTombstones.reset();
    }
  }
  ++etat.revision;
  restes.valeurs.push_back(std::move(instantane));
  return restes;
}

namespace {

std::string teteInstantane(const EtatPartageWifi& etat, const json& compte) {
  return "{\"ok\":true,\"revision\":" + std::to_string(etat.revision) + ",\"structure\":" + versTexte(etat.structure) +
         ",\"compte\":" + versTexte(compteSansSecrets(compte)) + ",\"tables\":{";
}

std::shared_ptr<const std::string> texteConstant(const char* t) { return std::make_shared<const std::string>(t); }

}  // namespace

std::vector<std::shared_ptr<const std::string>> corpsInstantane(EtatPartageWifi& etat, const json& compte) {
  // The rows' own texts, with the glue between them: nothing of the tables is copied.
  static const auto virgule = texteConstant(",");
  static const auto fermeture = texteConstant("]");
  std::size_t nombre = 4;
  for (const auto& [nom, lignes] : etat.tables) nombre += 2 * lignes.size() + 2;
  std::vector<std::shared_ptr<const std::string>> morceaux;
  morceaux.reserve(nombre);
  std::string colle = teteInstantane(etat, compte);
  bool premier = true;
  for (const auto& [nom, lignes] : etat.tables) {
    if (!premier) colle += ',';
    premier = false;
    colle += versTexte(json(nom));
    colle += ":[";
    morceaux.push_back(std::make_shared<const std::string>(std::move(colle)));
    colle.clear();
    for (std::size_t i = 0; i < lignes.size(); ++i) {
      if (i > 0) morceaux.push_back(virgule);
      morceaux.push_back(lignes[i].texte);
    }
    morceaux.push_back(fermeture);
  }
  if (!etat.cacheTombstones) etat.cacheTombstones = std::make_shared<const std::string>(versTexte(etat.tombstones));
  morceaux.push_back(texteConstant("},\"tombstones\":"));
  morceaux.push_back(etat.cacheTombstones);
  morceaux.push_back(texteConstant("}"));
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
  for (const auto& [cle, lignesTable] : etat.tables) {
    const std::string nom = cle;  // captured by the keeping steps below
    EtatPartageWifi::CacheTable& cache = etat.cacheTables[nom];
    std::vector<std::shared_ptr<const std::string>> textes;
    textes.reserve(lignesTable.size());
    for (const auto& l : lignesTable) textes.push_back(l.texte);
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
    const std::size_t nbBlocs = (textes.size() + kLignesParBlocGzip - 1) / kLignesParBlocGzip;
    cache.blocsGzip.resize(nbBlocs);
    for (std::size_t k = 0; k < nbBlocs; ++k) {
      const auto debut = textes.begin() + static_cast<std::ptrdiff_t>(k * kLignesParBlocGzip);
      const auto fin =
          textes.begin() + static_cast<std::ptrdiff_t>(std::min(textes.size(), (k + 1) * kLignesParBlocGzip));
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
