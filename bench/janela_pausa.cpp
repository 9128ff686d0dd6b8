// The window's longest pause during a run: the main window (offscreen) runs a job that backs up one folder,
// with the check after writing on, while a 5 ms timer notes every gap between its ticks. A repaint can only
// happen when the window's thread handles its events, so the longest gap is the longest time the window
// could not repaint or answer a click.
//
//   bench_janela_pausa PASTA_ORIGEM PASTA_TRABALHO
// prints the run's wall time, the number of ticks and the longest gap in milliseconds.
#include "app/JanelaPrincipal.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <filesystem>

using namespace tarvo;

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "uso: %s PASTA_ORIGEM PASTA_TRABALHO\n", argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication aplicativo(argc, argv);
    const std::filesystem::path origem = argv[1], trabalho = argv[2];
    std::filesystem::create_directories(trabalho / "programa");
    std::filesystem::create_directories(trabalho / "destino");

    app::ConfiguracaoPrincipal c;
    c.pastaPrograma = trabalho / "programa";
    c.executavel = "/opt/tarvo/TarvoBackup";
    c.mostrarMensagens = false;
    c.definirPrioridadeOcioso = [] { return true; };
    app::TfrmPrincipal janela(std::move(c));
    store::Table &t = janela.Dados().Trabalhos();
    t.Insert();
    t.SetString("Descricao", "bench");
    t.SetString("ArquivoSaida", (trabalho / "destino" / "bench.zip").string());
    t.Post();
    janela.Dados().AdicionarEntrada(origem.string(), true, true, false);
    store::Table &a = janela.Dados().Arquivos();
    a.Edit();
    a.SetString("Mascara", "*.*");
    a.Post();
    janela.show();
    QCoreApplication::processEvents();

    QElapsedTimer relogio;
    qint64 anterior = 0, maiorPausa = 0, tiques = 0;
    QTimer tique;
    tique.setInterval(5);
    QObject::connect(&tique, &QTimer::timeout, [&] {
        const qint64 agora = relogio.elapsed();
        if (agora - anterior >= 100) {
            // Where the run was when the window could handle events again.
            const std::string log = janela.Log().Texto();
            const size_t fim = log.find_last_not_of("\r\n");
            const size_t inicio = log.find_last_of('\n', fim);
            std::printf("pausa_ms=%lld depois_de: %s\n", static_cast<long long>(agora - anterior),
                        log.substr(inicio == std::string::npos ? 0 : inicio + 1, fim - inicio).c_str());
        }
        maiorPausa = std::max(maiorPausa, agora - anterior);
        anterior = agora;
        ++tiques;
    });
    relogio.start();
    tique.start();
    janela.btnIniciarClick(); // the run lets the window handle its events while it works
    const qint64 total = relogio.elapsed();
    maiorPausa = std::max(maiorPausa, total - anterior);
    tique.stop();
    std::printf("execucao_ms=%lld tiques=%lld maior_pausa_ms=%lld\n", static_cast<long long>(total),
                static_cast<long long>(tiques), static_cast<long long>(maiorPausa));
    const std::string log = janela.Log().Texto();
    if (log.find("Verificado:") == std::string::npos) {
        std::fprintf(stderr, "a execução não verificou o arquivo:\n%s\n", log.c_str());
        return 1;
    }
    janela.FecharTabelas();
    return 0;
}
