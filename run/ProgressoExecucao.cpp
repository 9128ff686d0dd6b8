/*
 * Tracks a run's progress over its entries. Iniciar resets the state. For each entry,
 * IniciarEntrada comes first, IniciarArquivo once per file, and Atualizar as the archive grows.
 * ConcluirEntrada then folds the entry's files and bytes into the finished totals. Texto turns the
 * state into words with an estimate of the time left.
 */
#include "run/ProgressoExecucao.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tarvo::run {

namespace {

constexpr double kSegundosAntesDaEstimativa = 5;
constexpr double kSegundosPorDia = 86400;

} // namespace

std::string TextoMegabytes(uint64_t bytes) {
    char texto[32];
    std::snprintf(texto, sizeof texto, "%.1f", static_cast<double>(bytes) / 1e6);
    std::string s = texto;
    std::replace(s.begin(), s.end(), '.', ',');
    return s;
}

void ProgressoExecucao::Iniciar(int entradas, platform::TDateTime agora) {
    *this = {};
    entradas_ = std::max(entradas, 0);
    inicio_ = agora;
}

void ProgressoExecucao::IniciarEntrada() {
    ++entradaAtual_;
    arquivosEntrada_ = 0;
    bytesEntrada_ = 0;
    fracaoEntrada_ = 0;
    arquivosIniciados_ = 0;
}

int ProgressoExecucao::Atualizar(double percentual, int arquivos, uint64_t bytes) {
    fracaoEntrada_ = std::clamp(percentual, 0.0, 100.0) / 100.0;
    arquivosEntrada_ = std::max(arquivos, 0);
    bytesEntrada_ = bytes;
    if (entradas_ <= 0 || entradaAtual_ < 0) {
        // An add outside a run's entries stands for itself.
        percentual_ = static_cast<int>(fracaoEntrada_ * 100);
        return percentual_;
    }
    // Each entry gets an equal share: with 4 entries, entry 1 at 50% gives (1 + 0.5) / 4 * 100 =
    // 37.5, kept as 37; the min keeps an index past the last entry inside the last share.
    const double feito = (std::min(entradaAtual_, entradas_ - 1) + fracaoEntrada_) / entradas_ * 100.0;
    // The max keeps the percentage from falling when a later update reports a smaller fraction.
    percentual_ = std::max(percentual_, std::min(100, static_cast<int>(feito)));
    return percentual_;
}

void ProgressoExecucao::ConcluirEntrada() {
    Atualizar(100, arquivosEntrada_, bytesEntrada_);
    arquivosFeitos_ += arquivosEntrada_;
    bytesFeitos_ += bytesEntrada_;
    arquivosEntrada_ = 0;
    bytesEntrada_ = 0;
    fracaoEntrada_ = 0;
    arquivosIniciados_ = 0;
}

std::string ProgressoExecucao::Texto(platform::TDateTime agora) const {
    // A file is done once the next one begins, and all of them once the entry is.
    const int daEntrada =
        fracaoEntrada_ >= 1 ? arquivosEntrada_ : std::clamp(arquivosIniciados_ - 1, 0, arquivosEntrada_);
    // The entry's bytes done are taken from its fraction: 0.25 of 8,000,000 bytes counts
    // 2,000,000.
    const uint64_t bytesDaEntrada =
        static_cast<uint64_t>(std::llround(fracaoEntrada_ * static_cast<double>(bytesEntrada_)));
    const uint64_t feitos = bytesFeitos_ + bytesDaEntrada;
    std::string texto = std::to_string(arquivosFeitos_ + daEntrada) + " de " +
                        std::to_string(arquivosFeitos_ + arquivosEntrada_) + " arquivos, " + TextoMegabytes(feitos) +
                        " de " + TextoMegabytes(bytesFeitos_ + bytesEntrada_) + " MB";
    const double segundos = (agora - inicio_) * kSegundosPorDia;
    if (segundos >= kSegundosAntesDaEstimativa && feitos > 0 && percentual_ > 0 && percentual_ < 100) {
        // Assumes the pace so far holds: 60 s at 25% gives 60 * 75 / 25 = 180 s, shown as "3 min".
        const double restam = segundos * (100 - percentual_) / percentual_;
        if (restam >= 60)
            texto += "; restam cerca de " + std::to_string(static_cast<long long>(std::ceil(restam / 60))) + " min";
        else
            texto += "; restam cerca de " + std::to_string(static_cast<long long>(std::ceil(restam))) + " s";
    }
    return texto;
}

} // namespace tarvo::run
