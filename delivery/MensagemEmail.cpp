/*
 * Builds the text of an RFC 5322 report message. MontarMensagem writes the headers in a fixed
 * order: recipient names go through Caixa and Frase, the To list is folded by CabecalhoLista, and
 * the subject goes through CodificarPalavra; the body is then appended as Base64 lines.
 * CodificarPalavra splits text into RFC 2047 encoded words and encodes each one with the same
 * Base64 routine used for the body. The functions keep no state; DataRfc5322 reads the local time
 * zone.
 */
#include "delivery/MensagemEmail.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <string_view>

#ifndef TARVO_REMETENTE_PADRAO
#define TARVO_REMETENTE_PADRAO "zorvbackup@localhost"
#endif

namespace tarvo::delivery {
namespace {

constexpr char kAlfabeto[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// An encoded word may hold at most 75 characters; "=?UTF-8?B?" and "?=" take 12 of them, leaving 63 Base64
// characters, that is 45 bytes of text.
constexpr size_t kBytesPorPalavra = 45;
constexpr size_t kLarguraLinha = 76;

// Printable ASCII passes as it is; any byte below 0x20, DEL, or at or above 0x80 forces encoding.
bool PrecisaCodificar(const std::string &texto) {
    for (unsigned char c : texto)
        if (c >= 0x80 || c < 0x20 || c == 0x7f)
            return true;
    // Text that already looks like an encoded word would be decoded by the reader: encode it too.
    return texto.find("=?") != std::string::npos;
}

// Length of the UTF-8 sequence that starts with `c` (1 for a stray byte, so nothing is ever lost).
size_t TamanhoSequencia(unsigned char c) {
    // Lead bytes 0xF0 to 0xF7 open four-byte sequences, then 0xE0 and up three, and 0xC0 and up
    // two; ASCII and continuation bytes count as one, e.g. 0xC3 gives 2.
    if (c >= 0xF0 && c < 0xF8)
        return 4;
    if (c >= 0xE0)
        return 3;
    if (c >= 0xC0)
        return 2;
    return 1;
}

// A display name as a phrase: atoms as they are, anything else quoted or encoded.
std::string Frase(const std::string &nome) {
    if (PrecisaCodificar(nome))
        return CodificarPalavra(nome);
    // A name made only of letters, digits, spaces and the listed specials is returned bare. The
    // first other character, such as the comma in Silva, J., turns the whole name into a quoted
    // string with its quotes and backslashes escaped.
    for (unsigned char c : nome)
        if (!(std::isalnum(c) || c == ' ' ||
              std::string_view("!#$%&'*+-/=?^_`{|}~").find(static_cast<char>(c)) != std::string_view::npos)) {
            std::string q = "\"";
            for (char d : nome) {
                if (d == '"' || d == '\\')
                    q += '\\';
                q += d;
            }
            return q + "\"";
        }
    return nome;
}

std::string Caixa(const EnderecoEmail &e) {
    if (e.nome.empty())
        return e.endereco;
    return Frase(e.nome) + " <" + e.endereco + ">";
}

// "Nome: valor" folded before an item that would take the line past 78 characters.
std::string CabecalhoLista(const std::string &nome, const std::vector<std::string> &itens) {
    std::string linha = nome + ":";
    size_t coluna = linha.size();
    for (size_t i = 0; i < itens.size(); ++i) {
        const std::string item = itens[i] + (i + 1 < itens.size() ? "," : "");
        // The column counts each item with its leading blank. After "To:" (3) and a 40-character
        // item the column is 44, so a next 40-character item would reach 85; the line is folded
        // and that item opens the continuation line after its blank.
        if (i > 0 && coluna + 1 + item.size() > 78) {
            linha += "\r\n";
            coluna = 0;
        }
        linha += " " + item;
        coluna += 1 + item.size();
    }
    return linha + "\r\n";
}

} // namespace

std::string RemetentePadrao() {
    return TARVO_REMETENTE_PADRAO;
}

std::string Base64(const std::string &bytes, size_t largura) {
    std::string r;
    size_t coluna = 0;
    auto poe = [&](char c) {
        // The break goes before a character, and only once a line is full, so the output never
        // ends with CR LF; a width of 0 gives a single line.
        if (largura && coluna == largura) {
            r += "\r\n";
            coluna = 0;
        }
        r += c;
        ++coluna;
    };
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const uint32_t v =
            (uint32_t(uint8_t(bytes[i])) << 16) | (uint32_t(uint8_t(bytes[i + 1])) << 8) | uint8_t(bytes[i + 2]);
        poe(kAlfabeto[(v >> 18) & 63]);
        poe(kAlfabeto[(v >> 12) & 63]);
        poe(kAlfabeto[(v >> 6) & 63]);
        poe(kAlfabeto[v & 63]);
    }
    // One leftover byte gives two characters and "==", two give three characters and "="; e.g.
    // "Ma" encodes as TWE=.
    if (const size_t resto = bytes.size() - i; resto > 0) {
        uint32_t v = uint32_t(uint8_t(bytes[i])) << 16;
        if (resto == 2)
            v |= uint32_t(uint8_t(bytes[i + 1])) << 8;
        poe(kAlfabeto[(v >> 18) & 63]);
        poe(kAlfabeto[(v >> 12) & 63]);
        poe(resto == 2 ? kAlfabeto[(v >> 6) & 63] : '=');
        poe('=');
    }
    return r;
}

std::string CodificarPalavra(const std::string &texto) {
    if (!PrecisaCodificar(texto))
        return texto;
    // Each encoded word holds whole UTF-8 characters; words are separated by a folding blank.
    std::string r;
    size_t i = 0;
    while (i < texto.size()) {
        size_t fim = i;
        // Whole sequences are taken until the next would push the word past 45 bytes; e.g. 100
        // bytes of text that needs encoding become words of 45, 45 and 10 bytes.
        while (fim < texto.size()) {
            const size_t n = TamanhoSequencia(static_cast<unsigned char>(texto[fim]));
            if (fim + n - i > kBytesPorPalavra)
                break;
            fim += n;
        }
        if (fim == i)
            fim = std::min(texto.size(), i + 1);
        // A sequence cut short at the end of the text would leave fim past the end; the clamp
        // keeps substr inside the text.
        fim = std::min(fim, texto.size());
        // Between words the header is folded with CR LF and a blank.
        if (!r.empty())
            r += "\r\n ";
        r += "=?UTF-8?B?" + Base64(texto.substr(i, fim - i), 0) + "?=";
        i = fim;
    }
    return r;
}

std::string DataRfc5322(std::time_t quando) {
    static constexpr std::array<const char *, 7> dias = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr std::array<const char *, 12> meses = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm local{};
    localtime_r(&quando, &local);
    // tm_gmtoff is in seconds east of UTC; e.g. -10800 becomes -180 minutes and prints as -0300.
    const long desvio = local.tm_gmtoff / 60;
    const long absoluto = desvio < 0 ? -desvio : desvio;
    char texto[64];
    std::snprintf(texto, sizeof texto, "%s, %d %s %04d %02d:%02d:%02d %c%02ld%02ld", dias[local.tm_wday % 7],
                  local.tm_mday, meses[local.tm_mon % 12], local.tm_year + 1900, local.tm_hour, local.tm_min,
                  local.tm_sec, desvio < 0 ? '-' : '+', absoluto / 60, absoluto % 60);
    return texto;
}

std::string MontarMensagem(const MensagemEmail &m) {
    std::string r;
    r += "Date: " + DataRfc5322(m.data) + "\r\n";
    r += "From: " + m.remetente + "\r\n";
    r += "Sender: " + std::string(kNomeRemetentePadrao) + " <" + m.enderecoSender + ">\r\n";
    std::vector<std::string> para;
    for (const auto &d : m.destinatarios)
        para.push_back(Caixa(d));
    // With no recipients the To header is left out rather than written empty.
    if (!para.empty())
        r += CabecalhoLista("To", para);
    r += "Subject: " + CodificarPalavra(m.assunto) + "\r\n";
    r += "X-Priority: 1\r\n";
    r += "MIME-Version: 1.0\r\n";
    r += "Content-Type: text/plain; charset=UTF-8\r\n";
    r += "Content-Transfer-Encoding: base64\r\n";
    // The blank line ends the headers, and the last CR LF closes the body's final Base64 line,
    // which Base64 leaves unterminated.
    r += "\r\n";
    r += Base64(m.corpo, kLarguraLinha);
    r += "\r\n";
    return r;
}

} // namespace tarvo::delivery
