#pragma once
// Content-security policy of the window and of the entry document, and the origins they name.
#include <string>
#include <string_view>

namespace talmek {

/** Host name of the maker's web site (https, with and without "www."). */
inline constexpr std::string_view kSiteEditeur = "talmek.com";

/** Scheme and origin under which the shell serves the embedded content to the window. */
inline constexpr std::string_view kSchemaContenu = "talmek";
inline constexpr std::string_view kOrigineContenu = "talmek://app";

/** Policy sent as a response header with every HTML document served to the window. */
std::string politiqueFenetre();

/** Policy of the entry document's meta element: the window's, plus the local WebSocket sources of
 *  the development server (the only policy a collaborator's browser gets). */
std::string politiqueDocument();

}  // namespace talmek
