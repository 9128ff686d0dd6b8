// The update notice: its look, its place in the corner of the work area, and its progress bar.
#include "app/JanelaAtualizacao.h"

#include "AplicativoTeste.h"

#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>

using namespace tarvo::app;
using namespace tarvo::app::testing;

namespace {

TEST(AvisoAtualizacao, BorderlessTranslucentNoticeInTheLowerRightCorner) {
    AplicativoDeTeste();
    TfrmUpdateMsg aviso;
    EXPECT_FALSE(aviso.isVisible()); // created hidden
    EXPECT_TRUE(aviso.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(aviso.size(), QSize(216, 63));
    EXPECT_NEAR(aviso.windowOpacity(), 177 / 255.0, 0.01);
    EXPECT_EQ(aviso.palette().color(QPalette::Window), QColor(236, 249, 255));
    EXPECT_EQ(aviso.Texto().text(), QString::fromUtf8("O programa Tarvo Backup está baixando uma nova atualização..."));
    EXPECT_TRUE(aviso.Texto().wordWrap());
    EXPECT_FALSE(aviso.accessibleName().isEmpty());
    EXPECT_FALSE(aviso.Barra().accessibleName().isEmpty());
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(aviso.frameGeometry().bottomRight(), area.bottomRight());

    aviso.show();
    ASSERT_TRUE(EsperarAte([&] { return aviso.isVisible(); }, std::chrono::seconds(2)));
    // The bar spans the window's width (within the layout's margins) below the text.
    EXPECT_GE(aviso.Barra().width(), aviso.width() - 12);
    EXPECT_GT(aviso.Barra().y(), aviso.Texto().y());

    aviso.DefinirProgresso(1000, 250);
    EXPECT_EQ(aviso.Barra().maximum(), 1000);
    EXPECT_EQ(aviso.Barra().value(), 250);
    // Totals beyond the bar's range are scaled, keeping the proportion.
    aviso.DefinirProgresso(std::uint64_t{6} << 30, std::uint64_t{3} << 30);
    EXPECT_EQ(aviso.Barra().value() * 2, aviso.Barra().maximum());
}

} // namespace
