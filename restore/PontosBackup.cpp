#include "restore/PontosBackup.h"

#include "run/ExcluirArquivosAntigos.h"
#include "run/NomeArquivoBackup.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>

namespace fs = std::filesystem;

namespace tarvo::restore {

std::string CarimboDoArquivo(const std::string &caminho) {
    std::string nome = fs::path(caminho).filename().string();
    if (!nome.empty() && nome.front() == '.')
        nome.erase(0, 1);
    if (nome.size() < 14 || !std::all_of(nome.begin(), nome.begin() + 14, [](char c) { return c >= '0' && c <= '9'; }))
        return {};
    return nome.substr(0, 14);
}

std::vector<PontoBackup> ListarPontos(const std::string &arquivoSaida, int32_t idTrabalho,
                                      const std::vector<run::ExecucaoRegistrada> &execucoes) {
    const run::DestinoDividido destino = run::DividirDestino(arquivoSaida);
    const std::vector<std::string> conjunto = run::ListarConjuntoRetencao(destino.pasta, "*" + destino.nome);
    std::map<std::string, size_t> posicao; // normal path -> place in the retention set
    for (size_t i = 0; i < conjunto.size(); ++i)
        posicao.emplace(fs::path(conjunto[i]).lexically_normal().string(), i);

    std::vector<int> pontoDe(conjunto.size(), -1);
    std::vector<std::vector<size_t>> grupos;
    for (const run::ExecucaoRegistrada &execucao : execucoes) {
        if (execucao.idTrabalho != idTrabalho)
            continue;
        std::vector<size_t> grupo;
        for (const std::string &arquivo : execucao.arquivos) {
            auto it = posicao.find(fs::path(arquivo).lexically_normal().string());
            // Only archives retention counts as the job's, and each in one point only.
            if (it != posicao.end() && pontoDe[it->second] < 0) {
                pontoDe[it->second] = static_cast<int>(grupos.size());
                grupo.push_back(it->second);
            }
        }
        if (!grupo.empty())
            grupos.push_back(std::move(grupo));
        else
            grupos.emplace_back(); // keeps the numbering; dropped below
    }
    for (size_t i = 0; i < conjunto.size(); ++i) {
        if (pontoDe[i] < 0) {
            pontoDe[i] = static_cast<int>(grupos.size());
            grupos.push_back({i});
        }
    }
    std::vector<PontoBackup> pontos;
    for (std::vector<size_t> &grupo : grupos) {
        if (grupo.empty())
            continue;
        std::sort(grupo.begin(), grupo.end());
        PontoBackup ponto;
        for (size_t i : grupo)
            ponto.arquivos.push_back(conjunto[i]);
        ponto.carimbo = CarimboDoArquivo(ponto.arquivos.front());
        for (const std::string &arquivo : ponto.arquivos)
            ponto.carimbo = std::min(ponto.carimbo, CarimboDoArquivo(arquivo));
        pontos.push_back(std::move(ponto));
    }
    std::stable_sort(pontos.begin(), pontos.end(), [](const PontoBackup &a, const PontoBackup &b) {
        return a.carimbo != b.carimbo ? a.carimbo < b.carimbo : a.arquivos.front() < b.arquivos.front();
    });
    return pontos;
}

void JuntarCopias(std::vector<PontoBackup> &pontos, const std::vector<CopiaRemota> &copias, int32_t idTrabalho,
                  const std::vector<run::ExecucaoRegistrada> &execucoes) {
    std::set<std::string> locais;
    for (const PontoBackup &ponto : pontos)
        for (const std::string &arquivo : ponto.arquivos)
            locais.insert(fs::path(arquivo).filename().string());
    // File name -> the first run of this job that wrote it (as for the local archives: one point per archive).
    std::map<std::string, size_t> execucaoDe;
    for (size_t i = 0; i < execucoes.size(); ++i) {
        if (execucoes[i].idTrabalho != idTrabalho)
            continue;
        for (const std::string &arquivo : execucoes[i].arquivos)
            execucaoDe.emplace(fs::path(arquivo).filename().string(), i);
    }
    // Run -> its point here, when some of its archives are still on this disk.
    std::map<size_t, size_t> pontoLocalDe;
    for (size_t k = 0; k < pontos.size(); ++k) {
        for (const std::string &arquivo : pontos[k].arquivos) {
            const auto it = execucaoDe.find(fs::path(arquivo).filename().string());
            if (it != execucaoDe.end())
                pontoLocalDe.emplace(it->second, k);
        }
    }
    constexpr size_t kSemExecucao = SIZE_MAX;
    // (target, run) -> the point's copies; the copies the record does not name each get a key of their own.
    std::map<std::pair<size_t, size_t>, std::vector<const CopiaRemota *>> grupos;
    size_t avulsas = 0;
    std::map<size_t, std::string> completados; // local point -> the target that completed it
    for (const CopiaRemota &copia : copias) {
        if (locais.count(copia.arquivo))
            continue;
        const auto it = execucaoDe.find(copia.arquivo);
        const size_t execucao = it != execucaoDe.end() ? it->second : kSemExecucao - avulsas++;
        const auto local = pontoLocalDe.find(execucao);
        if (local != pontoLocalDe.end()) {
            // A run whose other archives are here (retention deletes archives one by one, so a run can be cut in
            // two): the copy completes that point, from the first target that holds it.
            if (locais.insert(copia.arquivo).second) {
                pontos[local->second].arquivos.push_back(copia.nome);
                completados.emplace(local->second, copia.onde);
            }
            continue;
        }
        grupos[{copia.destino, execucao}].push_back(&copia);
    }
    for (const auto &[k, onde] : completados) {
        PontoBackup &ponto = pontos[k];
        std::stable_sort(ponto.arquivos.begin(), ponto.arquivos.end(), [](const std::string &a, const std::string &b) {
            return fs::path(a).filename() < fs::path(b).filename();
        });
        for (const std::string &arquivo : ponto.arquivos)
            ponto.carimbo = std::min(ponto.carimbo, CarimboDoArquivo(arquivo));
        ponto.onde = "local + " + onde;
    }
    std::stable_sort(pontos.begin(), pontos.end(),
                     [](const PontoBackup &a, const PontoBackup &b) { return a.carimbo < b.carimbo; });
    for (auto &[chave, grupo] : grupos) {
        std::sort(grupo.begin(), grupo.end(),
                  [](const CopiaRemota *a, const CopiaRemota *b) { return a->arquivo < b->arquivo; });
        PontoBackup ponto;
        for (const CopiaRemota *copia : grupo)
            ponto.arquivos.push_back(copia->nome);
        ponto.carimbo = CarimboDoArquivo(grupo.front()->arquivo);
        ponto.onde = grupo.front()->onde;
        // After the points of the same stamp or earlier: the order of the points is the order of their stamps.
        const auto depois =
            std::upper_bound(pontos.begin(), pontos.end(), ponto.carimbo,
                             [](const std::string &carimbo, const PontoBackup &p) { return carimbo < p.carimbo; });
        pontos.insert(depois, std::move(ponto));
    }
}

} // namespace tarvo::restore
