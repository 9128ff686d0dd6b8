// --listar: the jobs of the data files in the program folder, one line per job and one per file entry.
#include "app/cli/ComandosHeadless.h"

#include "app/cli/SessaoConsulta.h"
#include "platform/DateTime.h"
#include "platform/PrintableText.h"
#include "store/JobStore.h"

#include <cstdio>
#include <exception>
#include <ostream>

namespace tarvo::cli {
namespace {

// Formats a date field as YYYY-MM-DD hh:mm:ss, or returns an empty string when the field is null,
// so a job without a next backup leaves that column empty.
std::string Data(const store::Table &tabela, const std::string &campo) {
    if (tabela.IsNull(campo))
        return {};
    const platform::DateParts p = platform::DecodeDateTime(tabela.AsDateTime(campo));
    char texto[48];
    std::snprintf(texto, sizeof texto, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour, p.minute,
                  p.second);
    return texto;
}

const char *Logico(const store::Table &tabela, const std::string &campo) {
    return tabela.AsBoolean(campo) ? "1" : "0";
}

// Writes one tab-separated line per job (id, description, next backup date, output file). After
// each job come tab-indented lines for every row the file table yields from First to Eof. An
// inactive file table gives job lines only.
void ListarTrabalhos(store::JobStore &dados, std::ostream &out) {
    store::Table &trabalhos = dados.Trabalhos();
    store::Table &arquivos = dados.Arquivos();
    for (trabalhos.First(); !trabalhos.Eof(); trabalhos.Next()) {
        out << trabalhos.AsInteger("IDTrabalho") << '\t' << platform::PrintableText(trabalhos.AsString("Descricao"))
            << '\t' << Data(trabalhos, "DataProxBak") << '\t'
            << platform::PrintableText(trabalhos.AsString("ArquivoSaida")) << '\n';
        if (!arquivos.Active())
            continue;
        for (arquivos.First(); !arquivos.Eof(); arquivos.Next()) {
            out << '\t' << platform::PrintableText(arquivos.AsString("CaminhoArquivo")) << '\t'
                << Logico(arquivos, "isPasta") << '\t' << Logico(arquivos, "SubPastas") << '\t'
                << platform::PrintableText(arquivos.AsString("Mascara")) << '\n';
        }
    }
}

} // namespace

int ComandoListar(const Argumentos &args, std::ostream &out, std::ostream &err) {
    // Only bad usage exits 2. A data file that cannot be opened, a failed write to out, or an
    // exception all give 1.
    if (!args.empty()) {
        err << "--listar não aceita argumentos.\n";
        return 2;
    }
    try {
        SessaoConsulta consulta(out, err);
        if (!consulta.Iniciar([&](const store::JobStore::FalhaAbertura &falha) {
                err << platform::PrintableText(falha.Texto()) << '\n';
            }))
            return 1;
        ListarTrabalhos(consulta.Sessao().Dados(), out);
        out.flush();
        // After the flush, the stream's state tells whether every line was written; a failed write
        // gives 1 even though the lines were produced.
        return out ? 0 : 1;
    } catch (const std::exception &e) {
        err << "Erro: " << platform::PrintableText(e.what()) << '\n';
        return 1;
    }
}

} // namespace tarvo::cli
