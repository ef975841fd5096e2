#include "serveur_http.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <system_error>

namespace talmek::lan {

namespace pf = talmek::plateforme;
using Monotone = std::chrono::steady_clock;

namespace {

// Private subnets first (home routers, then the Windows and Android hotspots, 10.x, 172.16.x),
// the public address last.
constexpr std::array<const char*, 7> kCiblesSonde{"192.168.1.1",  "192.168.0.1", "192.168.137.1",
                                                  "192.168.43.1", "10.0.0.1",    "172.16.0.1",
                                                  "8.8.8.8"};

bool adresseUtilisable(std::uint32_t a) {
  if (a == 0) return false;
  if ((a >> 24) == 127) return false;            // 127.0.0.0/8
  if ((a >> 16) == ((169u << 8) | 254u)) return false;  // 169.254.0.0/16
  return true;
}

// How long an idle thread waits for work before ending.
constexpr auto kInactiviteTravailleur = std::chrono::seconds(30);
// After the answer: how long and how much unread input is drained before closing, so that
// the peer reads the answer instead of a reset.
constexpr int kDrainageMs = 2000;
constexpr std::size_t kDrainageMax = 16u << 20;
// Bodies up to this size go out in the same write as the head.
constexpr std::size_t kPetitCorps = 64u << 10;

}  // namespace

std::string detecterAdresseLocale(const Sonde& sonde) {
  for (const char* texte : kCiblesSonde) {
    auto cible = pf::analyserIPv4(texte);
    if (!cible) continue;
    auto locale = sonde(pf::AdresseIPv4{*cible, 80});
    if (locale && adresseUtilisable(*locale)) return pf::texteIPv4(*locale);
  }
  return "127.0.0.1";
}

Ecoute demarrerEcoute(std::uint16_t portPrefere, const Sonde& sonde) {
  Ecoute e;
  std::string cause;
  if (!pf::initialiserReseau(cause)) {
    e.erreur = "Impossible d'ouvrir le port Wi-Fi local : " + cause;
    return e;
  }
  const std::uint32_t p = portPrefere == 0 ? kPortParDefaut : portPrefere;
  for (std::uint32_t i = 0; i < 10 && !e.socket.valide(); ++i) {
    std::uint32_t port = std::min<std::uint32_t>(p + i, 65535);
    e.socket = pf::ouvrirEcouteTcp(0, static_cast<std::uint16_t>(port), cause);
  }
  if (!e.socket.valide()) e.socket = pf::ouvrirEcouteTcp(0, 0, cause);
  if (!e.socket.valide()) {
    e.erreur = "Impossible d'ouvrir le port Wi-Fi local : " + cause;
    return e;
  }
  auto locale = pf::adresseLocale(e.socket, cause);
  if (!locale) {
    e.socket.fermer();
    e.erreur = "Adresse locale indisponible : " + cause;
    return e;
  }
  if (!pf::rendreNonBloquant(e.socket, cause)) {
    e.socket.fermer();
    e.erreur = "Configuration socket impossible : " + cause;
    return e;
  }
  e.port = locale->port;
  e.ip = detecterAdresseLocale(sonde);
  return e;
}

ServeurHttp::ServeurHttp(OptionsConnexions options, Traitement traitement)
    : options_(options), traitement_(std::move(traitement)) {}

ServeurHttp::~ServeurHttp() {
  attendreBoucle();
  std::unique_lock verrou(verrou_);
  fin_ = true;
  file_.clear();  // queued connections are closed unanswered
  for (auto natif : servies_) pf::interrompre(natif);
  signal_.notify_all();
  disponible_.wait(verrou, [&] { return travailleurs_ == 0; });
  std::list<std::thread> fils = std::move(fils_);
  verrou.unlock();
  for (auto& f : fils) f.join();
}

void ServeurHttp::joindreFinis() {
  for (const auto id : finis_) {
    auto it = std::find_if(fils_.begin(), fils_.end(), [&](const std::thread& f) { return f.get_id() == id; });
    if (it == fils_.end()) continue;
    it->join();  // it has already let go of the lock: only its return is left
    fils_.erase(it);
  }
  finis_.clear();
}

void ServeurHttp::lancer(pf::Socket ecoute, std::shared_ptr<std::atomic<bool>> actif) {
  attendreBoucle();
  boucle_ = std::thread([this, s = std::move(ecoute), actif = std::move(actif)]() mutable {
    boucleAcceptation(std::move(s), *actif);
  });
}

void ServeurHttp::attendreBoucle() {
  if (boucle_.joinable() && boucle_.get_id() != std::this_thread::get_id()) boucle_.join();
}

int ServeurHttp::connexionsEnCours() const {
  std::lock_guard verrou(verrou_);
  return enCours_;
}

void ServeurHttp::boucleAcceptation(pf::Socket ecoute, const std::atomic<bool>& actif) {
  const auto attente = std::chrono::milliseconds(options_.attenteAcceptationMs);
  while (actif.load()) {
    {
      // Waiting list full: leave new connections in the system's queue for now.
      std::unique_lock verrou(verrou_);
      if (static_cast<int>(file_.size()) >= options_.attentesMax) {
        disponible_.wait_for(verrou, attente, [&] { return static_cast<int>(file_.size()) < options_.attentesMax; });
        continue;
      }
    }
    pf::Acceptation a = pf::accepter(ecoute);
    if (a.etat == pf::EtatAcceptation::Aucune) {
      // Nothing pending: wait for the next connection, or at most one poll period (flag check).
      if (pf::attendreLisible(ecoute, options_.attenteAcceptationMs) < 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(options_.attenteErreurMs));
      continue;
    }
    if (a.etat == pf::EtatAcceptation::Erreur) {
      std::this_thread::sleep_for(std::chrono::milliseconds(options_.attenteErreurMs));
      continue;
    }
    std::lock_guard verrou(verrou_);
    const std::uint32_t adresse = a.distante.hote;
    auto compter = [adresse](const std::map<std::uint32_t, int>& m) {
      auto it = m.find(adresse);
      return it == m.end() ? 0 : it->second;
    };
    if (compter(serviesParAdresse_) + compter(enAttenteParAdresse_) >=
        options_.connexionsParAdresse + options_.attentesParAdresse) {
      continue;  // this address holds its share and its waiting list: closed at once, unanswered
    }
    // One idle thread per waiting connection, up to the bound (spare ones end when idle).
    if (inactifs_ <= static_cast<int>(file_.size()) && travailleurs_ < options_.connexionsMax) {
      joindreFinis();
      try {
        fils_.emplace_back(&ServeurHttp::travailleur, this);
        ++travailleurs_;
        ++inactifs_;
      } catch (const std::system_error&) {
        // No new thread: the connection waits for a busy one, or is dropped when there is none.
        if (travailleurs_ == 0) continue;
      }
    }
    ++enAttenteParAdresse_[adresse];
    file_.push_back(Connexion{std::move(a.connexion), a.distante});
    signal_.notify_all();
  }
  // The listener closes here; connections already accepted finish on their threads.
}

std::optional<ServeurHttp::Connexion> ServeurHttp::prendreConnexion() {
  // The oldest connection whose address is under its share of threads; others keep waiting.
  for (auto it = file_.begin(); it != file_.end(); ++it) {
    auto servies = serviesParAdresse_.find(it->distante.hote);
    if (servies != serviesParAdresse_.end() && servies->second >= options_.connexionsParAdresse) continue;
    Connexion c = std::move(*it);
    file_.erase(it);
    if (--enAttenteParAdresse_[c.distante.hote] <= 0) enAttenteParAdresse_.erase(c.distante.hote);
    ++serviesParAdresse_[c.distante.hote];
    return c;
  }
  return std::nullopt;
}

void ServeurHttp::travailleur() {
  std::unique_lock verrou(verrou_);
  while (!fin_) {
    std::optional<Connexion> c = prendreConnexion();
    if (!c) {
      if (signal_.wait_for(verrou, kInactiviteTravailleur) == std::cv_status::timeout && !fin_) {
        if ((c = prendreConnexion()) == std::nullopt) break;  // idle too long
      } else {
        continue;
      }
    }
    --inactifs_;
    ++enCours_;
    servies_.insert(c->socket.natif());
    verrou.unlock();
    servir(*c);
    verrou.lock();
    servies_.erase(c->socket.natif());
    c->socket.fermer();
    if (--serviesParAdresse_[c->distante.hote] <= 0) serviesParAdresse_.erase(c->distante.hote);
    --enCours_;
    ++inactifs_;
    // A slot of this address is free: a waiting connection of it may go now.
    signal_.notify_all();
    disponible_.notify_all();
  }
  --inactifs_;
  --travailleurs_;
  finis_.push_back(std::this_thread::get_id());
  disponible_.notify_all();
}

void ServeurHttp::servir(Connexion& c) {
  pf::definirDelais(c.socket, options_.delaiMs, options_.delaiMs);
  // The time allowed grows with what arrives: lectureMaxMs, plus the time the bytes received
  // would take at debitMinimal. A large request that keeps coming at a fair rate is read whole,
  // however long it takes; a trickle is cut as before, and a silence by the read time-out.
  const auto debut = Monotone::now();
  std::uint64_t recus = 0;
  auto resteMs = [&]() -> long long {
    const std::uint64_t gagneMs = options_.debitMinimal == 0 ? 0 : recus * 1000 / options_.debitMinimal;
    const auto limite = debut + std::chrono::milliseconds(options_.lectureMaxMs) + std::chrono::milliseconds(gagneMs);
    return std::chrono::duration_cast<std::chrono::milliseconds>(limite - Monotone::now()).count();
  };
  SourceOctets source = [&](char* tampon, std::size_t taille) -> long {
    if (resteMs() <= 0) return -1;
    // The request is usually there already: read first, wait only when nothing is.
    long n = pf::recevoirImmediat(c.socket, tampon, taille);
    if (n == -2) {
      int delai = static_cast<int>(std::min<long long>(resteMs(), options_.delaiMs));
      if (delai <= 0 || pf::attendreLisible(c.socket, delai) <= 0) return -1;
      n = pf::recevoir(c.socket, tampon, taille);
    }
    if (n > 0) recus += static_cast<std::uint64_t>(n);
    return n;
  };
  auto requete = lireRequete(source, options_.limiteCorps);
  if (!requete) return;
  requete->adresseClient = pf::texteIPv4(c.distante.hote);
  std::string cause;
  if (auto locale = pf::adresseLocale(c.socket, cause)) {
    requete->adresseLocale = pf::texteIPv4(locale->hote);
    requete->portLocal = locale->port;
  }
  // Whether the whole body was read, noted before the handler runs: it may take the body.
  const bool corpsLu = !requete->corpsTronque && requete->corps.size() == requete->longueurContenu;
  ReponseHttp reponse = traitement_(*requete);
  std::string tete = enteteReponse(reponse);
  bool envoye;
  if (!reponse.morceaux.empty()) {
    std::vector<std::string_view> morceaux{tete};
    for (const auto& m : reponse.morceaux) morceaux.emplace_back(*m);
    envoye = pf::envoyerTout(c.socket, morceaux);
  } else if (reponse.corps.size() <= kPetitCorps) {
    tete += reponse.corps;  // one write, one segment
    envoye = pf::envoyerTout(c.socket, std::string_view(tete));
  } else {
    std::string_view morceaux[] = {tete, reponse.corps};
    envoye = pf::envoyerTout(c.socket, morceaux);
  }
  if (!envoye) return;
  // Closing with unread input resets the connection, which can destroy the answer before the
  // peer reads it. When everything was read, close at once; otherwise end our side first and
  // drain what the peer still sends, for a while.
  char tampon[kTailleBloc];
  if (corpsLu && pf::recevoirImmediat(c.socket, tampon, 1, true) <= 0)
    return;  // nothing unread (or the peer already closed): a plain close is clean
  pf::terminerEcriture(c.socket);
  const auto finDrainage = Monotone::now() + std::chrono::milliseconds(kDrainageMs);
  std::size_t draine = 0;
  while (draine < kDrainageMax) {
    auto reste = std::chrono::duration_cast<std::chrono::milliseconds>(finDrainage - Monotone::now()).count();
    if (reste <= 0 || pf::attendreLisible(c.socket, static_cast<int>(reste)) <= 0) break;
    long n = pf::recevoir(c.socket, tampon, sizeof tampon);
    if (n <= 0) break;
    draine += static_cast<std::size_t>(n);
  }
}

}  // namespace talmek::lan
