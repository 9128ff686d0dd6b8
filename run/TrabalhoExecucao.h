#pragma once
// The job's values that a run reads, taken from the job table's current row when the run starts: whatever becomes
// current meanwhile, the run goes on with these.
#include "store/Table.h"

#include <cstdint>
#include <string>

namespace tarvo::run {

struct TrabalhoExecucao {
    int32_t id = 0;
    std::string descricao;
    std::string arquivoSaida;
    bool burnDuplicate = false;
    int32_t fileMaxCount = 0;
    std::string beforeExe, beforeParam, afterExe, afterParam;
    bool beforeAguard = false, afterAguard = false;
};

// The values of the job table's current row.
TrabalhoExecucao LerTrabalhoAtual(const store::Table &trabalhos);

} // namespace tarvo::run
