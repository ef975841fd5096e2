#pragma once
// The text of a std::error_code as UTF-8. On Windows the runtime's own message for a system
// error is in the ANSI code page ("Acc\xe8s refus\xe9" on a French system), which is not valid
// UTF-8 and would break the JSON answers that carry it; the system's wide text is used instead.
#include <string>
#include <system_error>

#if defined(_WIN32)
#include "unicode_windows.h"
#endif

namespace talmek {

inline std::string messageErreur(const std::error_code& erreur) {
#if defined(_WIN32)
  if (erreur.category() == std::system_category()) return plateforme::messageSysteme(static_cast<unsigned long>(erreur.value()));
#endif
  return erreur.message();
}

}  // namespace talmek
