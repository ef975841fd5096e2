#pragma once
// Session tokens and other secrets: drawn from the system's cryptographic random source,
// kept on disk only as SHA-256 digests, compared in constant time.
#include <cstddef>
#include <string>
#include <string_view>

namespace talmek::lan {

/** `octets` random bytes from the system's CSPRNG as lower-case hex. Throws on failure. */
std::string aleatoireHex(std::size_t octets);

/** A session token: 256 random bits as 64 lower-case hexadecimal digits. */
std::string nouveauJeton();

/** SHA-256 of the text, as 64 lower-case hexadecimal digits. */
std::string sha256Hex(std::string_view texte);

/** Equality that examines every byte whatever the first difference; different lengths differ. */
bool egalTempsConstant(std::string_view a, std::string_view b);

}  // namespace talmek::lan
