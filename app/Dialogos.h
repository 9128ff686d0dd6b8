#pragma once
// The window's dialogs (file, folder, input, message box) behind one seam: the program uses DialogosQt, the
// tests answer them with a script of their own. Every call is modal; nullopt or false means cancelled.
#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace tarvo::app {

struct FiltroArquivo {
    QString filtro;             // "description|patterns|description|patterns", patterns joined by ";"
    QString extensaoPadrao;     // without the dot; empty: none
    bool varios = false;        // open: several files at once
    bool confirmarSobrescrever; // save: ask before an existing file is chosen
};

class Dialogos {
public:
    virtual ~Dialogos() = default;
    virtual std::optional<QStringList> AbrirArquivos(const FiltroArquivo &filtro) = 0;
    virtual std::optional<QString> SalvarArquivo(const FiltroArquivo &filtro) = 0;
    virtual std::optional<QString> EscolherPasta() = 0;
    // Input box: caption, prompt, starting text.
    virtual std::optional<QString> PedirTexto(const QString &legenda, const QString &rotulo,
                                              const QString &inicial) = 0;
    // "Sim"/"Não" question; true for "Sim".
    virtual bool Confirmar(const QString &texto) = 0;
    virtual void Avisar(const QString &texto) = 0;
    virtual void Erro(const QString &texto) = 0;
};

// The Qt name filters of a "description|patterns|..." filter. "*.*" means every file, as it does on Windows;
// a description that already names its patterns is shown as it stands.
QStringList FiltrosQt(const QString &filtro);

// The real dialogs, parented to `pai`.
class DialogosQt final : public Dialogos {
public:
    explicit DialogosQt(QWidget *pai) : pai_(pai) {}
    std::optional<QStringList> AbrirArquivos(const FiltroArquivo &filtro) override;
    std::optional<QString> SalvarArquivo(const FiltroArquivo &filtro) override;
    std::optional<QString> EscolherPasta() override;
    std::optional<QString> PedirTexto(const QString &legenda, const QString &rotulo, const QString &inicial) override;
    bool Confirmar(const QString &texto) override;
    void Avisar(const QString &texto) override;
    void Erro(const QString &texto) override;

private:
    QWidget *pai_;
};

} // namespace tarvo::app
