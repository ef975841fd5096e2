/*
 * Registers the bridge commands that drive the LAN server. Each handler captures the same
 * PartageWifi through a shared pointer and forwards its arguments to it, so that object stays
 * alive as long as any handler does. Commands carrying a snapshot take the JSON text out of their
 * arguments rather than copying it.
 */
#include "commandes_wifi.h"

namespace talmek::lan {

namespace {

// The snapshot text is moved out of the arguments (parsed for this call only), never copied.
std::string prendreTexte(nlohmann::json& arguments, const char* nom) {
  // get_ref throws when the value is not a string, and the moved-from argument is left empty for
  // anything reading it afterwards.
  return std::move(arguments.at(nom).get_ref<std::string&>());
}

}  // namespace

void enregistrerCommandesWifi(RegistreCommandes& registre, std::shared_ptr<PartageWifi> p) {
  // Starting takes the port, declared as an integer from 0 to 65535, together with the whole
  // initial snapshot; the answer is whatever demarrer returns.
  registre.enregistrer("demarrer_serveur_wifi",
                       {{"port", TypeArgument::Entier, 0, 65535}, {"snapshotJson", TypeArgument::Texte}},
                       [p](nlohmann::json& a) -> ResultatCommande {
                         const auto port = a.at("port").get<std::int64_t>();
                         return p->demarrer(port, prendreTexte(a, "snapshotJson"));
                       });
  // Stopping and revoking answer with no value; the other commands return their PartageWifi result
  // unchanged.
  registre.enregistrer("arreter_serveur_wifi", {}, [p](const nlohmann::json&) -> ResultatCommande {
    p->arreter();
    return std::nullopt;
  });
  registre.enregistrer("etat_serveur_wifi", {},
                       [p](const nlohmann::json&) -> ResultatCommande { return p->statutTexte(); });
  registre.enregistrer("maj_snapshot_wifi", {{"snapshotJson", TypeArgument::Texte}},
                       [p](nlohmann::json& a) -> ResultatCommande {
                         return p->majInstantane(prendreTexte(a, "snapshotJson"));
                       });
  registre.enregistrer("maj_snapshot_partiel_wifi", {{"snapshotJson", TypeArgument::Texte}},
                       [p](nlohmann::json& a) -> ResultatCommande {
                         return p->majInstantanePartiel(prendreTexte(a, "snapshotJson"));
                       });
  registre.enregistrer("tirer_mutations_wifi", {},
                       [p](const nlohmann::json&) -> ResultatCommande { return p->tirer(); });
  // The acknowledged operation ids arrive as one JSON text and are passed on unparsed.
  registre.enregistrer("acquitter_mutations_wifi", {{"opUuidsJson", TypeArgument::Texte}},
                       [p](const nlohmann::json& a) -> ResultatCommande {
                         return p->acquitter(a.at("opUuidsJson").get_ref<const std::string&>());
                       });
  registre.enregistrer("revoquer_session_wifi", {{"token", TypeArgument::Texte}},
                       [p](const nlohmann::json& a) -> ResultatCommande {
                         // The clear token is passed on as received; finding and revoking the
                         // session is left to PartageWifi.
                         p->revoquer(a.at("token").get_ref<const std::string&>());
                         return std::nullopt;
                       });
}

}  // namespace talmek::lan
