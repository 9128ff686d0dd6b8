#pragma once
// Tells the window when the data files change on disk, written by another process of the program (a scheduled
// --executar, another window): a watch on their folder, since every write renames a new file over the old
// one. The changes of a moment are gathered into one call; a call that cannot be made now (a run of this window
// is in progress) is tried again a moment later. Without a watch (no inotify left) the folder is polled.
#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>
#include <filesystem>
#include <functional>

namespace tarvo::app {

class VigiaArquivosDados : public QObject {
    Q_OBJECT
public:
    // `aoMudar` reads the files again; false: not now, try again later.
    VigiaArquivosDados(const std::filesystem::path &pasta, std::function<bool()> aoMudar, QObject *parent = nullptr);

private:
    std::function<bool()> aoMudar_;
    QFileSystemWatcher vigia_;
    QTimer espera_;
    QTimer consulta_;
};

} // namespace tarvo::app
