/*
 * Copies an archive to each active S3 target in turn, then prunes that target's older copies of
 * the same job. For each target the loop checks for a cancel and validates the address values. It
 * then builds the object key, uploads with a ClienteS3 while feeding the progress bar and the log,
 * and calls AplicarRetencao with the keys of every archive of this run protected. Failures are
 * logged per target and only the first one's text is returned, so one bad target does not stop the
 * rest.
 */
#include "delivery/EnvioDestinos.h"

#include "run/RunLog.h"
#include "store/RegrasDestino.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>

namespace tarvo::delivery {

namespace {

// An empty type counts as S3, as does "S3" in either case. Any other type fails that target inside
// the upload's try block.
bool TipoS3(const std::string &tipo) {
    return tipo.empty() || tipo == "S3" || tipo == "s3";
}

} // namespace

// Bytes are divided by 1024 with truncation, and the decimal point becomes a comma. Example:
// 2809856 bytes in 1.54 s gives "2744 kBytes em 1,5 s".
std::string TextoTamanhoETempo(int64_t bytes, double segundos) {
    char tempo[32];
    std::snprintf(tempo, sizeof tempo, "%.1f", segundos);
    std::string t = tempo;
    if (const size_t p = t.find('.'); p != std::string::npos)
        t[p] = ',';
    return std::to_string(bytes / 1024) + " kBytes em " + t + " s";
}

EnvioDestinos::EnvioDestinos(run::RunLog &log, BarraProgresso &barra, std::function<void()> processarEventos)
    : log_(log), barra_(barra), processarEventos_(std::move(processarEventos)) {}

std::string EnvioDestinos::EnviarArquivoDestinos(const std::vector<ConfiguracaoDestino> &destinos,
                                                 const std::string &arquivo, const std::string &nomeDestino,
                                                 int32_t fileMaxCount,
                                                 const std::set<std::string> &arquivosDaExecucao) {
    std::string primeiraFalha;
    // Keys use only the file name, not the path. The run's other archives are reduced to names the
    // same way, so they match the keys they were uploaded under.
    const std::string nomeArquivo = std::filesystem::path(arquivo).filename().string();
    std::set<std::string> nomesDaExecucao{nomeArquivo};
    for (const std::string &a : arquivosDaExecucao)
        nomesDaExecucao.insert(std::filesystem::path(a).filename().string());
    for (const ConfiguracaoDestino &destino : destinos) {
        if (!destino.ativo)
            continue;
        // After a cancel, each remaining active target only gets a log line. Nothing is sent and
        // no failure is recorded for it.
        if (Cancelado()) {
            log_.AdicionarLog("Envio ao destino S3 " + destino.Descricao() +
                                  " cancelado; o arquivo local foi mantido: " + arquivo,
                              0);
            continue;
        }
        // Refused before its key is even named: the key would not be where the log says.
        if (const std::string motivo = store::MotivoDestinoInvalido(destino.endpoint, destino.bucket, destino.prefixo);
            !motivo.empty()) {
            const std::string falha = "Destino S3 " + destino.Descricao() + " recusado: " + motivo;
            log_.AdicionarLog(falha, 0);
            log_.AdicionarLog("O arquivo local foi mantido: " + arquivo, 0);
            if (primeiraFalha.empty())
                primeiraFalha = falha;
            continue;
        }
        const std::string chave = ChaveObjeto(destino.prefixo, nomeArquivo);
        log_.AdicionarLog("Enviando para o destino S3 " + destino.Descricao() + ": " + chave, 0);
        try {
            // These checks throw inside the try block, so a wrong type or an unreadable secret
            // takes the same path as a server error: it is logged, the local file is kept, and it
            // counts as a failure.
            if (!TipoS3(destino.tipo))
                throw ErroS3(0, {}, "tipo de destino desconhecido: \"" + destino.tipo + "\"");
            if (destino.chaveSecretaIlegivel)
                throw ErroS3(0, {}, "a chave secreta do destino foi protegida por outro usuário e não pode ser lida");
            ClienteS3 cliente(destino, processarEventos_, opcoes_, cancelado_);
            // The wait is logged in whole seconds rounded up: 1500 ms shows as 2 s.
            cliente.AoRepetir([this](const std::string &erro, long esperaMs) {
                log_.AdicionarLog("Nova tentativa em " + std::to_string((esperaMs + 999) / 1000) + " s: " + erro, 0);
            });
            const auto inicio = std::chrono::steady_clock::now();
            int ultimoPercentual = -1;
            barra_.MostrarProgresso(true);
            int64_t enviados = 0;
            try {
                // The log and the bar move only when the percent from PercentualFtp rises above
                // the last one shown. Many chunk callbacks within the same percent therefore yield
                // a single line.
                enviados = cliente.Enviar(arquivo, chave, [&](int64_t bytes, int64_t total) {
                    const int percentual = PercentualFtp(bytes, total);
                    if (percentual <= ultimoPercentual)
                        return;
                    ultimoPercentual = percentual;
                    log_.AdicionarLog(LinhaProgressoFtp(bytes, total), 0);
                    barra_.DefinirProgresso(percentual);
                });
            } catch (...) {
                // The bar is hidden before rethrowing, so a failed upload does not leave it on
                // screen. The outer catch then reports the failure.
                barra_.MostrarProgresso(false);
                throw;
            }
            barra_.MostrarProgresso(false);
            const double segundos = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
            log_.AdicionarLog(
                "Arquivo enviado ao destino S3: " + chave + " (" + TextoTamanhoETempo(enviados, segundos) + ")", 0);
            // Protected keys are built per target, since each target has its own prefix.
            std::set<std::string> protegidas;
            for (const std::string &nome : nomesDaExecucao)
                protegidas.insert(ChaveObjeto(destino.prefixo, nome));
            AplicarRetencao(cliente, destino, chave, nomeDestino, fileMaxCount, protegidas);
        } catch (const std::exception &e) {
            // An exception raised while a cancel is in effect is reported as a cancel, not as a
            // failure. This leaves the recording of the cancel to the run.
            if (Cancelado()) {
                log_.AdicionarLog("Envio ao destino S3 " + destino.Descricao() +
                                      " cancelado; o arquivo local foi mantido: " + arquivo,
                                  0);
                continue;
            }
            const std::string falha = "Falha no envio ao destino S3 " + destino.Descricao() + ": " + e.what();
            log_.AdicionarLog(falha, 0);
            log_.AdicionarLog("O arquivo local foi mantido: " + arquivo, 0);
            if (primeiraFalha.empty())
                primeiraFalha = falha;
        }
    }
    return primeiraFalha;
}

void EnvioDestinos::AplicarRetencao(ClienteS3 &cliente, const ConfiguracaoDestino &destino,
                                    const std::string &chaveNova, const std::string &nomeDestino, int32_t fileMaxCount,
                                    const std::set<std::string> &protegidas) {
    // The listing covers everything under the key ChaveObjeto builds for an empty file name.
    // ObjetosAExcluir then picks the job's excess copies out of that full list, so other objects
    // listed here are never deleted.
    try {
        std::vector<std::string> chaves;
        std::vector<std::string> posteriores;
        for (const auto &objeto : cliente.Listar(ChaveObjeto(destino.prefixo, ""))) {
            chaves.push_back(objeto.chave);
            // Keys compare as text. Because the job's names start with a fixed-width 14-digit
            // stamp under the same prefix, a greater key means a later stamp than the copy just
            // uploaded.
            if (objeto.chave > chaveNova && ObjetoDoTrabalho(objeto.chave, destino.prefixo, nomeDestino))
                posteriores.push_back(objeto.chave);
        }
        // Copies dated after this one (a clock once ahead, another station under the same prefix) are named:
        // they count as the newest, and this run's copies stay whatever they say.
        if (!posteriores.empty())
            log_.AdicionarLog("Aviso: o destino S3 " + destino.Descricao() + " tem " +
                                  std::to_string(posteriores.size()) +
                                  " cópia(s) deste trabalho com data posterior à desta execução (a mais nova: " +
                                  *std::max_element(posteriores.begin(), posteriores.end()) +
                                  "); as cópias desta execução foram mantidas.",
                              0);
        // Deletion goes one key at a time, and each deletion is logged as it succeeds.
        for (const std::string &chave :
             ObjetosAExcluir(chaves, destino.prefixo, nomeDestino, fileMaxCount, protegidas)) {
            cliente.Excluir(chave);
            log_.AdicionarLog("Cópia antiga excluída do destino S3: " + chave, 0);
        }
    } catch (const std::exception &e) {
        // Any failure while listing or deleting ends retention for this target with a warning.
        // Copies already deleted stay deleted, and the upload still counts as done.
        log_.AdicionarLog("Aviso: a retenção no destino S3 " + destino.Descricao() + " não foi concluída: " + e.what(),
                          0);
    }
}

} // namespace tarvo::delivery
