#pragma once
// The tray icon: six animation frames (33 ms each), the tray menu ("Abrir", "Fazer backup agora", "Pausar
// agendamento" / "Retomar agendamento", a separator, the start-with-the-session switch, a separator, "Sair"),
// balloons, the tooltip with the last outcome and the next backup, and the restore requests (a click, a
// double-click, a balloon click).
#include "run/RunStatusView.h"

#include <QAction>
#include <QList>
#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>
#include <QTimer>
#include <functional>
#include <string>

namespace tarvo::app {

inline constexpr int kMsPorQuadro = 33;
inline constexpr int kMsBalao = 10000;
using run::kMaxTextoBalao;
using run::kMaxTituloBalao;

class IconeBandeja : public QObject {
    Q_OBJECT
public:
    explicit IconeBandeja(QObject *parent = nullptr);

    // Whether the desktop offers a tray at all (it may appear later, e.g. after the panel starts).
    static bool BandejaDisponivel();

    void Mostrar();
    void Ocultar();
    bool Visivel() const;

    // Information icon, 10 seconds; the title is cut to 63 characters, the text to 255. Replaces a balloon
    // still showing; dropped while the icon is not shown. Line breaks are carriage returns.
    void MostrarBalao(const std::string &titulo, const std::string &texto);

    // Cycles the frames; stopping keeps the frame being shown.
    void DefinirAnimacao(bool animar);
    bool Animando() const;
    int QuadroAtual() const;
    QIcon IconeAtual() const;
    QRect Geometria() const { return icone_.geometry(); } // where the tray shows the icon, on the screen

    // The warning state (a failed last run, a job without a recent good backup): while the animation is
    // stopped the icon carries a warning badge and its tooltip gives `motivo`. An empty text clears it.
    void DefinirAlerta(const std::string &motivo);
    bool EmAlerta() const { return !alerta_.isEmpty(); }

    // The tooltip's lines under the title: the last run's outcome and the next backup (empty: left out).
    void DefinirResumo(const std::string &ultimo, const std::string &proximo);
    QString Dica() const { return icone_.toolTip(); }
    // The pause item's caption follows the schedule's state.
    void DefinirPausado(bool pausado);

    QMenu &Menu() { return menu_; }
    QAction &Abrir() { return *abrir_; }
    QAction &FazerBackupAgora() { return *backupAgora_; }
    QAction &PausarAgendamento() { return *pausar_; }
    QAction &IniciarjuntocomoWindows1() { return *iniciarComSistema_; }
    QAction &Sair1() { return *sair_; }

    // Sees every balloon handed to the tray, with the texts as cut (tests and the headless log use it).
    std::function<void(const std::string &titulo, const std::string &texto)> AoMostrarBalao;

signals:
    // A double-click on the icon or a click on a balloon: bring the main window back.
    void RestaurarSolicitado();

private:
    void ProximoQuadro();
    void MostrarQuadroParado();
    void AtualizarDica();

    QList<QIcon> quadros_;
    int quadro_ = 0;
    QString alerta_;
    QString ultimo_, proximo_;
    QMenu menu_;
    QAction *abrir_ = nullptr;
    QAction *backupAgora_ = nullptr;
    QAction *pausar_ = nullptr;
    QAction *iniciarComSistema_ = nullptr;
    QAction *sair_ = nullptr;
    QSystemTrayIcon icone_;
    QTimer animacao_;
};

} // namespace tarvo::app
