#include "restore/NomeSeguro.h"

#include "zip/StoredName.h"

namespace tarvo::restore {

std::string NomeOriginal(std::string_view nomeGuardado) {
    std::string nome(nomeGuardado);
    // The search resumes one byte after the replaced spot, just past the one-byte backslash.
    for (size_t at = nome.find(zip::kBackslashStandIn); at != std::string::npos;
         at = nome.find(zip::kBackslashStandIn, at + 1))
        nome.replace(at, zip::kBackslashStandIn.size(), "\\");
    return nome;
}

NomeRestauravel AnalisarNome(std::string_view nomeGuardado) {
    NomeRestauravel r;
    if (nomeGuardado.empty()) {
        r.motivo = "nome vazio";
        return r;
    }
    if (nomeGuardado.find('\0') != std::string_view::npos) {
        r.motivo = "nome com byte nulo";
        return r;
    }
    if (nomeGuardado.front() == '/') {
        r.motivo = "nome absoluto";
        return r;
    }
    // Only one trailing '/' is removed: "a//" leaves "a/", whose empty last step is refused.
    r.pasta = nomeGuardado.back() == '/';
    if (r.pasta)
        nomeGuardado.remove_suffix(1);
    size_t inicio = 0;
    // With "<=" the step after the last '/' is also taken: "a/b" yields "a", then "b" (fim 3,
    // inicio 4 ends the loop).
    while (inicio <= nomeGuardado.size()) {
        size_t fim = nomeGuardado.find('/', inicio);
        if (fim == std::string_view::npos)
            fim = nomeGuardado.size();
        const std::string_view parte = nomeGuardado.substr(inicio, fim - inicio);
        if (parte == "..") {
            r.motivo = "nome com \"..\"";
            return r;
        }
        if (parte.empty() || parte == ".") {
            r.motivo = "nome com passo vazio ou \".\"";
            return r;
        }
        r.partes.push_back(NomeOriginal(parte));
        inicio = fim + 1;
    }
    return r;
}

} // namespace tarvo::restore
