#pragma once
// The status bar's seven panels, left to right with their widths in pixels: empty (20), the run's item
// progress bar (100), "Mensagens:" with the last log message (400), the monitoring indicator (30), the waiting
// strip of an external command (100), the date and time displays under the run's overall progress bar (173),
// and an empty panel (30). The run's view makes the widgets; Colocar puts each into its panel. In a narrow
// window the two empty panels give way first, the message panel last; a message too long for it is shortened
// in the middle.
#include <QLabel>
#include <QStatusBar>
#include <array>

namespace tarvo::app {

class BarraStatus final : public QStatusBar {
    Q_OBJECT
public:
    enum Painel { Vazio, ProgressoItem, Mensagens, Monitoramento, Espera, DataHora, VazioFinal, NumeroPaineis };
    static constexpr std::array<int, NumeroPaineis> kLarguras{20, 100, 400, 30, 100, 173, 30};

    explicit BarraStatus(QWidget *parent = nullptr);

    QWidget &Painel(int indice) { return *paineis_.at(static_cast<size_t>(indice)); }
    QLabel &TextoMensagem() { return *mensagem_; }
    // Moves `widget` from wherever the status bar holds it into panel `painel`, shown or hidden.
    void Colocar(int painel, QWidget *widget, bool visivel = true);

protected:
    void resizeEvent(QResizeEvent *evento) override;

private:
    std::array<QWidget *, NumeroPaineis> paineis_{};
    QLabel *mensagem_ = nullptr;
};

} // namespace tarvo::app
