#pragma once
// The LAN hook of the host's start-up (see host/hote.h), filled by the team server library.
#include <memory>

#include "../hote.h"

namespace talmek::lan {

class PartageWifi;

/**
 * The hook that creates the team server's state, stopped (a new server, or `partage` when
 * given), and registers its six host commands against the host's running flag.
 */
talmek::CrochetLan crochet(std::shared_ptr<PartageWifi> partage = nullptr);

}  // namespace talmek::lan
