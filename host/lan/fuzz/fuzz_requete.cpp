// libFuzzer target: the request reader and the decoders it relies on, then the door every
// request passes and the API routes, on a small state with one session per role whose token is
// "jeton-<role>" (gestionnaire, operateur, lecteur, visiteur, proprietaire).
// The first byte chooses how the network splits the rest into reads. A rest that is JSON is also
// read as a snapshot, and must give what parsing it whole gives.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "lan/api.h"
#include "lan/http.h"
#include "lan/instantane.h"
#include "lan/jeton.h"

namespace {

using talmek::lan::json;

void verifier(bool condition) {
  if (!condition) __builtin_trap();
}

talmek::lan::EtatPartageWifi etatDeBase() {
  using namespace talmek::lan;
  EtatPartageWifi etat;
  auto compte = [](const char* role) {
    return json{{"id", std::string("c-") + role},      {"identifiant", role},
                {"nom_complet", role},                 {"role", role},
                {"actif", true},                       {"sel_hex", "00"},
                {"pin_hash_hex", std::string(64, '1')}, {"mot_de_passe_hash_hex", std::string(64, '2')}};
  };
  json instantane{
      {"structure", {{"nomOrganisme", "Essai"}}},
      {"comptes",
       {compte("gestionnaire"), compte("operateur"), compte("lecteur"), compte("visiteur"), compte("proprietaire")}},
      {"invitations", {{{"code", "111111"}, {"statut", "active"}, {"expire_le_ms", 0}, {"identifiant", "lecteur"}}}},
      {"tables",
       {{"flotte_vehicules", {{{"id", "v1"}, {"immatriculation", "AB-1"}, {"version_enregistrement", 2}}}},
        {"flotte_conducteurs", json::array()}}},
      {"tombstones", json::array()}};
  appliquerInstantane(etat, std::move(instantane));
  for (const char* role : {"gestionnaire", "operateur", "lecteur", "visiteur", "proprietaire"}) {
    Session s;
    s.empreinte = sha256Hex(std::string("jeton-") + role);
    s.compte_id = std::string("c-") + role;
    s.role = role;
    s.derniere_activite_ms = 1'700'000'000'000;
    s.expire_le_ms = 1'800'000'000'000;
    etat.sessions.push_back(s);
  }
  return etat;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille) {
  using namespace talmek::lan;
  if (taille == 0) return 0;
  const std::size_t morceau = (donnees[0] % 64) * 67 + 1;
  const std::string_view flux(reinterpret_cast<const char*>(donnees + 1), taille - 1);
  if (profondeurAuPlus(flux, kProfondeurJsonMax) && json::accept(flux)) {
    // The snapshot reader takes rows as their own bytes: the same tables, rows and ids.
    const InstantaneLu lu = lireInstantane(flux);
    const InstantaneLu attendu = instantaneDepuisJson(json::parse(flux));
    verifier(lu.valeurs == attendu.valeurs && lu.tables.has_value() == attendu.tables.has_value());
    if (lu.tables) {
      verifier(lu.tables->size() == attendu.tables->size());
      for (const auto& [nom, lignes] : *attendu.tables) {
        auto it = lu.tables->find(nom);
        verifier(it != lu.tables->end() && it->second.size() == lignes.size());
        for (std::size_t i = 0; i < lignes.size(); ++i)
          verifier(it->second[i].id == lignes[i].id && json::parse(*it->second[i].texte) == json::parse(*lignes[i].texte));
      }
    }
  }
  std::size_t lu = 0;
  SourceOctets source = [&](char* tampon, std::size_t n) -> long {
    std::size_t k = std::min({n, morceau, flux.size() - lu});
    if (k == 0) return 0;
    flux.copy(tampon, k, lu);
    lu += k;
    return static_cast<long>(k);
  };
  auto requete = lireRequete(source);
  verifier(lu <= flux.size());
  if (requete) {
    verifier(!requete->methode.empty());
    verifier(utf8Valide(requete->chemin) == requete->chemin);
    verifier(requete->longueurContenu <= kLimiteCorps);
    verifier(requete->corps.size() <= requete->longueurContenu);
    verifier(requete->jeton == rognerAscii(requete->jeton));
    auto identifiant = parametreRequete(requete->requete, "identifiant");
    if (identifiant) verifier(utf8Valide(*identifiant) == *identifiant);
    (void)typeContenuChemin(requete->chemin);
    std::string serialisee = serialiserReponse(ReponseHttp(200, "text/plain", requete->corps));
    verifier(serialisee.size() >= requete->corps.size());

    // The door, then the routes on a fresh copy of the state.
    if (auto refus = controlerCorps(*requete)) {
      verifier(refus->code == 400);
      verifier(!profondeurAuPlus(requete->corps, kProfondeurJsonMax));
    } else if (estRouteApi(requete->methode, requete->chemin)) {
      static const EtatPartageWifi base = etatDeBase();
      EtatPartageWifi etat = base;
      LimiteurTentatives limiteur;
      requete->adresseClient = "192.168.1.20";
      ContexteApi contexte{etat, limiteur, 1'700'000'001'000, [] {}};
      auto reponse = traiterApi(contexte, *requete);
      verifier(reponse.has_value());
      verifier(reponse->code >= 200 && reponse->code < 500);
      if (contexte.planGzip) {
        reponse->morceaux = executerPlanGzip(*contexte.planGzip);
        garderPlanGzip(etat, *contexte.planGzip);
      }
      std::string corps = serialiserReponse(*reponse);
      const std::size_t debut = corps.find("\r\n\r\n");
      verifier(debut != std::string::npos);
      if (reponse->code == 304) {
        verifier(debut + 4 == corps.size());
      } else if (reponse->encodage.empty()) {
        verifier(json::parse(corps.substr(debut + 4), nullptr, false).is_object());
      } else {
        verifier(corps.compare(debut + 4, 2, "\x1f\x8b") == 0);
      }
      // Collaborators change module tables only, with flat records of plain values.
      verifier(etat.tables.size() == base.tables.size());
      for (const auto& [nom, lignes] : etat.tables) {
        verifier(base.tables.contains(nom));
        for (const auto& ligne : lignes) {
          // Rows are kept as text: each reads back as the record it was, with its id beside it.
          const json lue = json::parse(*ligne.texte);
          verifier(ligne.id == idDe(lue));
          for (const auto& [cle, valeur] : lue.items())
            verifier(valeur.is_string() || valeur.is_number() || valeur.is_boolean() || valeur.is_null());
        }
      }
      // Whatever was accepted can be served back: the snapshot still serialises.
      (void)corpsInstantane(etat, base.comptes[0]);
    }
  }
  const std::string valide = utf8Valide(flux);
  verifier(utf8Valide(valide) == valide);
  verifier(decoderPourcent(flux) == utf8Valide(decoderPourcent(flux)));
  return 0;
}
