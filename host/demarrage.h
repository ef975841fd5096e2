#pragma once
// Runs a start-up task on a thread with an explicit stack size, so that the task's stack does not
// depend on the main thread's.
#include <cstddef>
#include <functional>
#include <stdexcept>

namespace talmek {

inline constexpr std::size_t kTaillePileDemarrage = 8'388'608;  // 8 MiB

/** The thread could not be created with the requested stack. */
struct ErreurFil : std::runtime_error {
  using std::runtime_error::runtime_error;
};

/** Runs `travail` on a new thread with a stack of `taillePile` bytes and waits for it; an
 *  exception thrown by `travail` is rethrown here. Throws ErreurFil when the thread cannot start. */
void executerSurPile(std::size_t taillePile, const std::function<void()>& travail);

}  // namespace talmek
