// Start-up, in order: title, main window (FormCreate), start mode, AppStart, event loop (FormShow).
#include "app/Aplicativo.h"

#include "app/JanelaPrincipal.h"
#include "app/ModoInicio.h"
#include "app/SinaisTermino.h"
#include "app/TextosAplicativo.h"
#include "app/TextosComponentes.h"
#include "platform/DataFolder.h"
#include "platform/ProgramFolder.h"
#include "session/InstanciaUnica.h"
#include "session/PastaDados.h"
#include "update/AtualizarPrograma.h"

#include <QApplication>
#include <QSessionManager>
#include <QSocketNotifier>
#include <iostream>
#include <optional>

namespace tarvo::app {

int ExecutarAplicativo(int argc, char **argv) {
    QApplication aplicativo(argc, argv);
    // The title of the process. Not set as display name: Qt would append that to the window caption.
    QApplication::setApplicationName(QString::fromUtf8(kTituloAplicativo));
    QApplication::setQuitOnLastWindowClosed(false); // the program lives on in the tray
    CarregarTextosComponentes(aplicativo);          // before the window: its dialogs and editors speak Portuguese

    // Qt has taken its own options out of the list by now; only the first remaining argument counts.
    std::vector<std::string> argumentos;
    const QStringList lista = QApplication::arguments();
    for (qsizetype i = 1; i < lista.size(); ++i)
        argumentos.push_back(lista.at(i).toStdString());
    const bool automatico = InicioAutomatico(argumentos);

    // One program per data folder: a later start hands its request to the running one and ends, before it
    // opens a data file.
    platform::DataFolderChoice escolha;
    try {
        escolha = platform::DataFolder();
    } catch (const std::exception &e) {
        std::cerr << "Erro na pasta de dados: " << e.what() << '\n';
        return 1;
    }
    const std::filesystem::path pasta = escolha.folder;
    // The updater instance is started by the running program it replaces, before that one ends: it only waits
    // for it, replaces the program file and starts the new instance, which then takes the lock.
    const bool atualizadora = update::EhInstanciaAtualizadora(platform::ExecutablePath());
    std::optional<session::InstanciaUnica> instancia;
    std::string falhaInstancia;
    try {
        if (!atualizadora)
            instancia.emplace(session::InstanciaUnica::Tomar(pasta));
    } catch (const std::exception &e) {
        falhaInstancia = e.what(); // a folder without a lock still gets its program; the log says so
    }
    if (instancia && !instancia->Primeira()) {
        const auto pedido = automatico ? session::PedidoInstancia::Autorun : session::PedidoInstancia::Mostrar;
        if (session::InstanciaUnica::Entregar(pasta, pedido))
            return 0;
        std::cerr << kTituloAplicativo << ": o programa já está em execução nesta pasta de dados e não respondeu.\n";
        return 1;
    }

    ConfiguracaoPrincipal configuracao;
    configuracao.pastaPrograma = pasta;
    configuracao.instalado = escolha.installed;
    configuracao.linhasInicio.push_back(session::LinhaPastaDados(escolha));
    if (const std::string recusa = session::LinhaRecusaPastaDados(escolha); !recusa.empty())
        configuracao.linhasInicio.push_back(recusa);
    configuracao.executavel = platform::ExecutablePath();
    configuracao.mostrarMensagens = QGuiApplication::platformName() != QLatin1String("offscreen");
    TfrmPrincipal janela(std::move(configuracao));
    if (!falhaInstancia.empty())
        janela.Log().AdicionarLog("Aviso: a trava de execução única não pôde ser criada: " + falhaInstancia, 0);

    // A later start's request: "mostrar" shows the window; "autorun" asks nothing more of a running program.
    std::optional<QSocketNotifier> canal;
    if (instancia && instancia->Descritor() >= 0) {
        canal.emplace(instancia->Descritor(), QSocketNotifier::Read);
        QObject::connect(&*canal, &QSocketNotifier::activated, &janela, [&instancia, &janela] {
            std::string recusa;
            const std::optional<session::PedidoInstancia> pedido = instancia->Atender(recusa);
            if (!recusa.empty())
                janela.Log().AdicionarLog("Pedido de outra execução recusado: " + recusa + ".", 0);
            else if (pedido == session::PedidoInstancia::Mostrar)
                janela.RestaurarDaBandeja();
        });
    }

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
