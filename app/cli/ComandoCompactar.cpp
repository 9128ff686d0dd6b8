// --compactar ARQUIVO PASTA [MASCARA...]: creates or extends a ZIP archive with the files of a folder and its
// subfolders, exactly as a job's folder entry does in a run (the run's archive writer, full paths, recursion).
#include "app/cli/CodigoSaida.h"
#include "app/cli/ComandosHeadless.h"
#include "platform/PrintableText.h"
#include "store/ValoresCampos.h"

#include <csignal>
#include <exception>
#include <filesystem>
#include <ostream>

#include "run/ArquivadorZip.h"
#include "run/ArquivamentoEntrada.h"
#include "run/MascarasItem.h"
#include "run/VerificacaoArquivo.h"

namespace tarvo::cli {
namespace {

volatile std::sig_atomic_t pedidoDeParada = 0;

extern "C" void AoPedirParada(int) {
    pedidoDeParada = 1;
}

// SIGTERM and SIGINT become the archiver's cancel request while it works, so a stop leaves the archive as it
// was; the previous handlers come back afterwards.
class ParadaComoCancelamento {
public:
    ParadaComoCancelamento() {
        pedidoDeParada = 0;
        struct sigaction acao {};
        acao.sa_handler = AoPedirParada;
        sigemptyset(&acao.sa_mask);
        sigaction(SIGTERM, &acao, &termAnterior_);
        sigaction(SIGINT, &acao, &intAnterior_);
    }
    ~ParadaComoCancelamento() {
        sigaction(SIGTERM, &termAnterior_, nullptr);
        sigaction(SIGINT, &intAnterior_, nullptr);
    }
    ParadaComoCancelamento(const ParadaComoCancelamento &) = delete;
    ParadaComoCancelamento &operator=(const ParadaComoCancelamento &) = delete;

private:
    struct sigaction termAnterior_ {};
    struct sigaction intAnterior_ {};
};

} // namespace

int ComandoCompactar(const Argumentos &args, std::ostream &, std::ostream &err) {
    namespace fs = std::filesystem;
    if (args.size() < 2) {
        err << "uso: TarvoBackup --compactar ARQUIVO PASTA [MASCARA...]\n";
        return kSaidaUso;
    }
    std::error_code ec;
    const fs::path arquivo = fs::absolute(args[0], ec);
    const fs::path pasta = fs::absolute(args[1], ec);
    if (!fs::is_directory(pasta, ec)) {
        err << "--compactar: pasta não encontrada: " << platform::PrintableText(args[1]) << '\n';
        return kSaidaErro;
    }
    // Each word may hold several masks separated by commas or blanks, as the mask of a folder entry.
    run::OrigemEntrada origem{pasta.string(), {}, true, run::StorePathMode::spFullPath};
    for (size_t i = 2; i < args.size(); ++i)
        for (std::string &m : run::DividirMascaras(args[i]))
            origem.mascaras.push_back(std::move(m));
    if (origem.mascaras.empty())
        origem.mascaras = {store::kMascaraTodos};

    run::ArquivadorZip arquivador;
    int falhas = 0;
    int alterados = 0; // kept changing while read: archived, but maybe not as one whole version
    arquivador.OnProcessFileFailure = [&](const std::string &arquivoFalho, const std::string &mensagem) {
        err << platform::PrintableText(arquivoFalho) << ": " << platform::PrintableText(mensagem) << '\n';
        ++falhas;
    };
    arquivador.OnAviso = [&](const std::string &, const std::string &mensagem) {
        err << "--compactar: " << platform::PrintableText(mensagem) << '\n';
    };
    arquivador.OnArquivoAlterado = [&](const std::string &, const std::string &mensagem) {
        err << "--compactar: " << platform::PrintableText(mensagem) << '\n';
        ++alterados;
    };
    arquivador.OnOverallProgress = [](double, bool &cancelar) { cancelar = cancelar || pedidoDeParada != 0; };
    arquivador.OnFileProgress = [](const std::string &, double, bool &cancelar) {
        cancelar = cancelar || pedidoDeParada != 0;
    };
    ParadaComoCancelamento parada;
    run::SelecionarOrigem(arquivador, origem);
    // An archive that fails the check is not extended: entries added after damaged ones would make a backup
    // that only looks whole. It is left exactly as it is.
    run::VerificadorZip verificador;
    run::ResultadoArquivamento arquivamento;
    try {
        arquivamento = run::ArquivarEntrada(arquivador, arquivo.string(), &verificador);
    } catch (const std::exception &e) {
        err << "--compactar: " << platform::PrintableText(e.what()) << '\n';
        return kSaidaErro;
    }
    // A stop that came after the commit's last step (while its bytes were flushed) found nothing left to undo:
    // the archive is whole and extended, and is not said to be as it was.
    if (pedidoDeParada != 0 && arquivamento.desfecho != run::DesfechoArquivamento::Gravado) {
        err << "--compactar: interrompido; nada foi acrescentado ao arquivo\n";
        return kSaidaErro;
    }
    if (pedidoDeParada != 0)
        err << "--compactar: a parada chegou com o arquivo já gravado por inteiro\n";
    run::ResultadoExecucao resultado;
    switch (arquivamento.desfecho) {
    case run::DesfechoArquivamento::Gravado:
        break;
    case run::DesfechoArquivamento::Recusado:
        err << "--compactar: " << platform::PrintableText(arquivamento.erro) << " Nada foi acrescentado a ele.\n";
        return kSaidaErro;
    case run::DesfechoArquivamento::Falhou:
        err << "--compactar: " << platform::PrintableText(arquivamento.erro) << '\n';
        resultado.erro = true;
        break;
    case run::DesfechoArquivamento::Cancelado:
        resultado.cancelado = true;
        break;
    case run::DesfechoArquivamento::NadaEncontrado:
        // As for a job's entry: no archive stands in for a backup of nothing.
        err << "--compactar: nenhum arquivo encontrado em " << platform::PrintableText(pasta.string())
            << "; nenhum arquivo de backup foi gerado\n";
        resultado.deixadosDeFora = true;
        break;
    }
    if (falhas > 0) {
        // The archive holds every other file; the ones reported above were left out.
        err << "--compactar: " << falhas << " arquivo(s) não incluído(s)\n";
        resultado.deixadosDeFora = true;
    }
    if (alterados > 0) {
        err << "--compactar: " << alterados << " arquivo(s) alterado(s) durante a leitura\n";
        resultado.deixadosDeFora = true;
    }
    return CodigoSaida(resultado);
}

} // namespace tarvo::cli
