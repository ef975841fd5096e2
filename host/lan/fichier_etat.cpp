/*
 * Saves the team server's state to a file and restores it in a new process. The text is assembled
 * as shared pieces: a JSON head with sessions, operation ids, counters and the server's own
 * account and invitation changes, then each pending change's stored serialisation. Restoring
 * merges the file into the current state: the file's changes are queued before those already in
 * memory and laid over the snapshot's tables again. Writing goes to a temporary file that is
 * renamed over the real one.
 */
#include "fichier_etat.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <system_error>

#if !defined(_WIN32)
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "instantane.h"
#include "mutations.h"
#include "sessions.h"

namespace talmek::lan {

MorceauxTexte morceauxFichierEtat(const EtatPartageWifi& etat) {
  json sessions = json::array();
  for (const auto& s : etat.sessions) sessions.push_back(versJson(s));
  json comptes = json::object();
  for (const auto& [id, c] : etat.modificationsComptes)
    comptes[id] = json{{"sel_hex", c.sel_hex},
                       {"pin_hash_hex", c.pin_hash_hex},
                       {"mot_de_passe_hash_hex", c.mot_de_passe_hash_hex}};
  json invitations = json::object();
  for (const auto& [code, statutInvitation] : etat.modificationsInvitations) invitations[code] = statutInvitation;
  json sessionsMutations = json::array();
  // Kept as a parallel array: entry i is the session of pending change i, and restoring reads it
  // back by index.
  for (const auto& m : etat.mutations) sessionsMutations.push_back(m.session);
  json tete{{"sessions", std::move(sessions)},
            {"applied_op_uuids", json(std::vector<std::string>(etat.applied_op_uuids.ordre().begin(),
                                                               etat.applied_op_uuids.ordre().end()))},
            {"revision", etat.revision},
            {"prochaine_sequence", etat.prochaineSequence},
            {"mutations_sessions", std::move(sessionsMutations)},
            {"comptes_modifies", std::move(comptes)},
            {"invitations_modifiees", std::move(invitations)}};
  std::string debut = versTexte(tete);
  // Turns e.g. {"a":1} into {"a":1,"mutations":[, which the change texts and "]}" then complete.
  debut.pop_back();  // the closing brace: the pending changes follow
  debut += ",\"mutations\":[";
  MorceauxTexte morceaux;
  // One piece per change, a comma between each pair, plus the head and the closing piece.
  morceaux.reserve(2 * etat.mutations.size() + 2);
  morceaux.push_back(std::make_shared<const std::string>(std::move(debut)));
  static const auto virgule = std::make_shared<const std::string>(",");
  bool premier = true;
  for (const auto& m : etat.mutations) {
    if (!premier) morceaux.push_back(virgule);
    premier = false;
    morceaux.push_back(m.texte);
  }
  morceaux.push_back(std::make_shared<const std::string>("]}"));
  return morceaux;
}

// Joins every piece and parses it again, so this costs a full copy of the file's text.
json contenuFichierEtat(const EtatPartageWifi& etat) {
  std::string texte;
  for (const auto& m : morceauxFichierEtat(etat)) texte += *m;
  return json::parse(texte);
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
    etat.applied_op_uuids.vider();
    for (const auto& op : *it)
      if (op.is_string()) etat.applied_op_uuids.ajouter(op.get<std::string>());
    etat.applied_op_uuids.couper(kOperationsRetenues);
  }
  // Taking the larger value means the file never moves the revision or sequence back below what
  // memory already has.
  if (auto r = lireNonSigne(contenu, "revision")) etat.revision = std::max(etat.revision, *r);
  if (auto p = lireNonSigne(contenu, "prochaine_sequence")) etat.prochaineSequence = std::max(etat.prochaineSequence, *p);

  // An empty or absent list leaves the in-memory queue and tables untouched.
  if (auto it = contenu.find("mutations"); it != contenu.end() && it->is_array() && !it->empty()) {
    // The file's changes come first (they were accepted first), with their numbers.
    std::deque<MutationEnAttente> recentes = std::move(etat.mutations);
    etat.mutations.clear();
    // The pending byte count starts again from zero together with the emptied queue.
    etat.octetsEnAttente = 0;
    const json* sessionsMutations = nullptr;
    if (auto s = contenu.find("mutations_sessions"); s != contenu.end() && s->is_array()) sessionsMutations = &*s;
    for (std::size_t i = 0; i < it->size(); ++i) {
      std::string session;
      // A missing or non-string entry leaves the change's session empty, i.e. unknown.
      if (sessionsMutations && i < sessionsMutations->size() && (*sessionsMutations)[i].is_string())
        session = (*sessionsMutations)[i].get<std::string>();
      restaurerEnAttente(etat, (*it)[i], std::move(session));
    }
    for (auto& m : recentes) restaurerEnAttente(etat, m.donnees, std::move(m.session));
    // The changes are laid over copies, then the result is installed, and the tombstone cache is
    // dropped because the tombstones may have changed.
    Tables tables = etat.tables;  // the rows' texts are shared, not copied
    json tombstones = etat.tombstones;
    reposerMutations(etat.mutations, tables, tombstones);
    installerTables(etat, std::move(tables));
    etat.tombstones = std::move(tombstones);
    etat.cacheTombstones.reset();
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
      if (s.is_string() && !etat.modificationsInvitations.count(code))
        etat.modificationsInvitations[code] = s.get<std::string>();
    poserInvitationsModifiees(etat);
  }
}

#if !defined(_WIN32)

namespace {

// Loops over partial writes and retries when interrupted; a zero-byte write or any other error
// returns false.
bool toutEcrire(int fd, std::string_view octets) {
  while (!octets.empty()) {
    ssize_t n = ::write(fd, octets.data(), octets.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    octets.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Flushing the folder makes the rename itself survive a crash; a folder that cannot be opened
// counts as failure.
bool synchroniserDossier(const std::filesystem::path& dossier) {
  int fd = ::open(dossier.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

bool ecrireFichierEtat(const std::filesystem::path& chemin, const MorceauxTexte& morceaux) {
  const std::filesystem::path dossier = chemin.parent_path();
  std::error_code erreur;
  std::filesystem::create_directories(dossier, erreur);
  if (erreur) return false;
  std::filesystem::permissions(dossier, std::filesystem::perms::owner_all, erreur);
  // Written beside, then renamed over: a crash never leaves half a file.
  std::filesystem::path provisoire = chemin;
  provisoire += ".tmp";
  ::unlink(provisoire.c_str());  // whatever stands there, a link included, is not written through
  // O_EXCL with O_NOFOLLOW fails if anything reappears at that path after the unlink; the file is
  // owner-only from its creation.
  int fd = ::open(provisoire.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = true;
  // Short-circuits: after the first failed piece, nothing more is written.
  for (const auto& m : morceaux) ok = ok && toutEcrire(fd, *m);
  ok = ok && ::fsync(fd) == 0;
  // The close comes first in the expression, so the descriptor is closed even when an earlier step
  // failed.
  ok = ::close(fd) == 0 && ok;
  // On any failure the temporary file is removed and the file at chemin is left as it was.
  if (!ok || ::rename(provisoire.c_str(), chemin.c_str()) != 0) {
    ::unlink(provisoire.c_str());
    return false;
  }
  // The new file is already in place here; false only reports that the folder flush failed.
  return synchroniserDossier(dossier);
}

#else

// No flush to disk here; the result reflects only the final rename, because the error code is
// overwritten by each call.
bool ecrireFichierEtat(const std::filesystem::path& chemin, const MorceauxTexte& morceaux) {
  // The folder lies in the user's own LOCALAPPDATA, closed to other accounts.
  std::error_code erreur;
  std::filesystem::create_directories(chemin.parent_path(), erreur);
  std::filesystem::path provisoire = chemin;
  provisoire += ".tmp";
  std::filesystem::remove(provisoire, erreur);
  {
    // The stream is closed at the end of this block, before the rename.
    std::ofstream fichier(provisoire, std::ios::binary | std::ios::trunc);
    if (!fichier) return false;
    for (const auto& m : morceaux) fichier << *m;
    if (!fichier.flush()) return false;
  }
  std::filesystem::rename(provisoire, chemin, erreur);
  return !erreur;
}

#endif

std::optional<json> lireFichierEtat(const std::filesystem::path& chemin) {
  std::ifstream fichier(chemin, std::ios::binary);
  if (!fichier) return std::nullopt;
  std::ostringstream texte;
  texte << fichier.rdbuf();
  // Allows extra depth over the per-record bound, since the file's own object and array wrap each
  // change.
  return lireJsonBorne(texte.str(), kProfondeurJsonMax + kProfondeurEnveloppe);
}

}  // namespace talmek::lan
