#pragma once
// The status bar's seven panels, left to right with their widths in pixels: empty (20), the run's item
// progress bar (100), "Mensagens:" with the last log message (400), the monitoring indicator (30), the waiting
// animation of an external command (100), the date and time (173) under the run's overall progress bar, and
// an empty panel (30). The run and the monitor drive the widgets; this class only lays them out.
#include <QLabel>
#include <QProgressBar>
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
    QProgressBar &BarraItem() { return *barraItem_; }
    QLabel &IndicadorMonitoramento() { return *indicador_; }
    QLabel &AnimacaoEspera() { return *espera_; }
    QLabel &RelogioDataHora() { return *dataHora_; }
    // Lies over the date-and-time panel while a run is in progress.
    QProgressBar &BarraGeral() { return *barraGeral_; }

private:
    std::array<QWidget *, NumeroPaineis> paineis_{};
    QLabel *mensagem_ = nullptr;
    QProgressBar *barraItem_ = nullptr;
    QLabel *indicador_ = nullptr;
    QLabel *espera_ = nullptr;
    QLabel *dataHora_ = nullptr;
    QProgressBar *barraGeral_ = nullptr;
};

} // namespace tarvo::app
