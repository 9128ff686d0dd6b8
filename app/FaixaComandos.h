#pragma once
// The ribbon: the tabs "Backup" and "Configurações", each a row of labelled groups of large and small tool
// buttons. Toggles stay pressed until clicked again. The buttons carry the names of the original controls, so
// that each handler of the main window is named after its button (btnNovo -> btnNovoClick).
#include <QTabBar>
#include <QToolButton>
#include <QWidget>

class QStackedWidget;
class QScrollArea;
class QHBoxLayout;

namespace tarvo::app {

class FaixaComandos final : public QWidget {
    Q_OBJECT
public:
    enum Aba { AbaBackup, AbaConfiguracoes };

    explicit FaixaComandos(QWidget *parent = nullptr);

    QTabBar *abas = nullptr;
    // Tab "Backup".
    QToolButton *btnNovo = nullptr;        // Trabalhos: "Novo"
    QToolButton *btnEditarTrab = nullptr;  // Trabalhos: "Editar" (toggle)
    QToolButton *btnNovoWzrd = nullptr;    // Trabalhos: "Novo assistido"
    QToolButton *btnIniciar = nullptr;     // Executar backup: "Iniciar"
    QToolButton *dxbrlrgbtn11 = nullptr;   // Executar backup: "Cancelar" (toggle)
    QToolButton *btnEditarAgend = nullptr; // Agendamento: "Editar" (toggle)
    QToolButton *dxbrbtn29 = nullptr;      // Agendamento: "Salvar" (small)
    QToolButton *dxbrbtn30 = nullptr;      // Agendamento: "Cancelar" (small)
    QToolButton *btnEventos = nullptr;     // Avançado: "Eventos" (toggle)
    QToolButton *btnHistor = nullptr;      // Avançado: "Histórico" (toggle)
    QToolButton *btnRestaurar = nullptr;   // Restauração: "Restaurar" (toggle: page "Visualizar")
    // Tab "Configurações".
    QToolButton *BtnConfigEmail = nullptr; // Servidores: "E-mail"
    QToolButton *BtnFTP = nullptr;         // Servidores: "FTP"
    QToolButton *BtnS3 = nullptr;          // Servidores: "S3" (the off-site copies' bucket)

private:
    QWidget *NovoGrupo(QHBoxLayout *linha, const QString &titulo, QHBoxLayout *&botoes);
    QToolButton *Grande(QHBoxLayout *botoes, const QString &grupo, const QString &texto, QIcon icone,
                        bool alternar = false);

    QStackedWidget *paineis_ = nullptr;
    QScrollArea *rolagem_ = nullptr;
};

} // namespace tarvo::app
