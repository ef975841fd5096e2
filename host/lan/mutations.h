#pragma once
// What collaborators change: record mutations (checked, applied to the server's copy and
// queued), and the account and invitation changes of the access routes, all waiting for the
// main device's pull.
#include <cstdint>
#include <string>
#include <vector>

#include "etat.h"

namespace talmek::lan {

struct ResultatMutation {
  int code = 200;
  json corps;
};
/**
 * POST "/api/wifi/mutate" after the session check: roles, module tables, record values and
 * size, replay, version rule, bounds on what waits (per session, the digest `session`, and in
 * all), queue.
 */
ResultatMutation appliquerMutation(EtatPartageWifi& etat, const json& compte, const json& demande,
                                   std::int64_t maintenant, const std::string& session);

/** Lays pending mutations over tables and tombstones, in order (rows of tables not given are left). */
void reposerMutations(const std::deque<MutationEnAttente>& mutations, Tables& tables, json& tombstones);

/** Queues a pending change read back from the state file (a new sequence number). */
void restaurerEnAttente(EtatPartageWifi& etat, const json& donnees, std::string session);

/** Lays the first-access credentials not pulled yet over the accounts. */
void poserComptesModifies(EtatPartageWifi& etat);
/** Lays the invitation states not pulled yet over the invitations. */
void poserInvitationsModifiees(EtatPartageWifi& etat);

/**
 * The pull: the pending queue (kept, and marked as handed over) and the server's account and
 * invitation changes (handed over once).
 */
json tirerMutations(EtatPartageWifi& etat, std::int64_t maintenant);

/**
 * The main device has stored (or durably set aside) these changes: the pending ones of those
 * operation identifiers that a pull handed over leave the queue. Unknown identifiers are ignored.
 * Returns how many changes left.
 */
std::size_t acquitterMutations(EtatPartageWifi& etat, const std::vector<std::string>& opUuids);

}  // namespace talmek::lan
