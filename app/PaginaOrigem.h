#pragma once
// Page "Origem": the job list under "Trabalhos de backup", the job details panel (hidden until "Editar"), and
// the views below it: the file-entry list (shown at start), the schedule editor, the events editor and the log
// view. The log view, when shown, sits under whichever other view is shown.
#include "app/EditorAgenda.h"
#include "app/EditorEventos.h"
#include "app/Grade.h"
#include "app/ListaArquivos.h"
#include "app/ModeloTrabalhos.h"
#include "app/PainelDetalhes.h"
#include "store/JobStore.h"

#include <QSplitter>
#include <QWidget>

namespace tarvo::app {

class PaginaOrigem final : public QWidget {
    Q_OBJECT
public:
    // `visaoLog` is the run log's view; the page takes it into its view area.
    PaginaOrigem(store::JobStore &dados, QWidget *visaoLog, Vinculo::Relator erro, QWidget *parent = nullptr);

    Grade *gradeTrabalhos = nullptr;
    ModeloTrabalhos *modeloTrabalhos = nullptr;
    PainelDetalhes *detalhes = nullptr;
    ListaArquivos *arquivos = nullptr;
    EditorAgenda *agenda = nullptr;
    EditorEventos *eventos = nullptr;
    QWidget *log = nullptr;
};

} // namespace tarvo::app
