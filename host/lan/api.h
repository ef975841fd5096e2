#pragma once
// The seven routes under "/api/wifi/": information, salt, join, login, logout, snapshot, mutate.
// The caller holds the state lock for the whole call.
#include <cstdint>
#include <functional>
#include <optional>

#include "etat.h"
#include "http.h"
#include "instantane.h"
#include "limiteur.h"

namespace talmek::lan {

struct ContexteApi {
  EtatPartageWifi& etat;
  LimiteurTentatives& limiteur;
  std::int64_t maintenant;
  /** Asks for the state file to be written once the route is done (errors ignored). */
  std::function<void()> persister;
  /** A gzip snapshot answer to finish after the lock is released (executerPlanGzip). */
  std::optional<PlanGzip> planGzip = std::nullopt;
};

/**
 * The door every request passes before any route (and before the lock): a body nested deeper
 * than kProfondeurJsonMax is refused with 400, as JSON on "/api/" paths and as text elsewhere.
 */
std::optional<ReponseHttp> controlerCorps(const RequeteHttp& requete);

/** True when the exact path and method name one of the seven routes. */
bool estRouteApi(std::string_view methode, std::string_view chemin);

/** Answers an API route; nothing when the request names none. */
std::optional<ReponseHttp> traiterApi(ContexteApi& contexte, const RequeteHttp& requete);

/** Identifier as compared at login: trimmed, lower-cased (ASCII and Latin accented letters). */
std::string normaliserIdentifiant(std::string_view identifiant);

}  // namespace talmek::lan
