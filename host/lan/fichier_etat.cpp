#include "fichier_etat.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <system_error>

#include "instantane.h"
#include "mutations.h"
#include "sessions.h"

namespace talmek::lan {

json contenuFichierEtat(const EtatPartageWifi& etat) {
  json sessions = json::array();
  for (const auto& s : etat.sessions) sessions.push_back(versJson(s));
  json comptes = json::object();
  for (const auto& [id, c] : etat.modificationsComptes)
    comptes[id] = json{{"sel_hex", c.sel_hex},
                       {"pin_hash_hex", c.pin_hash_hex},
                       {"mot_de_passe_hash_hex", c.mot_de_passe_hash_hex}};
  json invitations = json::object();
  for (const auto& [code, statutInvitation] : etat.modificationsInvitations) invitations[code] = statutInvitation;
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
      if (c.is_object() && !etat.modificationsComptes.count(id))
        etat.modificationsComptes[id] = CompteModifie{texteOuVide(c, "sel_hex"), texteOuVide(c, "pin_hash_hex"),
                                                texteOuVide(c, "mot_de_passe_hash_hex")};
    poserComptesModifies(etat);
  }
  if (auto it = contenu.find("invitations_modifiees"); it != contenu.end() && it->is_object()) {
    for (const auto& [code, s] : it->items())
      if (s.is_string() && !etat.modificationsInvitations.count(code)) etat.modificationsInvitations[code] = s.get<std::string>();
    poserInvitationsModifiees(etat);
  }
}

void ecrireFichierEtat(const std::filesystem::path& chemin, std::string_view contenu) {
  std::error_code erreur;
  std::filesystem::create_directories(chemin.parent_path(), erreur);
  // Written beside, then renamed over: a crash never leaves half a file.
  std::filesystem::path provisoire = chemin;
  provisoire += ".tmp";
  {
    std::ofstream fichier(provisoire, std::ios::binary | std::ios::trunc);
    if (!fichier) return;
    fichier << contenu;
    if (!fichier.flush()) return;
  }
  std::filesystem::permissions(provisoire, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                               erreur);
  std::filesystem::rename(provisoire, chemin, erreur);
}

std::optional<json> lireFichierEtat(const std::filesystem::path& chemin) {
  std::ifstream fichier(chemin, std::ios::binary);
  if (!fichier) return std::nullopt;
  std::ostringstream texte;
  texte << fichier.rdbuf();
  return lireJsonBorne(texte.str(), kProfondeurJsonMax + kProfondeurEnveloppe);
}

}  // namespace talmek::lan
