#pragma once
// The team-server host commands, registered on the host's command registry.
#include <memory>

#include "../commandes.h"
#include "partage_wifi.h"

namespace talmek::lan {

/**
 * demarrer_serveur_wifi (port, snapshotJson), arreter_serveur_wifi, etat_serveur_wifi,
 * maj_snapshot_wifi (snapshotJson), maj_snapshot_partiel_wifi (snapshotJson: only the keys and
 * tables that changed), tirer_mutations_wifi (the pending changes, kept until acknowledged),
 * acquitter_mutations_wifi (opUuidsJson: the changes the main device has stored),
 * revoquer_session_wifi (token).
 * The handlers keep the server alive as long as the registry holds them.
 */
void enregistrerCommandesWifi(RegistreCommandes& registre, std::shared_ptr<PartageWifi> partage);

}  // namespace talmek::lan
