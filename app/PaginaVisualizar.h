#pragma once
// Page "Visualizar": a job's backups and bringing files back. From the top: the heading "Backups do trabalho"
// with the job, "Como estava em:" ("Todas as versões", then each backup point, newest first), "Procurar:" over
// the tree of stored folders and files (read in the background, "Lendo os backups…" meanwhile), the selected
// file's "Versões" (choosing one restores it), "Restaurar em:" with its folder button, "Se o arquivo já existir:"
// and "Restaurar". The restore itself is the session's (off the window's thread, cancelled by the run's
// "Cancelar"); its totals end in a message box and in the log.
#include "app/Dialogos.h"
#include "app/ModeloCatalogo.h"
#include "app/Vinculo.h"
#include "session/LeituraCatalogo.h"
#include "session/Sessao.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

namespace tarvo::app {

class PaginaVisualizar final : public QWidget {
    Q_OBJECT
public:
    PaginaVisualizar(session::Sessao &sessao, Dialogos &dialogos, Vinculo::Relator erro, QWidget *parent = nullptr);
    ~PaginaVisualizar() override;

    // Shows the backups of job `idTrabalho` (described as `descricao`); nothing when it is already shown and
    // `sempre` is false. The tree is read in the background.
    void MostrarTrabalho(std::optional<int32_t> idTrabalho, const QString &descricao, bool sempre = false);
    std::optional<int32_t> Trabalho() const { return trabalho_; }
    // The catalog is still being read.
    bool Lendo() const { return leitura_ != nullptr; }

    // "Restaurar": the selected rows as at the chosen point (with "Todas as versões", each file's newest version).
    void Restaurar();
    // A row of "Versões" chosen: that version of the selected file.
    void RestaurarVersao(int linha);
    // The "..." button: the folder dialog fills "Restaurar em:".
    void EscolherPasta();

    QLabel *titulo = nullptr;
    QLabel *trabalhoMostrado = nullptr;
    QComboBox *cbComoEstava = nullptr;
    QLineEdit *edProcurar = nullptr;
    QLabel *lendo = nullptr;
    QTreeView *arvore = nullptr;
    QTreeWidget *versoes = nullptr;
    QLineEdit *edRestaurarEm = nullptr;
    QToolButton *btnPasta = nullptr;
    QComboBox *cbSeExistir = nullptr;
    QPushButton *btnRestaurar = nullptr;
    ModeloCatalogo *modelo = nullptr;
    QSortFilterProxyModel *filtro = nullptr;

signals:
    // The catalog was read and is shown.
    void CatalogoPronto();
    // A restore ended (or was refused), its message box dismissed.
    void RestauracaoTerminada();

private:
    void VerificarLeitura();
    void PontoEscolhido();
    void MostrarVersoes();
    void AbrirPastasUnicas();
    void Executar(std::vector<restore::PedidoRestauracao> pedidos);
    std::optional<restore::PedidoRestauracao> PedidoBase();
    QModelIndex SelecionadoUnico() const;
    void Proteger(const std::function<void()> &passo);

    session::Sessao &sessao_;
    Dialogos &dialogos_;
    Vinculo::Relator erro_;
    std::optional<int32_t> trabalho_;
    std::unique_ptr<session::LeituraCatalogo> leitura_;
    std::vector<std::unique_ptr<session::LeituraCatalogo>> abandonadas_; // reads of a job no longer shown
    QTimer vigia_;
    bool restaurando_ = false;
};

} // namespace tarvo::app
