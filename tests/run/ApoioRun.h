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

class FakeRunView : public run::RunView {
public:
    bool cancelarPrincipal = false, cancelarRapido = false;
    bool progressoGeralVisivel = false, animando = false, indicadorHabilitado = true, faixaEspera = false;
    std::vector<std::string> mensagens, baloes;
    std::function<void()> aoProcessarEventos, aoProgressoItem;
    int eventosProcessados = 0;

    void ProcessarEventosPendentes() override {
        ++eventosProcessados;
        if (aoProcessarEventos)
            aoProcessarEventos();
    }
    void MostrarProgressoGeral(bool v) override { progressoGeralVisivel = v; }
    std::vector<int> progressosGerais;
    std::vector<std::string> textosProgresso;
    void DefinirProgressoGeral(int p) override { progressosGerais.push_back(p); }
    void DefinirTextoProgresso(const std::string &t) override { textosProgresso.push_back(t); }
    void DefinirProgressoItem(int) override {
        if (aoProgressoItem)
            aoProgressoItem();
    }
    void HabilitarIndicadorMonitoramento(bool h) override { indicadorHabilitado = h; }
    void AnimarIconeBandeja(bool a) override { animando = a; }
    void MostrarBalao(const std::string &titulo, const std::string &texto) override {
        baloes.push_back(titulo + "|" + texto);
    }
    void DefinirTextoStatus(const std::string &) override {}
    void MostrarFaixaEspera(bool v) override { faixaEspera = v; }
    void MostrarMensagem(const std::string &texto) override { mensagens.push_back(texto); }
    void MostrarCancelarPrincipal(bool p) override { cancelarPrincipal = p; }
    void MostrarCancelarRapido(bool p) override { cancelarRapido = p; }
    void HabilitarJanelaPrincipal() override {}
};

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

// A job store in a temporary folder with the run wired to the doubles above.
struct AmbienteRun {
    TempDir pasta;
    // Kept passwords are protected with a key of this run's own, never the real user's.
    ScopedEnv pastaChave{"XDG_CONFIG_HOME", (pasta / "config").string()};
    FakeClock relogio{At(2025, 1, 2, 9, 5, 7)};
    FakeRunView view;
    FakeMonitor monitor;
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
        run::ExecucaoBackup::Dependencias d{
            *store, *log, view, escritor, monitor, relogio, comEntregas ? &entregas : nullptr, {}};
        d.verificador = verificador;
        d.estados = &estados;
        d.registro = &registro;
        if (reaproveitar)
            d.pastaReaproveitamento = pasta / "dados";
        execucao = std::make_unique<run::ExecucaoBackup>(std::move(d));
    }

    std::string Destino(const std::string &nome = "dados.zip") const { return (pasta / "destino" / nome).string(); }

    // A job that becomes current; its entries are added with AdicionarItem.
    void AdicionarTrabalho(int32_t id, const std::string &descricao, const std::string &arquivoSaida,
                           int32_t maximo = 12) {
        auto &t = store->Trabalhos();
        t.Insert();
        t.SetInteger("IDTrabalho", id);
        t.SetString("Descricao", descricao);
        t.SetString("ArquivoSaida", arquivoSaida);
        t.SetInteger("FileMaxCount", maximo);
        t.Post();
        t.Locate("IDTrabalho", id);
    }
    void DefinirTrabalho(const std::function<void(store::Table &)> &mudar) {
        auto &t = store->Trabalhos();
        t.Edit();
        mudar(t);
        t.Post();
    }
    void AdicionarItem(const std::string &caminho, bool isPasta, bool subPastas, const std::string &mascara) {
        auto &a = store->Arquivos();
        a.Insert();
        a.SetString("CaminhoArquivo", caminho);
        a.SetBoolean("isPasta", isPasta);
        a.SetBoolean("SubPastas", subPastas);
        a.SetString("Mascara", mascara);
        a.Post();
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
        std::vector<std::string> linhas;
        std::string texto = log->Texto();
        size_t inicio = 0;
        while (inicio < texto.size()) {
            size_t fim = texto.find("\r\n", inicio);
            if (fim == std::string::npos)
                fim = texto.size();
            std::string linha = texto.substr(inicio, fim - inicio);
            inicio = fim + 2;
            if (linha == "\r" || linha.empty()) {
                linhas.push_back("");
                continue;
            }
            auto dois = linha.find(": ");
            linhas.push_back(dois == std::string::npos ? linha : linha.substr(dois + 2));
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
