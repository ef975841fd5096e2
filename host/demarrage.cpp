/*
 * Runs a piece of work on a new POSIX thread with a chosen stack size and waits for it, so the
 * caller blocks as if the work ran inline. An exception thrown by the work is captured on that
 * thread and rethrown in the caller.
 */
#include "demarrage.h"

#include <exception>
#include <string>

#include <pthread.h>

#if !defined(PTHREAD_STACK_MIN)  // MinGW's winpthreads: the system would silently round the size up
#define PTHREAD_STACK_MIN 16384
#endif

namespace talmek {
namespace {

struct Tache {
  const std::function<void()>* travail;
  std::exception_ptr erreur;
};

void* lancer(void* p) {
  auto* tache = static_cast<Tache*>(p);
  try {
    (*tache->travail)();
  } catch (...) {
    tache->erreur = std::current_exception();
  }
  return nullptr;
}

}  // namespace

void executerSurPile(std::size_t taillePile, const std::function<void()>& travail) {
  pthread_attr_t attributs;
  // Sizes below PTHREAD_STACK_MIN are refused rather than rounded up.
  if (taillePile < static_cast<std::size_t>(PTHREAD_STACK_MIN) || pthread_attr_init(&attributs) != 0) throw ErreurFil("création du fil impossible (pile de " + std::to_string(taillePile) + " octets)");
  Tache tache{&travail, nullptr};
  pthread_t fil;
  const bool cree = pthread_attr_setstacksize(&attributs, taillePile) == 0 &&
                    pthread_create(&fil, &attributs, &lancer, &tache) == 0;
  pthread_attr_destroy(&attributs);
  if (!cree) throw ErreurFil("création du fil impossible (pile de " + std::to_string(taillePile) + " octets)");
  // Joining before returning keeps travail and tache alive for the whole run and makes the stored
  // exception visible here.
  pthread_join(fil, nullptr);
  if (tache.erreur) std::rethrow_exception(tache.erreur);
}

}  // namespace talmek
