#include "app/TextosComponentes.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace tarvo::app {

bool CarregarTextosComponentes(QCoreApplication &aplicativo) {
    auto *traducao = new QTranslator(&aplicativo);
    const QString pasta = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // qtbase holds the texts of the widgets and dialogs the window uses.
    if (!traducao->load(QStringLiteral("qtbase_pt_BR"), pasta) &&
        !traducao->load(QStringLiteral("qtbase_pt_BR"), QStringLiteral("/usr/share/qt6/translations"))) {
        delete traducao;
        return false;
    }
    return QCoreApplication::installTranslator(traducao);
}

} // namespace tarvo::app
