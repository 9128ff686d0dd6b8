// run_prepare PROGRAM_FOLDER SOURCE_FOLDER DESTINATION: writes the data files of one job (ID 1) that backs up
// SOURCE_FOLDER ("*.*", subfolders, full paths) to DESTINATION, keeping every archive; used by run_bench.sh.
#include "store/JobStore.h"

#include <iostream>

int main(int argc, char **argv) {
    if (argc != 4) {
        std::cerr << "usage: run_prepare PROGRAM_FOLDER SOURCE_FOLDER DESTINATION\n";
        return 2;
    }
    tarvo::store::JobStore store(argv[1]);
    store.AbrirArquivosDados(true);
    auto &t = store.Trabalhos();
    if (!t.Locate("IDTrabalho", 1)) {
        t.Insert();
        t.SetInteger("IDTrabalho", 1);
    } else {
        t.Edit();
    }
    t.SetString("Descricao", "bench");
    t.SetString("ArquivoSaida", argv[3]);
    t.SetInteger("FileMaxCount", 1000000000);
    t.Post();
    t.Locate("IDTrabalho", 1);
    auto &a = store.Arquivos();
    while (!a.IsEmpty())
        a.Delete();
    a.Insert();
    a.SetString("CaminhoArquivo", argv[2]);
    a.SetBoolean("isPasta", true);
    a.SetBoolean("SubPastas", true);
    a.SetString("Mascara", "*.*");
    a.Post();
    store.AbrirArquivosDados(false);
    return 0;
}
