// At 640x480 nothing of the window is cut off out of reach: every ribbon command can be brought into view,
// the schedule editor's calendar fits, and the status bar's message panel is the one that gives way.
#include "JanelaTeste.h"
#include "app/RotuloAbreviado.h"

#include <QScrollArea>
#include <gtest/gtest.h>

using namespace tarvo::app;
using namespace tarvo::app::testing;

namespace {

// The part of `w` its ancestors let be seen, in w's coordinates.
QRect ParteVisivel(QWidget *w) {
    return w->visibleRegion().boundingRect();
}

TEST(JanelaPequenaTest, At640x480EveryRibbonCommandAndTheCalendarCanBeReached) {
    JanelaTeste t;
    t.janela().resize(640, 480);
    QCoreApplication::processEvents();
    ASSERT_EQ(t.janela().size(), QSize(640, 480));
    FaixaComandos &f = t.janela().Faixa();
    for (int aba : {FaixaComandos::AbaBackup, FaixaComandos::AbaConfiguracoes}) {
        f.abas->setCurrentIndex(aba);
        QCoreApplication::processEvents();
        for (QToolButton *b : f.findChildren<QToolButton *>()) {
            if (!b->isVisibleTo(&f) || b->window() != &t.janela() || !b->isVisible())
                continue;
            SCOPED_TRACE(b->text().toStdString());
            // The keyboard's way: the focus brings the command into view.
            b->setFocus(Qt::TabFocusReason);
            QCoreApplication::processEvents();
            EXPECT_EQ(ParteVisivel(b), b->rect());
        }
    }
    f.abas->setCurrentIndex(FaixaComandos::AbaBackup);
    t.Clicar(f.btnEditarAgend);
    QCoreApplication::processEvents();
    QCalendarWidget *calendario = t.janela().Origem().agenda->calendario;
    ASSERT_TRUE(calendario->isVisible());
    // Scrolled to (as the focus does), the whole calendar is in sight; it is never squeezed.
    QScrollArea *rolagem = nullptr;
    for (QWidget *w = calendario->parentWidget(); w && !rolagem; w = w->parentWidget())
        rolagem = qobject_cast<QScrollArea *>(w);
    ASSERT_NE(rolagem, nullptr);
    rolagem->ensureWidgetVisible(calendario, 0, 0);
    QCoreApplication::processEvents();
    const QRect noVisor(calendario->mapTo(rolagem->viewport(), QPoint(0, 0)), calendario->size());
    EXPECT_TRUE(rolagem->viewport()->rect().contains(noVisor))
        << noVisor.y() << "+" << noVisor.height() << " in " << rolagem->viewport()->height();
    EXPECT_GE(calendario->height(), calendario->minimumSizeHint().height());

    // The status bar: the fixed panels keep their widths; the message panel takes what is left.
    BarraStatus &barra = t.janela().Barra();
    EXPECT_LE(barra.sizeHint().width(), 640);
}

} // namespace

namespace {

TEST(JanelaPequenaTest, TheStatusMessageGivesWayLastAndALongPathIsShortenedInTheMiddle) {
    JanelaTeste t;
    BarraStatus &barra = t.janela().Barra();
    t.janela().resize(1024, 600);
    QCoreApplication::processEvents();
    EXPECT_TRUE(barra.Painel(BarraStatus::Vazio).isVisible());
    EXPECT_TRUE(barra.Painel(BarraStatus::VazioFinal).isVisible());
    t.janela().resize(640, 480);
    QCoreApplication::processEvents();
    EXPECT_FALSE(barra.Painel(BarraStatus::Vazio).isVisible());
    EXPECT_FALSE(barra.Painel(BarraStatus::VazioFinal).isVisible());
    EXPECT_TRUE(barra.Painel(BarraStatus::DataHora).isVisible());
    EXPECT_GE(barra.Painel(BarraStatus::Mensagens).width(), 200);

    const QString caminho = QStringLiteral("/home/ana/documentos/contabilidade/2025/dezembro/relatorio-final.ods");
    const QString curto = RotuloAbreviado::Abreviar(caminho, barra.fontMetrics(), 150);
    EXPECT_LE(barra.fontMetrics().horizontalAdvance(curto), 150);
    EXPECT_TRUE(curto.startsWith(QStringLiteral("/ho"))) << curto.toStdString();
    EXPECT_TRUE(curto.endsWith(QStringLiteral(".ods"))) << curto.toStdString();
    EXPECT_TRUE(curto.contains(QChar(0x2026))) << curto.toStdString();
    EXPECT_EQ(RotuloAbreviado::Abreviar(QStringLiteral("curto"), barra.fontMetrics(), 150), QStringLiteral("curto"));
}

} // namespace
