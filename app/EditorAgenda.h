#pragma once
// The schedule editor: the box "Frequência" (Freq_TypeIndex, stored at once) with the fields it shows, the
// start time "A partir das..." (hh:mm:ss) and the calendar "do dia...". The two start fields are not bound:
// while the job table is browsing, they follow the current job's DataProxBak (DataSource1DataChange); "Salvar"
// reads them. Interval and count refuse what the schedule cannot use (schedule/RecusaFrequencia.h).
// Interval, count and unit stay pending until the job is posted or cancelled.
#include "app/Vinculo.h"
#include "platform/DateTime.h"
#include "store/Table.h"

#include <QButtonGroup>
#include <QCalendarWidget>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QWidget>
#include <vector>

namespace tarvo::app {

class EditorAgenda final : public QWidget {
    Q_OBJECT
public:
    EditorAgenda(store::Table &trabalhos, Vinculo::Relator erro, QWidget *parent = nullptr);

    // Writes the typed text of a field still being edited into the job row; false when one was refused.
    bool GravarPendentes();
    // The start the user chose: the calendar's date as a day number, and the time field's text.
    platform::TDateTime DataEscolhida() const;
    QString HoraEscolhida() const { return edtHora->text(); }

    QGroupBox *cxdbrdgrp1 = nullptr; // "Frequência"
    QRadioButton *rbIntervalo = nullptr;
    QRadioButton *rbCada = nullptr;
    QLineEdit *edtIntervalo = nullptr;     // Freq_TimeStep
    QLineEdit *edtQuantidade = nullptr;    // Freq_Count
    QComboBox *cbUnidade = nullptr;        // Freq_Unidade
    QLineEdit *edtHora = nullptr;          // "A partir das..."
    QCalendarWidget *calendario = nullptr; // "do dia..."

private:
    void cxdbrdgrp1PropertiesChange();
    void DataSource1DataChange();
    void AoEscolherFrequencia(int valor);

    store::Table &trabalhos_;
    Vinculo::Relator erro_;
    store::Subscription inscricao_;
    std::vector<Vinculo *> vinculos_;
    QButtonGroup *frequencia_ = nullptr;
    QWidget *painelIntervalo_ = nullptr;
    QWidget *painelCada_ = nullptr;
};

} // namespace tarvo::app
