/*
 * Wraps a system tray icon with its context menu, a frame animation, a tooltip and balloons. The
 * constructor builds the menu and sends single clicks, double-clicks, balloon clicks and "Abrir"
 * to RestaurarSolicitado, while a timer steps ProximoQuadro through quadros_ as long as the
 * animation runs. The alert, last-run and next-backup texts are kept in fields and rebuilt into
 * the tooltip by AtualizarDica. IconeAtual adds the alert badge only while the animation is
 * stopped.
 */
#include "app/IconeBandeja.h"

#include "app/QuadrosIcone.h"
#include "app/TextosAplicativo.h"
#include "platform/CodePage.h"

namespace tarvo::app {

// quadros_ is filled here, in the initializer, so that frame index 0 can be set as the icon
// further down.
IconeBandeja::IconeBandeja(QObject *parent) : QObject(parent), quadros_(CriarQuadrosIcone()) {
    abrir_ = menu_.addAction(QString::fromUtf8(kAbrir));
    backupAgora_ = menu_.addAction(QString::fromUtf8(kFazerBackupAgora));
    pausar_ = menu_.addAction(QString::fromUtf8(kPausarAgendamento));
    menu_.addSeparator();
    iniciarComSistema_ = menu_.addAction(QString::fromUtf8(kIniciarComSistema));
    iniciarComSistema_->setCheckable(true);
    menu_.setDefaultAction(abrir_);
    menu_.addSeparator();
    sair_ = menu_.addAction(QString::fromUtf8(kSair));

    icone_.setIcon(quadros_.at(quadro_));
    icone_.setToolTip(QString::fromUtf8(kTituloAplicativo));
    icone_.setContextMenu(&menu_);
    connect(&icone_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason motivo) {
        // Only a single click and a double-click restore the window; a context click opens the
        // menu set above.
        if (motivo == QSystemTrayIcon::Trigger || motivo == QSystemTrayIcon::DoubleClick)
            emit RestaurarSolicitado();
    });
    connect(&icone_, &QSystemTrayIcon::messageClicked, this, &IconeBandeja::RestaurarSolicitado);
    connect(abrir_, &QAction::triggered, this, &IconeBandeja::RestaurarSolicitado);

    // Each timeout advances one frame, so one pass over n frames takes n × kMsPorQuadro ms.
    animacao_.setInterval(kMsPorQuadro);
    connect(&animacao_, &QTimer::timeout, this, &IconeBandeja::ProximoQuadro);
}

bool IconeBandeja::BandejaDisponivel() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void IconeBandeja::Mostrar() {
    icone_.show();
}
void IconeBandeja::Ocultar() {
    icone_.hide();
}
bool IconeBandeja::Visivel() const {
    return icone_.isVisible();
}

void IconeBandeja::MostrarBalao(const std::string &titulo, const std::string &texto) {
    // A balloon asked for while the icon is hidden is dropped, and AoMostrarBalao is not told of
    // it either.
    if (!icone_.isVisible())
        return;
    const std::string tituloCortado = platform::Utf8Prefix(titulo, kMaxTituloBalao);
    const std::string textoCortado = platform::Utf8Prefix(texto, kMaxTextoBalao);
    // The observer gets the cut texts before carriage returns are converted.
    if (AoMostrarBalao)
        AoMostrarBalao(tituloCortado, textoCortado);
    // The tray draws line feeds as line breaks, not carriage returns.
    QString textoQt = QString::fromStdString(textoCortado);
    textoQt.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    icone_.showMessage(QString::fromStdString(tituloCortado), textoQt, QSystemTrayIcon::Information, kMsBalao);
}

void IconeBandeja::DefinirAnimacao(bool animar) {
    if (animar) {
        animacao_.start();
    } else {
        animacao_.stop();
        // Redraws the current frame, so an alert badge that was held back while cycling appears as
        // soon as the frames stop.
        MostrarQuadroParado();
    }
}

void IconeBandeja::DefinirAlerta(const std::string &motivo) {
    alerta_ = QString::fromStdString(motivo);
    AtualizarDica();
    // While animating, only the tooltip changes now; DefinirAnimacao(false) puts on the badge when
    // the frames stop.
    if (!Animando())
        MostrarQuadroParado();
}

void IconeBandeja::DefinirResumo(const std::string &ultimo, const std::string &proximo) {
    const QString u = QString::fromStdString(ultimo), p = QString::fromStdString(proximo);
    // Unchanged texts return early, so repeated calls with the same summary leave the tooltip as
    // it is.
    if (u == ultimo_ && p == proximo_)
        return;
    ultimo_ = u;
    proximo_ = p;
    AtualizarDica();
}

void IconeBandeja::DefinirPausado(bool pausado) {
    pausar_->setText(QString::fromUtf8(pausado ? kRetomarAgendamento : kPausarAgendamento));
}

void IconeBandeja::AtualizarDica() {
    QString dica = QString::fromUtf8(kTituloAplicativo);
    // Empty texts are left out. With only ultimo_ and alerta_ set, the tooltip is the title, a
    // newline, ultimo_, a newline, then alerta_.
    for (const QString &linha : {ultimo_, proximo_, alerta_})
        if (!linha.isEmpty())
            dica += QLatin1Char('\n') + linha;
    icone_.setToolTip(dica);
}

void IconeBandeja::MostrarQuadroParado() {
    icone_.setIcon(IconeAtual());
}

bool IconeBandeja::Animando() const {
    return animacao_.isActive();
}
int IconeBandeja::QuadroAtual() const {
    return quadro_;
}
QIcon IconeBandeja::IconeAtual() const {
    // The badge is drawn over the current frame only when stopped; frames set by ProximoQuadro are
    // always plain.
    return EmAlerta() && !Animando() ? IconeComAlerta(quadros_.at(quadro_)) : quadros_.at(quadro_);
}

void IconeBandeja::ProximoQuadro() {
    // Wraps to 0 after the last frame: with six frames, index 5 goes to 0.
    quadro_ = (quadro_ + 1) % quadros_.size();
    icone_.setIcon(quadros_.at(quadro_));
}

} // namespace tarvo::app
