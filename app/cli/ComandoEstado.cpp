// --estado [--limite HORAS] [--verificar-arquivos]: one line per job with the state of its last run, for people
// and monitoring scripts, and on the error output why each job in trouble is: exit 0 when every job is fine, 1
// when a job is in trouble (its last run failed, no recent good backup, its newest archive is not there as it was
// written or fails the check, its state is unknown or dated in the future), 2 when the data files cannot be read
// or the usage is wrong.
#include "app/cli/ComandosHeadless.h"

#include "app/cli/SessaoConsulta.h"
#include "platform/DateTime.h"
#include "platform/PrintableText.h"
#include "run/SituacaoTrabalhos.h"
#include "run/VerificacaoArquivo.h"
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
    bool verificarArquivos = false;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--limite" && i + 1 < args.size() && !limite) {
            double horas = 0;
            if (!LerHoras(args[++i], horas)) {
                err << "--limite: informe um número de horas maior que zero.\n";
                return 2;
            }
            limite = horas;
        } else if (args[i] == "--verificar-arquivos" && !verificarArquivos) {
            verificarArquivos = true;
        } else {
            err << "Uso: TarvoBackup --estado [--limite HORAS] [--verificar-arquivos]\n";
            return 2;
        }
    }
    try {
        SessaoConsulta consulta(out, err);
        if (!consulta.Iniciar([&](const store::JobStore::FalhaAbertura &falha) {
                err << "Erro ao ler " << platform::PrintableText(falha.arquivo.string()) << ": "
                    << platform::PrintableText(falha.mensagem) << '\n';
            }))
            return 2;
        const auto estados = consulta.Sessao().Estados().Ler();
        platform::SystemClock relogio;
        bool problema = false;
        // The disk is always looked at: "ok" means the newest archive is there as it was written.
        run::VerificadorZip verificador;
        run::ConferenciaDisco disco;
        if (verificarArquivos)
            disco.verificador = &verificador;
        for (const auto &s :
             run::AvaliarTrabalhos(consulta.Sessao().Dados().Trabalhos(), estados, relogio.Now(), limite, &disco)) {
            out << s.idTrabalho << '\t' << platform::PrintableText(s.descricao) << '\t'
                << (s.estado ? store::TextoDesfecho(s.estado->desfecho) : "nunca executado") << '\t'
                << (s.idadeHoras ? Horas(*s.idadeHoras) : "") << '\t'
                << (s.estado ? platform::PrintableText(s.estado->arquivoMaisRecente) : "") << '\t'
                << run::TextoSituacao(s.situacao) << '\n';
            if (!s.motivo.empty())
                err << "Trabalho " << s.idTrabalho << ": " << s.motivo << ".\n";
            problema = problema || s.situacao != run::Situacao::Ok;
        }
        out.flush();
        return problema ? 1 : 0;
    } catch (const std::exception &e) {
        err << "Erro: " << platform::PrintableText(e.what()) << '\n';
        return 2;
    }
}

} // namespace tarvo::cli
