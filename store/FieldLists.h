#pragma once
// The field lists of the three tables, in the order in which they are kept and written.
#include "store/Field.h"

namespace tarvo::store {

const FieldList &CamposTrabalhos(); // dsListaTrabalhos, Jobs.xml
const FieldList &CamposArquivos();  // dsListaArquivos, Files.xml
const FieldList &CamposConfig();    // dsConfig, Config.xml
const FieldList &CamposSenhas();    // the database passwords kept with their jobs, Senhas.xml

} // namespace tarvo::store
