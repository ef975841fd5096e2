#pragma once
// Windows only: UTF-8 <-> UTF-16 conversions and the system's text for an error code.
#if defined(_WIN32)
#include <string>
#include <string_view>

namespace talmek::plateforme {

/** UTF-16 of UTF-8 text; invalid sequences become U+FFFD. */
std::wstring large(std::string_view utf8);
/** UTF-8 of UTF-16 text; unpaired surrogates become U+FFFD. */
std::string utf8(std::wstring_view texte);
/** The system's description of an error code (GetLastError, WSAGetLastError), on one line,
 *  followed by " (os error N)". */
std::string messageSysteme(unsigned long code);

}  // namespace talmek::plateforme
#endif
