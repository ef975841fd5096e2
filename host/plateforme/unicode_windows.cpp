/*
 * Converts between UTF-8 and UTF-16 with the usual two calls. The first call has no output buffer
 * and returns the needed length, the string is sized to it, and the second call fills it.
 * messageSysteme asks the system for an error's text, flattens it to one line and passes it
 * through utf8, so callers only ever see UTF-8.
 */
#include "unicode_windows.h"

#include <windows.h>

namespace talmek::plateforme {

std::wstring large(std::string_view utf8Texte) {
  // Empty input returns early, since a zero length is not a valid input length for the conversion
  // call.
  if (utf8Texte.empty()) return {};
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8Texte.data(), static_cast<int>(utf8Texte.size()), nullptr, 0);
  std::wstring r(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8Texte.data(), static_cast<int>(utf8Texte.size()), r.data(), n);
  return r;
}

std::string utf8(std::wstring_view texte) {
  if (texte.empty()) return {};
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, texte.data(), static_cast<int>(texte.size()), nullptr, 0, nullptr, nullptr);
  std::string r(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, texte.data(), static_cast<int>(texte.size()), r.data(), n, nullptr, nullptr);
  return r;
}

std::string messageSysteme(unsigned long code) {
  wchar_t* tampon = nullptr;
  const DWORD n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&tampon), 0, nullptr);
  // FORMAT_MESSAGE_ALLOCATE_BUFFER makes the system allocate the text and store its address
  // through the cast pointer; n is its length without the terminator.
  std::wstring texte = n > 0 && tampon != nullptr ? std::wstring(tampon, n) : std::wstring();
  if (tampon != nullptr) ::LocalFree(tampon);
  for (wchar_t& c : texte)
    if (c == L'\r' || c == L'\n') c = L' ';
  while (!texte.empty() && (texte.back() == L' ' || texte.back() == L'.')) texte.pop_back();
  std::string r = utf8(texte);
  if (r.empty()) r = "erreur système";
  return r + " (os error " + std::to_string(code) + ")";
}

}  // namespace talmek::plateforme
