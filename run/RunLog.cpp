#include "run/RunLog.h"

#include "platform/PrintableText.h"
#include "run/HistoricoLog.h"
#include "run/RunLogFile.h"
#include "run/RunLogText.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <limits>
#include <stdexcept>

namespace tarvo::run {
namespace {

constexpr std::array<std::string_view, 4> kPrefixos = {"", "|    ", "|    |   ", "|    |    |   "};
// The separator line's whole text: it shows as an empty line and carries no stamp.
constexpr std::string_view kSeparador = "\r";
constexpr std::string_view kFimDeLinha = "\r\n";

int64_t SegundoDe(int64_t ms) {
    return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
}

} // namespace

struct RunLog::Impl {
    Impl(std::filesystem::path file, const platform::Clock &c) : arquivo(file), historico(file), clock(c) {}

    RunLogFile arquivo;
    HistoricoLog historico;
    const platform::Clock &clock;
    LogView *view = nullptr;
    RunLogText texto;
    // The stamp changes once a second; a run logs a line per file, so it is built once per second.
    int64_t segundoDoCarimbo = std::numeric_limits<int64_t>::min();
    std::string carimbo;
    // The lines from texto[pendenteDesde] on have not reached the files yet (only inside a Lote).
    int lotes = 0;
    size_t pendenteDesde = std::string::npos;
    std::chrono::steady_clock::time_point primeiroPendente;

    const std::string &Carimbo() {
        const platform::TDateTime agora = clock.Now();
        const int64_t segundo = SegundoDe(platform::ToMilliseconds(agora));
        if (segundo != segundoDoCarimbo) {
            const platform::DateParts p = platform::DecodeDateTime(agora);
            carimbo = platform::FormatShortDate(agora);
            if (p.hour != 0 || p.minute != 0 || p.second != 0) {
                carimbo += ' ';
                carimbo += platform::FormatLongTime(agora);
            }
            segundoDoCarimbo = segundo;
        }
        return carimbo;
    }

    void EscreverPendentes() {
        if (pendenteDesde == std::string::npos)
            return;
        const std::string_view novas = texto.Desde(pendenteDesde);
        pendenteDesde = std::string::npos;
        arquivo.Acrescentar(novas, [this] { return texto.Inteiro(); });
        historico.Acrescentar(novas);
    }

    void AcrescentarLinha(std::string_view linha) {
        const size_t inicio = texto.Tamanho();
        texto.Acrescentar(linha);
        texto.Acrescentar(kFimDeLinha);
        const auto agora = lotes > 0 ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};
        if (pendenteDesde == std::string::npos) {
            pendenteDesde = inicio;
            primeiroPendente = agora;
        }
        if (lotes == 0 || texto.Tamanho() - pendenteDesde >= kMaxBytesLote ||
            agora - primeiroPendente >= kMaxEsperaLote)
            EscreverPendentes();
        texto.FecharPedacoCheio(pendenteDesde);
        if (view)
            view->LinhaAdicionada(std::string(linha));
    }
};

RunLog::RunLog(std::filesystem::path logFile, const platform::Clock &clock)
    : impl_(std::make_shared<Impl>(std::move(logFile), clock)) {}

void RunLog::SetView(LogView *view) {
    impl_->view = view;
}

void RunLog::AdicionarLog(std::string_view mensagem, int nivel) {
    if (nivel < 0 || nivel > 3)
        throw std::invalid_argument("AdicionarLog: nível " + std::to_string(nivel) + " fora de 0 a 3");

    if (mensagem.empty() && nivel == 0) {
        impl_->AcrescentarLinha(kSeparador);
        return;
    }

    // Messages carry file names, server answers and configuration values: one line each, nothing a terminal
    // would act on.
    const std::string texto = platform::PrintableText(mensagem);
    std::string linha = impl_->Carimbo();
    linha += ": ";
    linha += kPrefixos[static_cast<size_t>(nivel)];
    linha += texto;
    impl_->AcrescentarLinha(linha);
    if (impl_->view)
        impl_->view->TextoStatus(texto);
}

void RunLog::Limpar() {
    impl_->EscreverPendentes(); // the history keeps what the log showed
    impl_->texto.Limpar();
    impl_->arquivo.Regravar({});
    if (impl_->view)
        impl_->view->LogLimpo();
}

std::string RunLog::Texto() const {
    return impl_->texto.Inteiro();
}

RunLog::Lote::Lote(RunLog &log) : impl_(log.impl_) {
    ++impl_->lotes;
}

RunLog::Lote::~Lote() {
    if (--impl_->lotes > 0)
        return;
    try {
        impl_->EscreverPendentes();
    } catch (...) {
        // As for any line: a file that cannot be written never stops the caller.
    }
}

} // namespace tarvo::run
