#pragma once
// Cleaning of folder and file names that come from the page, a download or a snapshot.
#include <string>
#include <string_view>

namespace talmek {

/**
 * Every character other than an ASCII letter, digit, space, "_", "-" or "." becomes "_" (one per
 * character: a UTF-8 sequence counts as one, a stray byte as one); spaces and "." are then taken
 * off both ends; an empty result, one containing "..", or a Windows device name (CON, PRN, AUX,
 * NUL, COM0-9, LPT0-9, in any case, with or without an extension: "NUL.pdf") gives the fallback.
 */
std::string nettoyerNom(std::string_view nom, std::string_view repli);

}  // namespace talmek
