#pragma once
// The block a failure leaves in the run log, level 0: ">>> OCORREU UM ERRO !!! <<<", the file concerned when there
// is one ("Arquivo: ..."), then "Mensagem: ..." with the reason.
#include "run/RunLog.h"

#include <string>

namespace tarvo::run {

inline constexpr const char *kOcorreuErro = ">>> OCORREU UM ERRO !!! <<<";

void RegistrarFalha(RunLog &log, const std::string &mensagem, const std::string &arquivo = {});

} // namespace tarvo::run
