#pragma once
// The masks of a folder entry: the text is split at commas and blanks; a mask between double quotes may hold
// blanks and commas.
#include <string>
#include <vector>

namespace tarvo::run {

std::vector<std::string> DividirMascaras(const std::string &texto);
// The masks joined by commas, a mask holding a blank or a comma written between double quotes.
std::string JuntarMascaras(const std::vector<std::string> &mascaras);

} // namespace tarvo::run
