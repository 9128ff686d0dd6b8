/*
 * Reads each needed column of the table's current row once into a plain struct; the after-event
 * wait flag comes through store::LerAguardarApos rather than straight from a column.
 */
#include "run/TrabalhoExecucao.h"

#include "store/JobStore.h"

namespace tarvo::run {

TrabalhoExecucao LerTrabalhoAtual(const store::Table &t) {
    TrabalhoExecucao j;
    j.id = t.AsInteger("IDTrabalho");
    j.descricao = t.AsString("Descricao");
    j.arquivoSaida = t.AsString("ArquivoSaida");
    j.burnDuplicate = t.AsBoolean("BurnDuplicate");
    j.fileMaxCount = t.AsInteger("FileMaxCount");
    j.beforeExe = t.AsString("BeforeEvent_ExeFile");
    j.beforeParam = t.AsString("BeforeEvent_Param");
    j.beforeAguard = t.AsBoolean("BeforeEvent_Aguard");
    j.afterExe = t.AsString("AfterEvent_ExeFile");
    j.afterParam = t.AsString("AfterEvent_Param");
    j.afterAguard = store::LerAguardarApos(t);
    return j;
}

} // namespace tarvo::run
