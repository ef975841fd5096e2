/*
 * Provides the shared test tools. They include a temporary folder, a raw HTTP/1.1 client over
 * loopback sockets, a request-text builder, a fixed snapshot, and the ServeurEssai fixture. The
 * fixture builds a PartageWifi from options_ with a fake clock, a temporary application folder, a
 * probe that finds nothing and assets served from memory. Each request opens a new connection,
 * sends its bytes and reads until the server closes. Each answer is split into a status code,
 * lower-case headers and a body. demarrer starts the server on a free port, and the helpers then
 * log in, send mutations, pull and acknowledge through it.
 */
#include "outils.h"

#include <random>

#include "lan/http.h"

namespace talmek::lan::essais {

namespace pf = talmek::plateforme;

// Two random values go into the folder name, so concurrent test runs are unlikely to share a
// folder.
DossierTemporaire::DossierTemporaire() {
  std::random_device alea;
  chemin_ = std::filesystem::temp_directory_path() /
            ("talmek-lan-" + std::to_string(alea()) + "-" + std::to_string(alea()));
  std::filesystem::create_directories(chemin_);
}

// The error_code overload reports failure through e instead of throwing, so the destructor cannot
// throw.
DossierTemporaire::~DossierTemporaire() {
  std::error_code e;
  std::filesystem::remove_all(chemin_, e);
}

// The parse is told not to throw. A body that is not JSON yields a discarded value that tests can
// compare against, instead of an exception.
json ReponseBrute::enJson() const { return json::parse(corps, nullptr, false); }

// 0x7F000001 is 127.0.0.1. A given source is parsed and bound so the server sees a different
// loopback client address. A failed connect records the cause as a non-fatal test failure and
// still returns the invalid socket.
pf::Socket ouvrirConnexion(std::uint16_t port, std::optional<std::string> source) {
  std::string cause;
  std::optional<std::uint32_t> depuis;
  if (source) depuis = pf::analyserIPv4(*source);
  pf::Socket s = pf::connecterTcp({0x7F000001u, port}, depuis, cause);
  EXPECT_TRUE(s.valide()) << cause;
  return s;
}

// Returns 0 when nothing arrives within attenteMs, or when the one-byte read reports -2. Any other
// result of zero or below counts as closed or reset (-1), and a byte read gives 1.
int etatLecture(const pf::Socket& socket, int attenteMs) {
  if (pf::attendreLisible(socket, attenteMs) <= 0) return 0;
  char c;
  long n = pf::recevoirImmediat(socket, &c, 1, true);
  if (n == -2) return 0;
  return n <= 0 ? -1 : 1;
}

// Send and receive timeouts of 15 s bound how long a silent server can hold the test. An invalid
// socket gives an empty ReponseBrute with recue false.
ReponseBrute envoyerBrut(std::uint16_t port, std::string_view octets, std::optional<std::string> source) {
  pf::Socket s = ouvrirConnexion(port, source);
  if (!s.valide()) return {};
  pf::definirDelais(s, 15000, 15000);
  pf::envoyerTout(s, octets);
  return lireReponse(s);
}

// Reading stops only when recevoir returns 0 or an error, so this relies on the server closing the
// connection.
ReponseBrute lireReponse(const pf::Socket& s) {
  ReponseBrute r;
  char tampon[65536];
  while (true) {
    long n = pf::recevoir(s, tampon, sizeof tampon);
    if (n <= 0) break;
    r.brut.append(tampon, static_cast<std::size_t>(n));
  }
  std::size_t fin = r.brut.find("\r\n\r\n");
  // Anything not starting with "HTTP/1.1 ", or without a blank line, is returned with only brut
  // filled and recue false.
  if (r.brut.rfind("HTTP/1.1 ", 0) != 0 || fin == std::string::npos) return r;
  r.recue = true;
  // "HTTP/1.1 " is 9 characters long, so the code is the three characters after it. For example,
  // "HTTP/1.1 404 Not Found" gives 404.
  r.code = std::stoi(r.brut.substr(9, 3));
  std::string_view tete = std::string_view(r.brut).substr(0, fin);
  std::size_t debut = tete.find("\r\n");
  while (debut != std::string_view::npos) {
    std::size_t suivante = tete.find("\r\n", debut + 2);
    std::string_view ligne = tete.substr(debut + 2, suivante == std::string_view::npos ? std::string_view::npos
                                                                                         : suivante - debut - 2);
    std::size_t dp = ligne.find(':');
    if (dp != std::string_view::npos)
      r.entetes[enMinusculesAscii(ligne.substr(0, dp))] = std::string(rognerAscii(ligne.substr(dp + 1)));
    debut = suivante;
  }
  // The body is everything after the blank line as received. No Content-Length or chunked decoding
  // is applied.
  r.corps = r.brut.substr(fin + 4);
  return r;
}

std::string requeteTexte(std::string_view methode, std::string_view cible, std::uint16_t port, std::string_view corps,
                         std::string_view jeton, std::optional<std::string> hote, std::string_view autresEntetes) {
  std::string t = std::string(methode) + " " + std::string(cible) + " HTTP/1.1\r\n";
  t += "Host: " + hote.value_or("127.0.0.1:" + std::to_string(port)) + "\r\n";
  // autresEntetes is copied as-is, so each of its lines must already end in CRLF.
  t += autresEntetes;
  if (!jeton.empty()) t += "Authorization: Bearer " + std::string(jeton) + "\r\n";
  // Content-Type and Content-Length are only added when there is a body, so a GET carries neither.
  if (!corps.empty()) t += "Content-Type: application/json\r\nContent-Length: " + std::to_string(corps.size()) + "\r\n";
  t += "\r\n";
  t += corps;
  return t;
}

std::uint16_t portLibre() {
  std::string cause;
  // Port 0 lets the system choose a port. The chosen number is read back from the listening
  // socket, and 0 is returned if it cannot be read.
  pf::Socket s = pf::ouvrirEcouteTcp(0, 0, cause);
  auto a = pf::adresseLocale(s, cause);
  return a ? a->port : 0;
}

std::string hex64(char c) { return std::string(64, c); }

json instantaneDeBase() {
  // Every account shares one salt, a PIN hash of hex64('1') and a password hash of hex64('2').
  // These are the values connecter sends by default.
  auto compte = [](std::string id, std::string identifiant, std::string role, bool actif) {
    return json{{"id", id},
                {"identifiant", identifiant},
                {"nom_affiche", identifiant},
                {"nom_complet", "Nom " + identifiant},
                {"role", role},
                {"actif", actif},
                {"sel_hex", "00112233445566778899aabbccddeeff"},
                {"pin_hash_hex", hex64('1')},
                {"mot_de_passe_hash_hex", hex64('2')},
                {"premier_acces", false}};
  };
  // The order of accounts in the list matters to other tests. comptes[4] is c-neo, for example.
  json patron = compte("c-patron", "Patron", "proprietaire", true);
  patron.erase("mot_de_passe_hash_hex");
  patron.erase("premier_acces");
  json neo = compte("c-neo", "neo", "operateur", true);
  neo["premier_acces"] = true;
  json sansMdp = compte("c-sansmdp", "sansmdp", "operateur", true);
  sansMdp.erase("mot_de_passe_hash_hex");
  auto invitation = [](std::string code, std::string statut, std::int64_t expire, std::string collab,
                       std::string identifiant) {
    return json{{"code", code},
                {"statut", statut},
                {"expire_le_ms", expire},
                {"collaborateur_id", collab},
                {"identifiant", identifiant}};
  };
  // The fake clock's default start plus 15 minutes. Invitation 222222 gets an earlier instant, so
  // it is already expired at start.
  const std::int64_t plusTard = 1'700'000'000'000 + 15 * 60 * 1000;
  return json{
      {"app_nom", "TALMEK Flotix"},
      {"app_version", "2.1.0"},
      {"identifiant_paquet", "com.talmek.flotix"},
      {"structure", {{"nomOrganisme", "Transports Essai"}}},
      {"comptes",
       {patron, compte("c-alice", "alice", "operateur", true), compte("c-bob", "bob", "lecteur", true),
        compte("c-gina", "gina", "gestionnaire", true), neo, compte("c-rev", "rev", "operateur", false), sansMdp}},
      {"invitations",
       {invitation("111111", "active", plusTard, "c-neo", "neo"),
        invitation("222222", "active", 1'600'000'000'000, "c-alice", "alice"),
        invitation("333333", "consommee", plusTard, "c-alice", "alice"),
        invitation("444444", "annulee", plusTard, "c-alice", "alice"),
        invitation("555555", "active", plusTard, "c-rev", "rev"),
        invitation("121212", "active", plusTard, "c-patron", "patron")}},
      {"tables",
       {{"flotte_vehicules",
         {{{"id", "v1"}, {"immatriculation", "AB-123"}, {"version_enregistrement", 5}, {"cree_le", "2024-01-01T00:00:00.000Z"}}}},
        {"flotte_conducteurs", json::array()}}},
      {"tombstones", json::array()}};
}

void ServeurEssai::SetUp() {
  // options_ is read when creer builds the server, so a test must change it before calling
  // demarrer.
  options_.horloge = horloge_.fonction();
  options_.dossierApplication = dossier_.chemin() / "TALMEK";
  options_.sonde = [](pf::AdresseIPv4) -> std::optional<std::uint32_t> { return std::nullopt; };
  options_.actifs = [](std::string_view chemin) -> std::optional<std::string> {
    // In-memory assets keyed by request path. A path not in the map yields nullopt. grand-abc.js
    // is padded with 3000 ';' so that one asset is noticeably larger than the others.
    static const std::map<std::string, std::string, std::less<>> fichiers{
        {"/index.html", "<!doctype html><html><head><title>T</title></head><body><div id=\"root\"></div></body></html>"},
        {"/icones/camion.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>"},
        {"/assets/index-abc.js", "console.log(1)"},
        {"/assets/index-abc.css", "body{}"},
        {"/assets/grand-abc.js", std::string(3000, ';') + "console.log('grand')"},
        {"/Logo.PNG", "png-octets"},
        {"/favicon.ico", "ico"},
        {"/TALMEK_GATE_PASS.json", "{}"}};
    auto it = fichiers.find(chemin);
    if (it == fichiers.end()) return std::nullopt;
    return it->second;
  };
}

// Runs before the fixture's members are destroyed, so the server is gone before dossier_ deletes
// its folder.
void ServeurEssai::TearDown() { partage_.reset(); }

void ServeurEssai::creer() { partage_ = std::make_unique<PartageWifi>(options_); }

// Creates the server only if there is none yet. It starts on a port that was just free, then takes
// the port actually used from the returned status.
json ServeurEssai::demarrer(const json& instantane) {
  if (!partage_) creer();
  json statut = json::parse(partage_->demarrer(portLibre(), versTexte(instantane)));
  port_ = statut["port"].get<std::uint16_t>();
  return statut;
}

// The new object is built from the same options_, and so the same application folder. This is how
// tests see what a fresh process restores from disk.
void ServeurEssai::redemarrerProcessus() {
  partage_.reset();
  creer();
}

ReponseBrute ServeurEssai::get(std::string_view cible, std::string_view jeton) {
  return envoyerBrut(port_, requeteTexte("GET", cible, port_, "", jeton));
}

ReponseBrute ServeurEssai::post(std::string_view cible, const json& corps, std::string_view jeton) {
  return envoyerBrut(port_, requeteTexte("POST", cible, port_, versTexte(corps), jeton));
}

ReponseBrute ServeurEssai::postDepuis(const std::string& source, std::string_view cible, const json& corps) {
  return envoyerBrut(port_, requeteTexte("POST", cible, port_, versTexte(corps)), source);
}

// Keys in extra replace the defaults. A non-200 answer is a non-fatal failure, and the token is
// then "" when the body has none.
std::string ServeurEssai::connecter(std::string_view identifiant, const json& extra) {
  json corps{{"identifiant", identifiant},
             {"pin_hash_hex", hex64('1')},
             {"mot_de_passe_hash_hex", hex64('2')},
             {"device_label", "Téléphone / Tablette Android"}};
  for (const auto& [k, v] : extra.items()) corps[k] = v;
  ReponseBrute r = post("/api/wifi/login", corps);
  EXPECT_EQ(r.code, 200) << r.corps;
  json j = r.enJson();
  return j.value("token", std::string());
}

json ServeurEssai::mutation(std::string_view jeton, const json& demande, int codeAttendu) {
  ReponseBrute r = post("/api/wifi/mutate", demande, jeton);
  EXPECT_EQ(r.code, codeAttendu) << r.corps;
  return r.enJson();
}

json ServeurEssai::tirerSansAcquitter() { return json::parse(partage_->tirer()); }

json ServeurEssai::acquitter(const json& opUuids) { return json::parse(partage_->acquitter(opUuids.dump())); }

// Only op_uuid values from this pull are acknowledged, and the acknowledgement is skipped when
// nothing was pulled.
json ServeurEssai::tirer() {
  json tire = tirerSansAcquitter();
  json ops = json::array();
  for (const auto& m : tire["mutations"]) ops.push_back(m["op_uuid"]);
  if (!ops.empty()) acquitter(ops);
  return tire;
}

}  // namespace talmek::lan::essais
