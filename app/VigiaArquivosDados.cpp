#include "app/VigiaArquivosDados.h"

namespace tarvo::app {

namespace {
constexpr int kJuntarMs = 200;    // the writes of one moment (Jobs.xml, then Files.xml) make one reload
constexpr int kDeNovoMs = 1000;   // a reload that had to wait
constexpr int kConsultaMs = 3000; // the poll without a watch
} // namespace

VigiaArquivosDados::VigiaArquivosDados(const std::filesystem::path &pasta, std::function<bool()> aoMudar,
                                       QObject *parent)
    : QObject(parent), aoMudar_(std::move(aoMudar)) {
    espera_.setSingleShot(true);
    connect(&espera_, &QTimer::timeout, this, [this] {
        if (!aoMudar_())
            espera_.start(kDeNovoMs);
    });
    connect(&vigia_, &QFileSystemWatcher::directoryChanged, this, [this] {
        if (!espera_.isActive())
            espera_.start(kJuntarMs);
    });
    if (!vigia_.addPath(QString::fromStdString(pasta.string()))) {
        connect(&consulta_, &QTimer::timeout, this, [this] {
            if (!espera_.isActive())
                espera_.start(0);
        });
        consulta_.start(kConsultaMs);
    }
}

} // namespace tarvo::app
