/*
 * Checks the texts typed for a job's frequency before they are stored. The interval must be
 * exactly eight characters "hh:mm:ss" with fields in range and not all zero. The count may have
 * surrounding blanks and one leading "+", and must be a whole number from 1 to the largest int32.
 * Each check returns the message to show, or nullopt when the text is accepted.
 */
#include "schedule/RecusaFrequencia.h"

#include <cctype>
#include <charconv>
#include <cstdint>
#include <limits>

namespace tarvo::schedule {
namespace {

// Two digits at `texto[inicio]`, or -1.
int DoisDigitos(const std::string &texto, size_t inicio) {
    // The caller must ensure texto has at least inicio + 2 characters; RecusaIntervalo checks the
    // size of 8 first. The cast to unsigned char keeps std::isdigit defined for bytes above 127.
    const unsigned char a = static_cast<unsigned char>(texto[inicio]);
    const unsigned char b = static_cast<unsigned char>(texto[inicio + 1]);
    if (!std::isdigit(a) || !std::isdigit(b))
        return -1;
    return (a - '0') * 10 + (b - '0');
}

std::string SemBrancosNasPontas(const std::string &texto) {
    const auto branco = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    size_t inicio = 0, fim = texto.size();
    while (inicio < fim && branco(texto[inicio]))
        ++inicio;
    while (fim > inicio && branco(texto[fim - 1]))
        --fim;
    return texto.substr(inicio, fim - inicio);
}

} // namespace

std::optional<std::string> RecusaIntervalo(const std::string &texto) {
    const std::string mensagem = "Informe um intervalo entre 00:00:01 e 23:59:59, no formato hh:mm:ss.";
    if (texto.size() != 8 || texto[2] != ':' || texto[5] != ':')
        return mensagem;
    const int h = DoisDigitos(texto, 0), min = DoisDigitos(texto, 3), s = DoisDigitos(texto, 6);
    // "00:00:00" is refused only by the zero sum, "24:00:00" by h > 23, and "23:59:59" passes; a
    // "-" or blank in a field makes DoisDigitos return -1.
    if (h < 0 || min < 0 || s < 0 || h > 23 || min > 59 || s > 59 || h + min + s == 0)
        return mensagem;
    return std::nullopt;
}

std::optional<std::string> RecusaQuantidade(const std::string &texto) {
    std::string numero = SemBrancosNasPontas(texto);
    // std::from_chars takes no "+" sign, so it is removed first: " +12 " becomes "12" and passes,
    // while "+" alone becomes empty and is refused.
    if (!numero.empty() && numero[0] == '+')
        numero.erase(0, 1);
    int64_t n = 0;
    const char *fim = numero.data() + numero.size();
    const auto [resto, erro] = std::from_chars(numero.data(), fim, n);
    // The value is parsed as int64 so that "3000000000" parses and is refused by the upper bound
    // 2147483647; "12abc" is refused because resto stops before fim.
    if (numero.empty() || erro != std::errc() || resto != fim || n < 1 || n > std::numeric_limits<int32_t>::max())
        return "Informe uma quantidade inteira maior que zero.";
    return std::nullopt;
}

} // namespace tarvo::schedule
