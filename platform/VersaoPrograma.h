#pragma once
// VersaoPrograma: the program's file version as four dotted numbers. A build carries the project's version;
// a variant executable of the same tree (the second version that the update tests install) sets its own
// before main runs.
#include <string>

namespace tarvo::platform {

const std::string &VersaoPrograma();
void DefinirVersaoPrograma(std::string versao);

} // namespace tarvo::platform
