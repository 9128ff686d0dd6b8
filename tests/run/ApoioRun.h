#pragma once
// Test doubles and a small fixture for the run: a settable clock, a view that records what the run shows and
// can press Cancel at chosen points, a monitor that only logs its reschedule, a scripted archive writer, and a
// job store in a temporary folder.
#include "run/Arquivador.h"
#include "run/ArquivadorZip.h"
#include "run/Entregas.h"
#include "run/ExecucaoBackup.h"
#include "run/RunLog.h"
#include "run/RunView.h"
#include "schedule/ExecucaoAgendada.h"
#include "store/JobStore.h"
#include "support/FakeClock.h"
#include "support/FakeRunView.h"
#include "support/LinhasCrLf.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarvo::testing {

class FakeMonitor : public schedule::ControleMonitor {
public:
    run::RunLog *log = nullptr;
    int reagendamentos = 0;
    std::vector<bool> monitoramento;
    void ReagendarTrabalhos() override {
        ++reagendamentos;
        if (log)
            log->AdicionarLog("Próximo backup (teste)", 0);
    }
    void DefinirMonitoramento(bool ativo) override { monitoramento.push_back(ativo); }
};

class FakeEntregas : public run::Entregas {
public:
    std::vector<std::string> chamadas;
    bool falharFtp = false;
    void GravarCopiaDisco(const std::string &a) override { chamadas.push_back("disco " + a); }
    void EnviarArquivoFtp(const std::string &a) override {
        chamadas.push_back("ftp " + a);
        if (falharFtp)
            throw std::runtime_error("Conexão recusada");
    }
    std::string EnviarArquivoDestinos(const std::string &a, const std::string &nome, int32_t maximo,
                                      const std::set<std::string> &daExecucao) override {
        destinos.push_back(a + " " + nome + " " + std::to_string(maximo));
        arquivosDaExecucao.push_back(daExecucao);
        return falhaDestinos;
    }
    std::vector<std::string> destinos; // the off-site copies asked for: "<archive> <destination name> <count>"
    std::vector<std::set<std::string>> arquivosDaExecucao; // the run's archives each copy was told to keep
    std::string falhaDestinos; // what EnviarArquivoDestinos reports ("" = every target has the archive)
    void EnviarRelatorioEmail() override { chamadas.push_back("email"); }
    void AguardarGravacoes() override { chamadas.push_back("aguardar"); }
};

// Adds the entry's masks as file names, one block per file, in the order of the writer's event contract.
class FakeArquivador : public run::Arquivador {
public:
    struct Ajustes {
        std::string baseDir;
        std::vector<std::string> masks;
        bool recurse = false;
        run::StorePathMode storePath = run::StorePathMode::spFullPath;
    } ajustes;
    std::map<std::string, std::vector<std::string>> arquivos; // archive path -> stored names
    std::vector<Ajustes> adicoes;
    std::set<std::string> ilegiveis; // reported through OnProcessFileFailure
    std::set<std::string> ausentes;  // folders and files that OrigemPresente does not find
    bool lancarNoAdd = false, lancarNoOpen = false;
    bool aberto = false;
    std::string fileName;

    void SetFileName(const std::string &f) override { fileName = f; }
    std::string FileName() const override { return fileName; }
    void SetBaseDir(const std::string &b) override { ajustes.baseDir = b; }
    void SetFileMasks(const std::vector<std::string> &m) override { ajustes.masks = m; }
    void SetRecurse(bool r) override { ajustes.recurse = r; }
    void SetStorePath(run::StorePathMode m) override { ajustes.storePath = m; }
    bool IsOpen() const override { return aberto; }
    void Open(bool create) override {
        if (lancarNoOpen)
            throw std::runtime_error("Não foi possível criar o arquivo " + fileName);
        if (create) {
            std::ofstream(fileName) << "zip";
            arquivos[fileName];
        }
        aberto = true;
    }
    int encontrados = 0;
    void AddFromMasks() override {
        adicoes.push_back(ajustes);
        bool cancelar = false;
        OnOverallProgress(0, cancelar);
        if (cancelar)
            return;
        std::vector<std::string> novos;
        const auto &masks = ajustes.masks;
        encontrados = 0;
        for (size_t i = 0; i < masks.size(); ++i) {
            ++encontrados;
            if (ilegiveis.count(masks[i])) {
                OnProcessFileFailure(masks[i], "Permissão negada");
                continue;
            }
            OnFileProgress(masks[i], 100, cancelar);
            if (cancelar)
                return; // the add is undone
            OnOverallProgress(100.0 * static_cast<double>(i + 1) / static_cast<double>(masks.size()), cancelar);
            if (cancelar)
                return;
            novos.push_back(masks[i]);
        }
        if (lancarNoAdd)
            throw std::runtime_error("Disco cheio");
        auto &lista = arquivos[fileName];
        lista.insert(lista.end(), novos.begin(), novos.end());
    }
    void Close() override { aberto = false; }
    int ArquivosEncontrados() const override { return encontrados; }
    int Count() const override {
        auto it = arquivos.find(fileName);
        return aberto && it != arquivos.end() ? static_cast<int>(it->second.size()) : 0;
    }
    bool OrigemPresente() const override {
        const std::string &origem = ajustes.baseDir.empty() ? ajustes.masks.front() : ajustes.baseDir;
        return ausentes.count(origem) == 0;
    }
};

// A job row that becomes current, and an entry of the current job.
inline void InserirTrabalho(store::JobStore &store, int32_t id, const std::string &descricao,
                            const std::string &arquivoSaida, int32_t maximo) {
    auto &t = store.Trabalhos();
    t.Insert();
    t.SetInteger("IDTrabalho", id);
    t.SetString("Descricao", descricao);
    t.SetString("ArquivoSaida", arquivoSaida);
    t.SetInteger("FileMaxCount", maximo);
    t.Post();
    t.Locate("IDTrabalho", id);
}
inline void InserirItem(store::JobStore &store, const std::string &caminho, bool isPasta, bool subPastas,
                        const std::string &mascara) {
    store.AdicionarEntrada(caminho, isPasta, subPastas, false);
    if (mascara.empty())
        return;
    auto &a = store.Arquivos();
    a.Edit();
    a.SetString("Mascara", mascara);
    a.Post();
}

// A job store in a temporary folder with the run wired to the doubles above.
struct AmbienteRun {
    TempDir pasta;
    // Kept passwords are protected with a key of this run's own, never the real user's.
    ScopedEnv pastaChave{"XDG_CONFIG_HOME", (pasta / "config").string()};
    FakeClock relogio{At(2025, 1, 2, 9, 5, 7)};
    FakeRunView view;
    FakeMonitor monitor;
    run::ExecutorComandos comandos;
    FakeArquivador arquivador;
    run::ArquivadorZip zip; // the real writer, for the runs that ask for it
    FakeEntregas entregas;
    std::unique_ptr<store::JobStore> store;
    std::unique_ptr<run::RunLog> log;
    std::unique_ptr<run::ExecucaoBackup> execucao;
    store::EstadoTrabalhos estados{pasta / "dados"};
    run::RegistroExecucoes registro{pasta / "dados"};

    // `verificador`: the check of each archive after writing (none by default: the scripted writer's archives
    // are not ZIP files).
    // `reaproveitar`: the runs keep the records by which unchanged files are copied (in the data folder).
    explicit AmbienteRun(bool comEntregas = false, bool zipReal = false, run::VerificadorArquivo *verificador = nullptr,
                         bool reaproveitar = false) {
        std::filesystem::create_directories(pasta / "dados");
        std::filesystem::create_directories(pasta / "destino");
        store = std::make_unique<store::JobStore>(pasta / "dados");
        store->SetClock(&relogio);
        store->AbrirArquivosDados(true);
        log = std::make_unique<run::RunLog>(pasta / "dados" / "TarvoBackup.log", relogio);
        monitor.log = log.get();
        run::Arquivador &escritor = zipReal ? static_cast<run::Arquivador &>(zip) : arquivador;
        run::ExecucaoBackup::Dependencias d{*store,  *log,    view,     escritor,
                                            monitor, relogio, comandos, comEntregas ? &entregas : nullptr};
        d.verificador = verificador;
        d.estados = &estados;
        d.registro = &registro;
        d.indicadores = &view;
        if (reaproveitar)
            d.pastaReaproveitamento = pasta / "dados";
        execucao = std::make_unique<run::ExecucaoBackup>(std::move(d));
    }

    std::string Destino(const std::string &nome = "dados.zip") const { return (pasta / "destino" / nome).string(); }

    // A job that becomes current; its entries are added with AdicionarItem.
    void AdicionarTrabalho(int32_t id, const std::string &descricao, const std::string &arquivoSaida,
                           int32_t maximo = 12) {
        InserirTrabalho(*store, id, descricao, arquivoSaida, maximo);
    }
    void DefinirTrabalho(const std::function<void(store::Table &)> &mudar) {
        auto &t = store->Trabalhos();
        t.Edit();
        mudar(t);
        t.Post();
    }
    void AdicionarItem(const std::string &caminho, bool isPasta, bool subPastas, const std::string &mascara) {
        InserirItem(*store, caminho, isPasta, subPastas, mascara);
    }
    void DefinirConfig(const std::string &campo, bool valor) {
        auto &c = store->Config();
        if (c.IsEmpty())
            c.Insert();
        else
            c.Edit();
        c.SetBoolean(campo, valor);
        c.Post();
    }

    // The log's lines without their time stamps: "" for the separator, otherwise prefix + message.
    std::vector<std::string> Linhas() const {
        std::vector<std::string> linhas = LinhasCrLf(log->Texto());
        for (std::string &linha : linhas) {
            const auto dois = linha.find(": ");
            linha = linha == "\r" ? "" : dois == std::string::npos ? linha : linha.substr(dois + 2);
        }
        return linhas;
    }
    bool TemLinha(const std::string &linha) const {
        for (const auto &l : Linhas())
            if (l == linha)
                return true;
        return false;
    }
    int Contar(const std::string &linha) const {
        int n = 0;
        for (const auto &l : Linhas())
            n += l == linha;
        return n;
    }
};

// Writes an executable shell script.
inline std::string EscreverScript(const std::filesystem::path &caminho, const std::string &corpo) {
    std::ofstream(caminho) << "#!/bin/sh\n" << corpo << "\n";
    std::filesystem::permissions(caminho, std::filesystem::perms::owner_all);
    return caminho.string();
}

} // namespace tarvo::testing
