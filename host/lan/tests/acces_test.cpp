// Information, salt, join, login, logout, the session check and the failed-attempt limits.
#include <gtest/gtest.h>

#include <regex>

#include "lan/sessions.h"
#include "outils.h"

namespace talmek::lan::essais {
namespace {

// The owner-refusal message is held as a `std::string`, so it compares with json string values the
// same way as the literal messages in the case tables.
const std::string kProprietaire(kMessageProprietaireWifi);

// Fixture for the access endpoints. Each test starts the server with `demarrer` (or `creer` and
// then a start) and talks to it over HTTP on `port_`, with the fixture's fake clock `horloge_`.
class Access : public ServeurEssai {
 protected:
  // Builds a login body from the identifier as given, plus PIN and password hashes that `hex64`
  // makes from one character each. The defaults '1' and '2' are the right secrets for the accounts
  // used here, and passing any other character gives a wrong secret.
  json identifiants(std::string identifiant, char pin = '1', char mdp = '2') {
    return json{{"identifiant", identifiant}, {"pin_hash_hex", hex64(pin)}, {"mot_de_passe_hash_hex", hex64(mdp)}};
  }
  // Checks the common error shape: the HTTP code, `ok` set to false and the exact `erreur` text.
  // The default in `value("ok", true)` makes a body that lacks `ok` fail the check instead of
  // passing it. Each check streams the raw body, so a failure shows what the server sent.
  void attendreErreur(const ReponseBrute& r, int code, std::string_view message) {
    EXPECT_EQ(r.code, code) << r.corps;
    json j = r.enJson();
    EXPECT_EQ(j.value("ok", true), false) << r.corps;
    EXPECT_EQ(j.value("erreur", ""), message) << r.corps;
  }
};

// With the base snapshot, the info endpoint reports the application, the organisation name and
// revision 1 taken from the snapshot. It needs no session token.
TEST_F(Access, InfoFromSnapshot) {
  demarrer();
  json info = get("/api/wifi/info").enJson();
  EXPECT_EQ(info, (json{{"mode_principal", true},
                        {"app_nom", "TALMEK Flotix"},
                        {"app_version", "2.1.0"},
                        {"structure_nom", "Transports Essai"},
                        {"revision", 1}}));
}

// `creer` builds the shared state without starting it; the start is then given text that is not
// JSON. The server still starts and returns its port in the status JSON. Info falls back to the
// initial values with revision 0, and since no account exists, a login reports an unknown
// identifier.
TEST_F(Access, FirstStartWithInvalidSnapshotKeepsInitialValues) {
  creer();
  json statut = json::parse(partage_->demarrer(portLibre(), "{pas du json"));
  port_ = statut["port"];
  json info = get("/api/wifi/info").enJson();
  EXPECT_EQ(info["app_nom"], "TALMEK");
  EXPECT_EQ(info["app_version"], "1.2.0");
  EXPECT_EQ(info["structure_nom"], "Mon Entreprise");
  EXPECT_EQ(info["revision"], 0);
  attendreErreur(post("/api/wifi/login", identifiants("alice")), 401, "Identifiant introuvable sur l'appareil maître.");
}

TEST_F(Access, Salt) {
  demarrer();
  struct Cas {
    std::string requete;
    int code;
    json attendu;
  };
  // Every account found in these cases answers with this same salt.
  const std::string sel = "00112233445566778899aabbccddeeff";
  // The identifier matches regardless of case (ALICE), is found among other query parameters, and
  // is URL-decoded and trimmed (`%20sansmdp+` finds sansmdp). The owner and a revoked account get
  // 403 with no salt. An unknown identifier and a missing one both get 404.
  for (const Cas& c : std::vector<Cas>{
           {"?identifiant=ALICE", 200, {{"ok", true}, {"sel_hex", sel}, {"a_mot_de_passe", true}, {"premier_acces", false}}},
           {"?x=1&identifiant=%20sansmdp+", 200, {{"ok", true}, {"sel_hex", sel}, {"a_mot_de_passe", false}, {"premier_acces", false}}},
           {"?identifiant=patron", 403, {{"ok", false}, {"erreur", kProprietaire}}},
           {"?identifiant=neo", 200, {{"ok", true}, {"sel_hex", sel}, {"a_mot_de_passe", true}, {"premier_acces", true}}},
           {"?identifiant=rev", 403, {{"ok", false}, {"erreur", "Ce compte a été révoqué par le Propriétaire."}}},
           {"?identifiant=inconnu", 404, {{"ok", false}, {"erreur", "Identifiant collaborateur introuvable sur l'appareil maître."}}},
           {"", 404, {{"ok", false}, {"erreur", "Identifiant collaborateur introuvable sur l'appareil maître."}}},
       }) {
    // Comparing whole bodies also proves that no other field, such as a hash, is sent with the
    // salt.
    ReponseBrute r = get("/api/wifi/salt" + c.requete);
    EXPECT_EQ(r.code, c.code) << c.requete;
    EXPECT_EQ(r.enJson(), c.attendu) << c.requete;
  }
}

TEST_F(Access, JoinWithCode) {
  json instantane = instantaneDeBase();
  // This invitation points to collaborator c-x, who has no account in the snapshot.
  instantane["invitations"].push_back(
      {{"code", "666666"}, {"statut", "active"}, {"expire_le_ms", 0}, {"collaborateur_id", "c-x"}, {"identifiant", "x"}});
  // This invitation names no collaborator at all.
  instantane["invitations"].push_back({{"code", "888888"}, {"statut", "active"}, {"expire_le_ms", 0}});
  // An account with an empty id and an empty identifier. The 888888 invitation must still find no
  // account rather than match this one through an empty id.
  instantane["comptes"].push_back({{"id", ""}, {"identifiant", ""}, {"actif", true}});
  demarrer(instantane);
  json attendu{{"ok", true},  {"identifiant", "neo"},      {"nom_complet", "Nom neo"},
               {"role", "operateur"}, {"premier_acces", true}, {"a_mot_de_passe", true},
               {"sel_hex", "00112233445566778899aabbccddeeff"}};
  // The code is trimmed before the lookup. A successful join returns the account's public fields
  // and its salt, which the device needs in order to hash its secrets for a login.
  EXPECT_EQ(post("/api/wifi/rejoindre", {{"code", " 111111 "}, {"device_label", "x"}}).enJson(), attendu);
  // Joining again with the same code gives the same answer; the first join leaves the invitation
  // reserved, not used up.
  EXPECT_EQ(post("/api/wifi/rejoindre", {{"code", "111111"}}).enJson(), attendu) << "joining twice is accepted";
  attendreErreur(post("/api/wifi/rejoindre", {{"code", "999999"}}), 404, "Code d'invitation introuvable sur l'appareil maître.");
  attendreErreur(post("/api/wifi/rejoindre", {{"code", "222222"}}), 400,
                 "Cette invitation de 15 minutes a expiré. Demandez-en une nouvelle au propriétaire.");
  attendreErreur(post("/api/wifi/rejoindre", {{"code", "333333"}}), 400, "Cette invitation a déjà été utilisée.");
  attendreErreur(post("/api/wifi/rejoindre", {{"code", "444444"}}), 400, "Cette invitation a été annulée.");
  attendreErreur(post("/api/wifi/rejoindre", {{"code", "555555"}}), 403, "Ce compte collaborateur a été révoqué.");
  attendreErreur(post("/api/wifi/rejoindre", {{"code", "666666"}}), 404, "Compte collaborateur associé introuvable.");
  attendreErreur(post("/api/wifi/rejoindre", {{"code", "888888"}}), 404, "Compte collaborateur associé introuvable.");
  attendreErreur(post("/api/wifi/rejoindre", {{"code", "121212"}}), 403, kProprietaire);
  // A body that fails to parse is answered as if no code were given: 404 for an unknown
  // invitation, not a 400.
  ReponseBrute pasJson = envoyerBrut(port_, requeteTexte("POST", "/api/wifi/rejoindre", port_, "{{{"));
  attendreErreur(pasJson, 404, "Code d'invitation introuvable sur l'appareil maître.");

  // `tirer` pulls the pending changes. The invitation status changes made by the joins come out in
  // `invitations_maj` and are collected here by code.
  json tire = tirer();
  std::map<std::string, std::string> statuts;
  for (const auto& inv : tire["invitations_maj"]) statuts[inv["code"]] = inv["statut"];
  // Only the code that was joined (now reservee) and the one found expired (now expiree) changed.
  // The used, cancelled and refused codes leave no status update.
  EXPECT_EQ(statuts, (std::map<std::string, std::string>{{"111111", "reservee"}, {"222222", "expiree"}}));
  // The pull empties the list, so the next pull has nothing there and `operator[]` yields null.
  EXPECT_TRUE(tirer()["invitations_maj"].is_null()) << "cleared by the pull";
}

TEST_F(Access, LoginSuccessAndRefusals) {
  demarrer();
  // The identifier is trimmed and lower-cased, so "  ALICE " logs in as alice.
  ReponseBrute r = post("/api/wifi/login", identifiants("  ALICE "));
  ASSERT_EQ(r.code, 200) << r.corps;
  json j = r.enJson();
  // The token is exactly 64 lowercase hexadecimal digits.
  EXPECT_TRUE(std::regex_match(j["token"].get<std::string>(), std::regex("[0-9a-f]{64}")));
  EXPECT_EQ(j["compte"]["identifiant"], "alice");
  // The returned account has its PIN hash, password hash and salt blanked, so no secret goes back
  // over the network.
  EXPECT_EQ(j["compte"]["pin_hash_hex"], "");
  EXPECT_EQ(j["compte"]["mot_de_passe_hash_hex"], "");
  EXPECT_EQ(j["compte"]["sel_hex"], "");
  EXPECT_EQ(j["structure"]["nomOrganisme"], "Transports Essai");
  EXPECT_EQ(j["revision"], 1);
  EXPECT_NE(connecter("alice"), j["token"]) << "every login draws a new token";

  // Dropping the password field: an account that has no password logs in on the PIN alone.
  json sansMdp = identifiants("sansmdp");
  sansMdp.erase("mot_de_passe_hash_hex");
  EXPECT_EQ(post("/api/wifi/login", sansMdp).code, 200) << "an account without password is checked on the PIN";

  attendreErreur(post("/api/wifi/login", identifiants("inconnu")), 401, "Identifiant introuvable sur l'appareil maître.");
  attendreErreur(post("/api/wifi/login", identifiants("rev")), 403, "Ce compte collaborateur a été révoqué par le Propriétaire.");
  attendreErreur(post("/api/wifi/login", identifiants("alice", '9')), 401, "Code PIN incorrect.");
  // An empty PIN hash is refused as a wrong PIN, not as a malformed request.
  json pinVide = identifiants("alice");
  pinVide["pin_hash_hex"] = "";
  attendreErreur(post("/api/wifi/login", pinVide), 401, "Code PIN incorrect.");
  attendreErreur(post("/api/wifi/login", identifiants("alice", '1', '9')), 401, "Mot de passe incorrect.");
  // A hash one character shorter than the right one is refused in the same way, so a prefix of the
  // stored value never matches.
  json pinCourt = identifiants("alice");
  pinCourt["pin_hash_hex"] = hex64('1').substr(0, 63);
  attendreErreur(post("/api/wifi/login", pinCourt), 401, "Code PIN incorrect.");
}

TEST_F(Access, DeviceLabelAndStatusSessions) {
  demarrer();
  std::string long100;
  // Each "\xC3\xA9" is é in UTF-8: one character in two bytes.
  for (int i = 0; i < 100; ++i) long100 += "\xC3\xA9";  // 100 characters, 200 bytes
  connecter("alice", {{"device_label", long100}});
  // gina logs in with no `device_label`, so the default label "Appareil collaborateur" is expected
  // for her session.
  json sansLibelle = identifiants("gina");
  post("/api/wifi/login", sansLibelle);
  // `statutTexte` is the owner-side status. Its sessions are listed in login order, alice first.
  json sessions = json::parse(partage_->statutTexte())["sessions"];
  ASSERT_EQ(sessions.size(), 2u);
  std::string attendu;
  // 80 characters, 160 bytes: the label is cut by characters, not bytes, and the cut falls on a
  // character boundary.
  for (int i = 0; i < 80; ++i) attendu += "\xC3\xA9";
  EXPECT_EQ(sessions[0]["device_label"], attendu);
  EXPECT_EQ(sessions[1]["device_label"], "Appareil collaborateur");
  EXPECT_EQ(sessions[0]["compte_id"], "c-alice");
  EXPECT_EQ(sessions[0]["role"], "operateur");
  EXPECT_EQ(sessions[0]["cree_le_ms"], horloge_.maintenant());
  // The session expires 86'400'000 ms (24 hours) after its creation time on the fake clock.
  EXPECT_EQ(sessions[0]["expire_le_ms"], horloge_.maintenant() + 86'400'000);
}

// An account in first access (neo) cannot log in with its invitation secrets alone; the plain
// login is refused with 400.
TEST_F(Access, FirstAccessReplacesSecrets) {
  demarrer();
  attendreErreur(post("/api/wifi/login", identifiants("neo")), 400,
                 "Premier accès : vous devez définir votre nouveau mot de passe personnel (6+ caractères) et votre "
                 "nouveau PIN à 6 chiffres.");
  // The first-access login sends the old hashes together with a new salt, new PIN and password
  // hashes, and the invitation code. On success, `premier_acces` turns false.
  json premier = identifiants("neo");
  premier["nouveau_sel_hex"] = "ffeeddccbbaa99887766554433221100";
  premier["nouveau_pin_hash_hex"] = hex64('7');
  premier["nouveau_mdp_hash_hex"] = hex64('8');
  premier["code_invite"] = "111111";
  ReponseBrute r = post("/api/wifi/login", premier);
  ASSERT_EQ(r.code, 200) << r.corps;
  EXPECT_EQ(r.enJson()["compte"]["premier_acces"], false);
  // From then on the salt endpoint gives the new salt, the old PIN is refused and only the new
  // secrets open a session.
  EXPECT_EQ(get("/api/wifi/salt?identifiant=neo").enJson()["sel_hex"], "ffeeddccbbaa99887766554433221100");
  attendreErreur(post("/api/wifi/login", identifiants("neo")), 401, "Code PIN incorrect.");
  EXPECT_EQ(post("/api/wifi/login", identifiants("neo", '7', '8')).code, 200);

  // The pull carries the changed account, with its new PIN hash and `premier_acces` false, and the
  // invitation marked consommee.
  json tire = tirer();
  ASSERT_EQ(tire["comptes_maj"].size(), 1u);
  EXPECT_EQ(tire["comptes_maj"][0]["id"], "c-neo");
  EXPECT_EQ(tire["comptes_maj"][0]["pin_hash_hex"], hex64('7'));
  EXPECT_EQ(tire["comptes_maj"][0]["premier_acces"], false);
  ASSERT_EQ(tire["invitations_maj"].size(), 1u);
  EXPECT_EQ(tire["invitations_maj"][0]["statut"], "consommee");
}

TEST_F(Access, Logout) {
  demarrer();
  std::string jeton = connecter("alice");
  // Logout closes the session; the token then meets the revoked-session message on any request.
  EXPECT_EQ(post("/api/wifi/logout", json::object(), jeton).enJson(), (json{{"ok", true}}));
  attendreErreur(get("/api/wifi/snapshot", jeton), 401, "Session révoquée par le Propriétaire.");
  // Logout answers ok even for a token that matches no session, and for no token at all.
  EXPECT_EQ(post("/api/wifi/logout", json::object(), hex64('a')).enJson(), (json{{"ok", true}}));
  EXPECT_EQ(post("/api/wifi/logout", json::object()).enJson(), (json{{"ok", true}}));
}

TEST_F(Access, SessionCheck) {
  demarrer();
  // The session check first refuses a request with no token, then a token that matches no session.
  attendreErreur(get("/api/wifi/snapshot"), 401, "Jeton de session manquant.");
  attendreErreur(get("/api/wifi/snapshot", hex64('0')), 401, "Session inconnue ou expirée.");

  std::string jeton = connecter("alice");
  // Exactly 300'000 ms idle is still accepted; only time beyond five minutes of inactivity closes
  // the session.
  horloge_.avancer(300'000);  // exactly 5 minutes idle: still fine
  EXPECT_EQ(get("/api/wifi/snapshot", jeton).code, 200);
  horloge_.avancer(300'001);
  attendreErreur(get("/api/wifi/snapshot", jeton), 401, "Session expirée après 5 minutes d'inactivité.");
  // Once the expiry has been reported, the same token meets the revoked message instead.
  attendreErreur(get("/api/wifi/snapshot", jeton), 401, "Session révoquée par le Propriétaire.");

  // Active all day long (a request every 4 minutes): the 24-hour limit still applies.
  std::string assidu = connecter("gina");
  const std::int64_t debut = horloge_.maintenant();
  // Stepping 240'000 ms while the next step stays within 24 hours gives 86'400'000 / 240'000 = 360
  // requests. The last one lands exactly on the 24-hour mark and is still accepted.
  while (horloge_.maintenant() + 240'000 <= debut + 86'400'000) {
    horloge_.avancer(240'000);
    ASSERT_EQ(get("/api/wifi/snapshot", assidu).code, 200);
  }
  // The clock is moved to 1 ms past 24 hours. The session has been idle for only 1 ms, yet it is
  // refused for its maximum duration.
  horloge_.avancer(debut + 86'400'001 - horloge_.maintenant());
  attendreErreur(get("/api/wifi/snapshot", assidu), 401, "Session expirée (durée maximale de 24 heures atteinte).");
}

TEST_F(Access, AccountRevokedBySnapshot) {
  demarrer();
  std::string alice = connecter("alice");
  std::string gina = connecter("gina");
  json instantane = instantaneDeBase();
  instantane["comptes"][1]["actif"] = false;  // alice
  // `majInstantane` replaces the whole snapshot. Alice's open session is refused at once with the
  // account-revoked message, while gina's session goes on.
  partage_->majInstantane(versTexte(instantane));
  attendreErreur(get("/api/wifi/snapshot", alice), 401, "Ce compte a été révoqué par le Propriétaire.");
  EXPECT_EQ(get("/api/wifi/snapshot", gina).code, 200);
  json sessions = json::parse(partage_->statutTexte())["sessions"];
  ASSERT_EQ(sessions.size(), 1u) << "a revoked account's sessions leave the status at once";
  EXPECT_EQ(sessions[0]["identifiant"], "gina");
  // Removing the account altogether.
  instantane["comptes"].erase(3);  // gina
  partage_->majInstantane(versTexte(instantane));
  attendreErreur(get("/api/wifi/snapshot", gina), 401, "Compte collaborateur introuvable.");
}

// The owner's 6-digit PIN never opens the data over the network: the owner's account is refused
// before its PIN is compared, and a session whose account becomes the owner's is closed.
TEST_F(Access, OwnerAccountRefusedOnWifi) {
  demarrer();
  // The identifier is given capitalised; it still matches the owner's account.
  json patron{{"identifiant", "Patron"}, {"pin_hash_hex", hex64('1')}};
  attendreErreur(post("/api/wifi/login", patron), 403, kProprietaire);
  patron["pin_hash_hex"] = hex64('9');
  // The right PIN ('1') and a wrong one ('9') get the same 403, so the answer never shows whether
  // the owner's PIN was right, and no session is opened.
  attendreErreur(post("/api/wifi/login", patron), 403, kProprietaire);
  EXPECT_EQ(json::parse(partage_->statutTexte())["sessions"], json::array());

  const std::string gina = connecter("gina");
  json instantane = instantaneDeBase();
  // A later snapshot that makes gina an owner closes her live session. Both reads and mutations
  // are then refused with 401 and the owner message.
  instantane["comptes"][3]["role"] = "proprietaire";  // gina
  partage_->majInstantane(versTexte(instantane));
  attendreErreur(get("/api/wifi/snapshot", gina), 401, kProprietaire);
  EXPECT_EQ(mutation(gina, {{"op_uuid", "o"}, {"type", "delete"}, {"table", "flotte_vehicules"}, {"id", "v1"}}, 401)["erreur"],
            kProprietaire);
}

// An account opens at most 10 sessions (the oldest closes) and keeps at most 20 in memory.
TEST_F(Access, SessionsPerAccountBounded) {
  demarrer();
  std::vector<std::string> jetons;
  // Eleven logins for one account: the first token is closed with the too-many-devices message,
  // and tokens 1 to 10 stay open.
  for (int i = 0; i < 11; ++i) jetons.push_back(connecter("alice"));
  attendreErreur(get("/api/wifi/snapshot", jetons[0]), 401,
                 "Session fermée : ce compte s'est connecté depuis trop d'appareils. Reconnectez-vous.");
  for (int i = 1; i < 11; ++i) EXPECT_EQ(get("/api/wifi/snapshot", jetons[i]).code, 200) << i;
  const std::string gina = connecter("gina");
  // 30 more logins bring alice to 42 in all. Only her 10 newest stay open, and 20 of her sessions,
  // open or closed, are kept in memory.
  for (int i = 0; i < 30; ++i) connecter("alice");
  // Counts one account's sessions in the shared state, read under `avecEtat`. Closed sessions that
  // are still remembered are counted too, which is why alice's count is 20 while the status lists
  // 10.
  auto compter = [&](const std::string& compte) {
    return partage_->avecEtat([&](EtatPartageWifi& e) {
      return std::count_if(e.sessions.begin(), e.sessions.end(), [&](const Session& s) { return s.compte_id == compte; });
    });
  };
  EXPECT_EQ(compter("c-alice"), 20);
  EXPECT_EQ(json::parse(partage_->statutTexte())["sessions"].size(), 11u) << "10 of alice's and gina's";
  EXPECT_EQ(get("/api/wifi/snapshot", gina).code, 200) << "another account's session is untouched";
  // `jetons[1]` fell out of the 20 remembered sessions, so it meets the unknown-session message,
  // not the too-many-devices one.
  EXPECT_EQ(get("/api/wifi/snapshot", jetons[1]).enJson()["erreur"], "Session inconnue ou expirée.")
      << "forgotten once closed and beyond the account's share";
}

TEST_F(Access, OwnerRevokesWithStatusToken) {
  demarrer();
  std::string jeton = connecter("alice");
  json sessions = json::parse(partage_->statutTexte())["sessions"];
  ASSERT_EQ(sessions.size(), 1u);
  std::string affiche = sessions[0]["token"];
  EXPECT_NE(affiche, jeton) << "the status shows a digest, never the token itself";
  // `revoquer` accepts the digest shown in the status.
  partage_->revoquer(affiche);
  attendreErreur(get("/api/wifi/snapshot", jeton), 401, "Session révoquée par le Propriétaire.");
  std::string autre = connecter("gina");
  partage_->revoquer(autre);  // the token itself works too
  attendreErreur(get("/api/wifi/snapshot", autre), 401, "Session révoquée par le Propriétaire.");
}

TEST_F(Access, AttemptsLimitedPerAddress) {
  demarrer();
  const std::string voisin = "127.0.0.2";
  // Six wrong PINs from one address are each answered 401 with the PIN message.
  for (int i = 0; i < 6; ++i)
    attendreErreur(postDepuis(voisin, "/api/wifi/login", identifiants("alice", '9')), 401, "Code PIN incorrect.");
  // The seventh attempt, even with the right secrets, is held with 429 and a one-second wait, and
  // the error is sent as UTF-8 JSON.
  ReponseBrute bloque = postDepuis(voisin, "/api/wifi/login", identifiants("alice"));
  attendreErreur(bloque, 429, "Trop de tentatives infructueuses depuis cet appareil. Réessayez dans 1 seconde.");
  EXPECT_EQ(bloque.entetes["content-type"], "application/json; charset=utf-8");
  // Joins and salts from that address are held too; other addresses are not.
  EXPECT_EQ(postDepuis(voisin, "/api/wifi/rejoindre", {{"code", "111111"}}).code, 429);
  EXPECT_EQ(postDepuis("127.0.0.3", "/api/wifi/rejoindre", {{"code", "111111"}}).code, 200);
  // After 1000 ms on the fake clock, the held address can log in again.
  horloge_.avancer(1000);
  EXPECT_EQ(postDepuis(voisin, "/api/wifi/login", identifiants("alice")).code, 200);
}

TEST_F(Access, GuessedInvitationCodesLimited) {
  demarrer();
  const std::string voisin = "127.0.0.4";
  // Six unknown invitation codes from one address each get 404. The seventh request is held with
  // 429 even though its code is valid.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(postDepuis(voisin, "/api/wifi/rejoindre", {{"code", std::to_string(900000 + i)}}).code, 404);
  EXPECT_EQ(postDepuis(voisin, "/api/wifi/rejoindre", {{"code", "111111"}}).code, 429) << "even the right code waits";
  // Six logins for an unknown identifier from the default address count as failures, so alice's
  // correct login from that address is then held.
  for (int i = 0; i < 6; ++i) post("/api/wifi/login", identifiants("personne"));
  EXPECT_EQ(post("/api/wifi/login", identifiants("alice")).code, 429) << "unknown identifiers count as failures";
}

TEST_F(Access, AttemptsLimitedPerAccountWithoutLockingOutHolder) {
  demarrer();
  // Alice logs in from her own address before the failed attempts begin.
  EXPECT_EQ(postDepuis("127.0.0.20", "/api/wifi/login", identifiants("alice")).code, 200);  // alice's phone
  // A stranger spreads wrong PINs over many addresses: the account closes, for a minute at most.
  for (int i = 0; i < 40; ++i) {
    ReponseBrute r = postDepuis("127.0.1." + std::to_string(i + 1), "/api/wifi/login", identifiants("alice", '9'));
    if (r.code == 429) {
      EXPECT_LE(r.enJson()["reessayer_dans_s"].get<int>(), 60);
      horloge_.avancer(r.enJson()["reessayer_dans_s"].get<int>() * 1000);
    } else {
      EXPECT_EQ(r.code, 401);
    }
  }
  // One more wrong PIN keeps the account held, so a right login from a new address then gets the
  // full 60-second wait.
  postDepuis("127.0.1.99", "/api/wifi/login", identifiants("alice", '9'));
  attendreErreur(postDepuis("127.0.2.1", "/api/wifi/login", identifiants("alice")), 429,
                 "Trop de tentatives infructueuses sur ce compte. Réessayez dans 60 secondes.");
  // The address alice logged in from earlier is not held, so the account's owner can still get in.
  EXPECT_EQ(postDepuis("127.0.0.20", "/api/wifi/login", identifiants("alice")).code, 200)
      << "the device alice logged in from is not held";
  horloge_.avancer(60'000);
  // After 60 s, the new address gets in too.
  EXPECT_EQ(postDepuis("127.0.2.1", "/api/wifi/login", identifiants("alice")).code, 200);
}

}  // namespace
}  // namespace talmek::lan::essais
