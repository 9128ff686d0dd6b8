// Page "Visualizar" over many archives: the main window (offscreen) of a job whose destination folder holds the
// archives, "Restaurar" pressed on the ribbon, the time until the tree is shown and the longest gap between the
// ticks of a 5 ms timer while the catalog is read; then the newest backup restored whole below a folder, with its
// time and longest gap. A repaint can only happen when the window's thread handles its events, so the longest
// gap is the longest time the window could not repaint or answer a click. The window is made twice over the same
// program folder, as two starts of the program: the first reads every archive's directory (the catalog's cache
// is empty), the second finds them in the cache; the restore is measured after the second.
//
//   bench_janela_visualizar ARQUIVO_SAIDA PASTA_TRABALHO PASTA_RESTAURACAO
// ARQUIVO_SAIDA is the job's destination (its archives are the stamped files named after it).
#include "app/JanelaPrincipal.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string_view>

using namespace tarvo;

namespace {

// Message boxes answered at once: the bench has nobody to click them.
class DialogosBench final : public app::Dialogos {
public:
    std::optional<QStringList> AbrirArquivos(const app::FiltroArquivo &) override { return std::nullopt; }
    std::optional<QString> SalvarArquivo(const app::FiltroArquivo &) override { return std::nullopt; }
    std::optional<QString> EscolherPasta() override { return std::nullopt; }
    std::optional<QString> PedirTexto(const QString &, const QString &, const QString &) override {
        return std::nullopt;
    }
    bool Confirmar(const QString &) override { return false; }
    void Avisar(const QString &texto) override { ultimo = texto; }
    void Erro(const QString &texto) override { ultimo = texto; }
    QString ultimo;
};

} // namespace

int main(int argc, char **argv) {
    if (argc != 4) {
        std::fprintf(stderr, "uso: %s ARQUIVO_SAIDA PASTA_TRABALHO PASTA_RESTAURACAO\n", argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication aplicativo(argc, argv);
    const std::filesystem::path saida = argv[1], trabalho = argv[2], restaurar = argv[3];
    std::filesystem::create_directories(trabalho / "programa");

    DialogosBench dialogos;
    QElapsedTimer relogio;
    qint64 anterior = 0, maiorPausa = 0;
    QTimer tique;
    tique.setInterval(5);
    QObject::connect(&tique, &QTimer::timeout, [&] {
        const qint64 agora = relogio.elapsed();
        maiorPausa = std::max(maiorPausa, agora - anterior);
        anterior = agora;
    });
    const auto medir = [&](const char *nome, const std::function<void()> &passo) {
        anterior = 0;
        maiorPausa = 0;
        relogio.start();
        tique.start();
        passo();
        const qint64 total = relogio.elapsed();
        maiorPausa = std::max(maiorPausa, total - anterior);
        tique.stop();
        std::printf("%s_ms=%lld maior_pausa_ms=%lld\n", nome, static_cast<long long>(total),
                    static_cast<long long>(maiorPausa));
    };

    for (const char *rodada : {"arvore_sem_cache", "arvore_com_cache"}) {
        app::ConfiguracaoPrincipal c;
        c.pastaPrograma = trabalho / "programa";
        c.executavel = "/opt/tarvo/TarvoBackup";
        c.mostrarMensagens = false;
        c.definirPrioridadeOcioso = [] { return true; };
        c.dialogos = &dialogos;
        app::TfrmPrincipal janela(std::move(c));
        store::Table &t = janela.Dados().Trabalhos();
        if (t.RecordCount() == 0) {
            t.Insert();
            t.SetString("Descricao", "bench");
            t.SetString("ArquivoSaida", saida.string());
            t.Post();
        }
        janela.show();
        QCoreApplication::processEvents();

        app::PaginaVisualizar &pagina = janela.Visualizar();
        medir(rodada, [&] {
            janela.Faixa().btnRestaurar->click();
            while (pagina.Lendo())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            QCoreApplication::processEvents(); // the tree painted
        });
        const int pontos = pagina.cbComoEstava->count() - 1;
        std::printf("pontos=%d linhas_raiz=%d\n", pontos, pagina.arvore->model()->rowCount());
        if (pontos <= 0) {
            std::fprintf(stderr, "nenhum backup encontrado para %s\n", saida.c_str());
            return 1;
        }
        if (std::string_view(rodada) == "arvore_com_cache") {
            pagina.cbComoEstava->setCurrentIndex(1); // the newest backup
            pagina.arvore->selectAll();
            pagina.edRestaurarEm->setText(QString::fromStdString(restaurar.string()));
            medir("restauracao", [&] { pagina.btnRestaurar->click(); });
            std::printf("%s\n", dialogos.ultimo.toStdString().c_str());
        }
        janela.FecharTabelas();
    }
    return 0;
}
