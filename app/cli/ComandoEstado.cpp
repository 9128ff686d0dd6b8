// --estado [--limite HORAS]: one line per job with the state of its last run, for people and monitoring
// scripts: exit 0 when every job is fine, 1 when a job failed its last run or has no recent good backup,
// 2 when the data files cannot be read or the usage is wrong.
#include "app/cli/ComandosHeadless.h"
#include "run/EscaparCampo.h"

#include "platform/DateTime.h"
#include "platform/ProgramFolder.h"
#include "run/SituacaoTrabalhos.h"
#include "store/EstadoTrabalhos.h"
#include "store/JobStore.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <exception>
#include <ostream>

namespace tarvo::cli {
namespace {

bool LerHoras(const std::string &texto, double &horas) {
    std::string t = texto;
    for (char &c : t)
        if (c == ',')
            c = '.';
    auto fim = t.data() + t.size();
    auto [p, ec] = std::from_chars(t.data(), fim, horas);
    return ec == std::errc() && p == fim && std::isfinite(horas) && horas > 0;
}

std::string Horas(double horas) {
    char texto[32];
    std::snprintf(texto, sizeof texto, "%.1f", horas);
    return texto;
}

} // namespace

int ComandoEstado(const Argumentos &args, std::ostream &out, std::ostream &err) {
    std::optional<double> limite;
    if (args.size() == 2 && args[0] == "--limite") {
        double horas = 0;
        if (!LerHoras(args[1], horas)) {
            err << "--limite: informe um número de horas maior que zero.\n";
            return 2;
        }
        limite = horas;
    } else if (!args.empty()) {
        err << "Uso: TarvoBackup --estado [--limite HORAS]\n";
        return 2;
    }
    try {
        const auto pasta = platform::ProgramFolder();
        store::JobStore dados(pasta);
        dados.AbrirArquivosDados(true);
        if (!dados.FalhasAbertura().empty()) {
            for (const auto &falha : dados.FalhasAbertura())
                err << "Erro ao ler " << falha.arquivo.string() << ": " << falha.mensagem << '\n';
            return 2;
        }
        const auto estados = store::EstadoTrabalhos(pasta).Ler();
        platform::SystemClock relogio;
        bool problema = false;
        for (const auto &s : run::AvaliarTrabalhos(dados.Trabalhos(), estados, relogio.Now(), limite)) {
            out << s.idTrabalho << '\t' << run::EscaparCampo(s.descricao) << '\t'
                << (s.estado ? store::TextoDesfecho(s.estado->desfecho) : "nunca executado") << '\t'
                << (s.idadeHoras ? Horas(*s.idadeHoras) : "") << '\t'
                << (s.estado ? run::EscaparCampo(s.estado->arquivoMaisRecente) : "") << '\t'
                << run::TextoSituacao(s.situacao) << '\n';
            problema = problema || s.situacao != run::Situacao::Ok;
        }
        out.flush();
        return problema ? 1 : 0;
    } catch (const std::exception &e) {
        err << "Erro: " << e.what() << '\n';
        return 2;
    }
}

} // namespace tarvo::cli
