// Start-up, in order: title, main window (FormCreate), start mode, AppStart, event loop (FormShow).
#include "app/Aplicativo.h"

#include "app/ModoInicio.h"
#include "app/SinaisTermino.h"
#include "app/TextosAplicativo.h"
#include "app/TextosComponentes.h"
#include "app/TfrmPrincipal.h"
#include "platform/DataFolder.h"
#include "platform/ProgramFolder.h"
#include "session/PastaDados.h"

#include <QApplication>
#include <QSessionManager>
#include <iostream>

namespace tarvo::app {

int ExecutarAplicativo(int argc, char **argv) {
    QApplication aplicativo(argc, argv);
    // The title of the process. Not set as display name: Qt would append that to the window caption.
    QApplication::setApplicationName(QString::fromUtf8(kTituloAplicativo));
    QApplication::setQuitOnLastWindowClosed(false); // the program lives on in the tray
    CarregarTextosComponentes(aplicativo);          // before the window: its dialogs and editors speak Portuguese

    ConfiguracaoPrincipal configuracao;
    try {
        const platform::DataFolderChoice pasta = platform::DataFolder();
        configuracao.pastaPrograma = pasta.folder;
        configuracao.instalado = pasta.installed;
        configuracao.linhasInicio.push_back(session::LinhaPastaDados(pasta));
        if (const std::string recusa = session::LinhaRecusaPastaDados(pasta); !recusa.empty())
            configuracao.linhasInicio.push_back(recusa);
    } catch (const std::exception &e) {
        std::cerr << "Erro na pasta de dados: " << e.what() << '\n';
        return 1;
    }
    configuracao.executavel = platform::ExecutablePath();
    configuracao.mostrarMensagens = QGuiApplication::platformName() != QLatin1String("offscreen");
    TfrmPrincipal janela(std::move(configuracao));

    // Qt has taken its own options out of the list by now; only the first remaining argument counts.
    std::vector<std::string> argumentos;
    const QStringList lista = QApplication::arguments();
    for (qsizetype i = 1; i < lista.size(); ++i)
        argumentos.push_back(lista.at(i).toStdString());
    const bool automatico = InicioAutomatico(argumentos);

    SinaisTermino sinais;
    QObject::connect(&sinais, &SinaisTermino::TerminoSolicitado, &janela, &TfrmPrincipal::EncerrarPrograma);
    QObject::connect(&aplicativo, &QGuiApplication::commitDataRequest, &janela,
                     [&janela](QSessionManager &) { janela.EncerrarPrograma(); });
    QObject::connect(&aplicativo, &QCoreApplication::aboutToQuit, &janela, [&janela] {
        try {
            janela.FecharTabelas();
        } catch (const std::exception &) {
            // Nobody is left to tell; the data files keep every change posted before.
        }
    });

    janela.DefinirModoInicio(automatico);
    if (!automatico)
        janela.OferecerAssistenteNoInicio();
    janela.AppStart();
    if (janela.Encerrando())
        return 0;
    janela.ExibirJanela();
    return QApplication::exec();
}

} // namespace tarvo::app
