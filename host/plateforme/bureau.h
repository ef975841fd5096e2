#pragma once
// Desktop services of the browser shell: one running instance per user, and bringing a
// window to the front.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace talmek {

/** Held by the running application for its whole life; released by the system when the
 *  process ends, however it ends. */
class VerrouInstance {
 public:
  /** Takes the lock on this file (created if needed); nothing when another process holds it. */
  static std::optional<VerrouInstance> prendre(const std::filesystem::path& fichier);
  VerrouInstance(VerrouInstance&& autre) noexcept;
  VerrouInstance& operator=(VerrouInstance&&) = delete;
  VerrouInstance(const VerrouInstance&) = delete;
  ~VerrouInstance();

 private:
  explicit VerrouInstance(std::intptr_t natif) : natif_(natif) {}
  std::intptr_t natif_;
};

/** Brings the top-level windows of these processes to the front (X11: _NET_ACTIVE_WINDOW and a
 *  raise; Windows: restored and made the foreground window). */
void mettreAuPremierPlan(const std::vector<unsigned long>& processus);

/** Windows: lets that process make its window the foreground one (a second start, which the
 *  user just launched, holds that right and hands it over). Nothing elsewhere. */
void autoriserPremierPlan(unsigned long processus);

unsigned long identifiantProcessus();

}  // namespace talmek
