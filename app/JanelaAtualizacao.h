#pragma once
// The update notice: a small borderless, translucent window in the lower-right corner of the work area with
// the text update::kTextoAvisoAtualizacao above a progress bar, shown only while an update downloads.
#include <QLabel>
#include <QProgressBar>
#include <QWidget>

#include <cstdint>

namespace tarvo::app {

class TfrmUpdateMsg final : public QWidget {
public:
    static constexpr int kLargura = 216;
    static constexpr int kAltura = 63;
    static constexpr int kOpacidade = 177; // of 255

    // Created hidden, already in its corner.
    explicit TfrmUpdateMsg(QWidget *parent = nullptr);

    // The progress bar's maximum becomes the total and its position the bytes so far (scaled when the total
    // is beyond the bar's range).
    void DefinirProgresso(std::uint64_t total, std::uint64_t recebidos);

    QLabel &Texto() { return *texto_; }
    QProgressBar &Barra() { return *barra_; }

private:
    QLabel *texto_ = nullptr;
    QProgressBar *barra_ = nullptr;
};

} // namespace tarvo::app
