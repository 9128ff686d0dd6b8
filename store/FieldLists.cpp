/*
 * Builds each table's field list once, as a function-local static, and returns it by reference, so
 * every caller shares the same list. Text gives a field its stored width and a character limit
 * equal to that width unless a positive limit is passed: "smtpSenha" is 100 wide but keeps 30
 * characters.
 */
#include "store/FieldLists.h"

namespace tarvo::store {
namespace {

// A limit of 0 or less means the limit is the width: Text("Descricao", 255) keeps 255 characters.
FieldDef Text(const char *name, int width, int limit = 0) {
    return {name, FieldType::Text, width, limit > 0 ? limit : width};
}
// Width and limit are 0, so CutToLimit never cuts these values and EntryLimit reports 0 for them.
FieldDef Of(const char *name, FieldType type) {
    return {name, type, 0, 0};
}

} // namespace

// AfterEvent_Aguard is declared as text, unlike BeforeEvent_Aguard, so ValueAsBoolean reads it by
// its first letter through TextReadsAsTrue.
const FieldList &CamposTrabalhos() {
    static const FieldList fields{
        Text("Descricao", 255),
        Of("DataUltimoBak", FieldType::DateTime),
        Of("DataProxBak", FieldType::DateTime),
        Of("IDTrabalho", FieldType::Integer),
        Text("ArquivoSaida", 255),
        Of("Freq_Count", FieldType::Integer),
        Text("Freq_Unidade", 20),
        Of("Freq_TimeStep", FieldType::Time),
        Of("Freq_TypeIndex", FieldType::Integer),
        Text("BeforeEvent_ExeFile", 255),
        Text("BeforeEvent_Param", 255),
        Of("BeforeEvent_Aguard", FieldType::Boolean),
        Text("AfterEvent_ExeFile", 255),
        Text("AfterEvent_Param", 255),
        Text("AfterEvent_Aguard", 255),
        Of("FileAttrib_Week", FieldType::Boolean),
        Of("BurnDuplicate", FieldType::Boolean),
        Of("FileMaxCount", FieldType::Integer),
    };
    return fields;
}

const FieldList &CamposArquivos() {
    static const FieldList fields{
        Of("IDTrabalho", FieldType::Integer), Text("CaminhoArquivo", 255),         Of("isPasta", FieldType::Boolean),
        Of("SubPastas", FieldType::Boolean),  Of("Progresso", FieldType::Integer), Text("Mascara", 255),
    };
    return fields;
}

// smtpSenha (30 of 100) and ftpPorta (3 of 20) are the only entries here whose kept characters
// differ from their width.
const FieldList &CamposConfig() {
    static const FieldList fields{
        Text("emailDestin", 255),
        Text("emailRemet", 255),
        Text("emailAssunto", 255),
        Of("emailTexto", FieldType::Memo),
        Text("smtpHost", 255),
        Text("smtpUsuario", 100),
        Text("smtpSenha", 100, 30),
        Of("emailAutoEnviar", FieldType::Boolean),
        Text("ftpHost", 255),
        Text("ftpUsuario", 80),
        Text("ftpSenha", 30),
        Text("ftpPorta", 20, 3),
        Of("ftpAutoEnviar", FieldType::Boolean),
        Text("ftpHostDir", 20),
        Of("autoWizard", FieldType::Boolean),
        Of("smtpPorta", FieldType::Integer),
    };
    return fields;
}

const FieldList &CamposSenhas() {
    // One row per job id: a text password next to the job's integer key.
    static const FieldList fields{Of("IDTrabalho", FieldType::Integer), Text("SenhaBanco", 255)};
    return fields;
}

const FieldList &CamposDestinos() {
    // IDDestino is the integer key of each target; every other field except Ativo is text.
    static const FieldList fields{
        Of("IDDestino", FieldType::Integer),
        Text("Tipo", 10),
        Text("Endpoint", 255),
        Text("Regiao", 50),
        Text("Bucket", 63),
        Text("Prefixo", 255),
        Text("ChaveAcesso", 128),
        Text("ChaveSecreta", 255),
        Of("Ativo", FieldType::Boolean),
    };
    return fields;
}

} // namespace tarvo::store
