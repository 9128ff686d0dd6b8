#pragma once
// The lines that tell which data folder the program uses: the log's start, --ajuda and the service say it the
// same way.
#include "platform/DataFolder.h"

#include <string>

namespace tarvo::session {

// "Pasta de dados: <folder> (<why>)".
std::string LinhaPastaDados(const platform::DataFolderChoice &escolha);
// The TARVO_PASTA_DADOS value that was refused and why (its first 200 characters); empty when none was.
std::string LinhaRecusaPastaDados(const platform::DataFolderChoice &escolha);

} // namespace tarvo::session
