// Saves a picture of each page of the wizard, filled in as a person would for an Ordane job, into the folder
// given as the only argument. The job store, the product folder and the key folder are temporary; the wizard
// is cancelled at the end, so nothing is left behind.
#include "schedule/Agenda.h"
#include "store/JobStore.h"
#include "wizard/janela/JanelaAssistente.h"

#include <QApplication>
#include <QDir>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>

namespace fs = std::filesystem;
using namespace tarvo;

int main(int argc, char **argv) {
    if (argc != 2) {
        std::cerr << "uso: capturas_assistente PASTA\n";
        return 2;
    }
    const fs::path saida = fs::absolute(argv[1]);
    fs::create_directories(saida);
    char modelo[] = "/tmp/tarvo-capturas-XXXXXX";
    if (!mkdtemp(modelo))
        return 1;
    const fs::path base = modelo;
    const fs::path produto = base / "Verdal" / "Ordane";
    fs::create_directories(produto);
    fs::create_directories(base / "dados");
    std::ofstream(produto / "ConfigKelt.ini", std::ios::binary)
        << "[DATABASE]\r\nSERVER_NAME=localhost\r\nUSER_NAME=postgres\r\nDATABASE_NAME=ordane\r\nPASSWORD=x\r\n";
    setenv("XDG_CONFIG_HOME", (base / "config").c_str(), 1);
    setenv("HOME", "/home/frentista", 1); // shown in the folder link only; nothing is created there
    setenv("USER", "frentista", 1);

    int resultado = 0;
    {
        QApplication app(argc, argv);
        platform::SystemClock relogio;
        store::JobStore store(base / "dados");
        store.AbrirArquivosDados(true);
        schedule::Agenda agenda(store, relogio, [](std::string_view, int) {});
        wizard::TFrmWizard janela({store, agenda, "Tarvo Backup", base / "TarvoBackup", {}, {}});
        janela.show();
        wizard::Assistente &a = janela.Logica();
        auto capturar = [&](const char *nome) {
            QApplication::processEvents();
            if (!janela.grab().save(QString::fromStdString((saida / nome).string())))
                resultado = 1;
        };
        QTimer::singleShot(300, &janela, [&] {
            capturar("1-boas-vindas.png");
            a.Avancar();
            a.EscolherProduto(wizard::Produto::Ordane);
            a.DefinirPasta(produto.string());
            capturar("2-passo1-sistema.png");
            a.Avancar();
            capturar("3-passo2-agendamento.png");
            a.Avancar();
            capturar("4-passo3-descricao.png");
            a.Avancar();
            capturar("5-concluido.png");
            a.Cancelar();
        });
        janela.exec();
    }
    fs::remove_all(base);
    return resultado;
}
