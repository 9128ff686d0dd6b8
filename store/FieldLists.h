#pragma once
// The field lists of the tables, in the order in which they are kept and written.
#include "store/Field.h"

namespace tarvo::store {

const FieldList &CamposTrabalhos(); // dsListaTrabalhos, Jobs.xml
const FieldList &CamposArquivos();  // dsListaArquivos, Files.xml
const FieldList &CamposConfig();    // dsConfig, Config.xml
const FieldList &CamposSenhas();    // the database passwords kept with their jobs, Senhas.xml
const FieldList &CamposDestinos();  // the off-site targets the archives are copied to, Destinos.xml

} // namespace tarvo::store
