#pragma once
// Cleaning of folder and file names that come from the web layer or from a snapshot.
#include <string>
#include <string_view>

namespace talmek {

/**
 * Every character other than an ASCII letter, digit, space, "_", "-" or "." becomes "_"
 * (one per character, so an accented letter gives one "_"); white space and "." are taken off
 * both ends; an empty result, or one containing "..", gives the fallback.
 */
std::string nettoyerNom(std::string_view nom, std::string_view repli);

}  // namespace talmek
