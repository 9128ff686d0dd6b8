// --backups ID, --versoes ID [CAMINHO], --restaurar ID [...]: a job's backup points, every stored file's versions,
// and restoring files from them. Exit codes as the run's: 0 done, 1 an error, 2 bad usage or an unknown job, point
// or path, 3 files left out (existing files kept, names refused, damaged entries).
#include "app/cli/CodigoSaida.h"
#include "app/cli/ComandosHeadless.h"
#include "platform/PrintableText.h"

#include "app/cli/SessaoTerminal.h"
#include "platform/DateTime.h"
#include "restore/MomentoEntrada.h"
#include "restore/NomeSeguro.h"
#include "session/Sessao.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <functional>
#include <ostream>

namespace tarvo::cli {
namespace {

constexpr const char *kUsoBackups = "Uso: TarvoBackup --backups ID\n";
constexpr const char *kUsoVersoes = "Uso: TarvoBackup --versoes ID [CAMINHO]\n";
constexpr const char *kUsoRestaurar = "Uso: TarvoBackup --restaurar ID [--de AAAAMMDDhhmmss] [--para PASTA] "
                                      "[--se-existir manter|substituir|ambos] [CAMINHO...]\n";

// True only for exactly 14 ASCII digits, the form a --de point takes. The digits are not checked
// as a real moment: a well-formed but nonexistent stamp passes here and then fails the lookup
// among the job's points.
bool Carimbo(const std::string &texto) {
    return texto.size() == 14 && std::all_of(texto.begin(), texto.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Decodes the entry's moment from restore::MomentoEntrada and writes it as YYYY-MM-DD hh:mm:ss for
// the --versoes column.
std::string DataHora(const zip::StoredEntry &entrada) {
    const platform::DateParts p = platform::DecodeDateTime(restore::MomentoEntrada(entrada));
    char texto[48];
    std::snprintf(texto, sizeof texto, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour, p.minute,
                  p.second);
    return texto;
}

// The session of a command, its data files open; the log's lines go to `linhas`. Abrir returns the exit code
// when the data files cannot be read or the job is unknown.
struct Contexto {
    SessaoTerminal terminal;
    // Points into terminal's session once Abrir has got that far; null before.
    session::Sessao *sessao = nullptr;
    // The job's backup points, filled by Abrir and then moved into the catalog read.
    std::vector<restore::PontoBackup> pontos;
    // Held beside the terminal so that the catalog and the session it was read with end together
    // with the Contexto.
    std::optional<restore::Catalogo> catalogo;

    Contexto(std::ostream &linhas, std::ostream &err) : terminal(linhas, err) {}

    // Creates and starts the session with its default options, except for the priority hook, then
    // looks up the job's points. Returns kSaidaErro when creating or starting fails, kSaidaUso for
    // an unknown id, and kSaidaSucesso otherwise.
    int Abrir(int32_t id, std::ostream &err) {
        session::Opcoes opcoes;
        opcoes.definirPrioridade = nullptr; // a restore is waited for: it keeps the normal priority
        if (!terminal.Criar(std::move(opcoes)) || !terminal.Iniciar())
            return kSaidaErro;
        sessao = &terminal.Sessao();
        std::optional<std::vector<restore::PontoBackup>> doTrabalho = sessao->PontosDoTrabalho(id);
        if (!doTrabalho) {
            err << "Trabalho " << id << " não encontrado.\n";
            return kSaidaUso;
        }
        pontos = std::move(*doTrabalho);
        return kSaidaSucesso;
    }
};

// Runs `listar` over the job's catalog; the session's log lines (unreadable archives) go to the error output.
// Exit 3 when an archive could not be read, so a script does not take a partial list for a whole one.
int ListarCatalogo(const std::string &idTexto, const char *uso, std::ostream &out, std::ostream &err,
                   const std::function<int(const restore::Catalogo &)> &listar) {
    int32_t id = 0;
    if (!LerIdTrabalho(idTexto, id)) {
        err << uso;
        return kSaidaUso;
    }
    try {
        // Both log lines and errors go to err, so out carries only the listing.
        Contexto c(err, err);
        if (const int codigo = c.Abrir(id, err); codigo != kSaidaSucesso)
            return codigo;
        c.catalogo = c.sessao->LerCatalogo(std::move(c.pontos));
        // A non-success code from listar, such as an unmatched path in --versoes, is returned
        // before the unreadable-archive check.
        if (const int codigo = listar(*c.catalogo); codigo != kSaidaSucesso)
            return codigo;
        out.flush();
        // A failed write to out gives 1. Otherwise any unreadable archive in the catalog gives 3,
        // even when every printed line is right for what was read.
        return !out ? kSaidaErro : c.catalogo->Ilegiveis().empty() ? kSaidaSucesso : kSaidaDeixadosDeFora;
    } catch (const std::exception &e) {
        err << "Erro: " << e.what() << '\n';
        return kSaidaErro;
    }
}

} // namespace

int ComandoBackups(const Argumentos &args, std::ostream &out, std::ostream &err) {
    if (args.size() != 1) {
        err << kUsoBackups;
        return kSaidaUso;
    }
    return ListarCatalogo(args[0], kUsoBackups, out, err, [&](const restore::Catalogo &catalogo) {
        // Prints one line per point: stamp, location ("local" when onde is empty), archive count,
        // then that point's entry and byte totals. Totais is indexed like Pontos.
        for (size_t p = 0; p < catalogo.Pontos().size(); ++p) {
            const restore::PontoBackup &ponto = catalogo.Pontos()[p];
            out << ponto.carimbo << '\t' << (ponto.onde.empty() ? "local" : platform::PrintableText(ponto.onde)) << '\t'
                << ponto.arquivos.size() << '\t' << catalogo.Totais()[p].entradas << '\t' << catalogo.Totais()[p].bytes
                << '\n';
        }
        return kSaidaSucesso;
    });
}

int ComandoVersoes(const Argumentos &args, std::ostream &out, std::ostream &err) {
    if (args.empty() || args.size() > 2) {
        err << kUsoVersoes;
        return kSaidaUso;
    }
    // The optional path is normalized once here and matched against every stored path below.
    const std::string escolha = args.size() == 2 ? restore::NormalizarEscolha(args[1]) : std::string();
    return ListarCatalogo(args[0], kUsoVersoes, out, err, [&](const restore::Catalogo &catalogo) {
        bool algum = false;
        for (const auto &[caminho, versoes] : catalogo.Caminhos()) {
            if (!restore::CorrespondeEscolha(caminho, escolha))
                continue;
            for (const restore::VersaoArquivo &v : versoes) {
                // Folder entries are skipped, so a path that matches only folders counts as not
                // found.
                if (v.entrada.IsFolder())
                    continue;
                algum = true;
                // The point column is the stamp of the version's first point, followed by size,
                // entry moment and archive name.
                out << platform::PrintableText(caminho) << '\t' << catalogo.Pontos()[v.PrimeiroPonto()].carimbo << '\t'
                    << v.entrada.uncompressedSize << '\t' << DataHora(v.entrada) << '\t'
                    << platform::PrintableText(v.arquivo) << '\n';
            }
        }
        // Only an explicit path that matched no file is a usage error. A listing without a path
        // exits 0 even when it prints nothing (or 3 when an archive was unreadable).
        if (args.size() == 2 && !algum) {
            err << "Caminho não encontrado nos backups: " << args[1] << '\n';
            return kSaidaUso;
        }
        return kSaidaSucesso;
    });
}

int ComandoRestaurar(const Argumentos &args, std::ostream &out, std::ostream &err) {
    int32_t id = 0;
    if (args.empty() || !LerIdTrabalho(args[0], id)) {
        err << kUsoRestaurar;
        return kSaidaUso;
    }
    std::optional<std::string> de;
    restore::PedidoRestauracao pedido;
    // Options may come in any order and may repeat; a later --de, --para or --se-existir replaces
    // the earlier value.
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string &a = args[i];
        const bool comValor = a == "--de" || a == "--para" || a == "--se-existir";
        // A valued option given as the last word is a usage error rather than a read past the end
        // of args.
        if (comValor && i + 1 >= args.size()) {
            err << kUsoRestaurar;
            return kSaidaUso;
        }
        if (a == "--de") {
            de = args[++i];
            if (!Carimbo(*de)) {
                err << "--de: informe o ponto como AAAAMMDDhhmmss.\n";
                return kSaidaUso;
            }
        } else if (a == "--para") {
            pedido.para = args[++i];
            if (pedido.para->empty()) {
                err << kUsoRestaurar;
                return kSaidaUso;
            }
        } else if (a == "--se-existir") {
            const std::string &v = args[++i];
            if (v == "manter")
                pedido.seExistir = restore::SeExistir::Manter;
            else if (v == "substituir")
                pedido.seExistir = restore::SeExistir::Substituir;
            else if (v == "ambos")
                pedido.seExistir = restore::SeExistir::Ambos;
            else {
                err << "--se-existir: manter, substituir ou ambos.\n";
                return kSaidaUso;
            }
        } else if (a == "--") {
            // After "--", every remaining word is a path, even one that begins with "--".
            pedido.caminhos.insert(pedido.caminhos.end(), args.begin() + static_cast<long>(i) + 1, args.end());
            break;
        } else if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
            err << "Opção desconhecida: " << a << '\n' << kUsoRestaurar;
            return kSaidaUso;
        } else {
            pedido.caminhos.push_back(a);
        }
    }
    try {
        // Here the log lines go to out, unlike in the listings.
        Contexto c(out, err);
        if (const int codigo = c.Abrir(id, err); codigo != kSaidaSucesso)
            return codigo;
        if (c.pontos.empty()) {
            err << "O trabalho " << id << " não tem backups.\n";
            return kSaidaUso;
        }
        // Without --de, the newest point is restored: with five points, index 4.
        pedido.ponto = static_cast<uint32_t>(c.pontos.size() - 1);
        if (de) {
            bool achado = false;
            // Searches from the newest point back, so when two points share a stamp the later one
            // is chosen.
            for (size_t p = c.pontos.size(); p-- > 0 && !achado;) {
                if (c.pontos[p].carimbo == *de) {
                    pedido.ponto = static_cast<uint32_t>(p);
                    achado = true;
                }
            }
            if (!achado) {
                err << "Backup " << *de << " não encontrado (veja --backups " << id << ").\n";
                return kSaidaUso;
            }
        }
        // What the point holds is all a restore needs: the other points' archives are not read.
        c.catalogo = c.sessao->LerCatalogo(std::move(c.pontos), pedido.ponto);
        const restore::Catalogo &catalogo = *c.catalogo;
        std::vector<std::string> semCorrespondencia;
        // Every requested path that matches nothing in the chosen point is reported, and then
        // nothing is restored.
        restore::SelecionarCaminhos(catalogo, pedido.ponto, pedido.caminhos, &semCorrespondencia);
        if (!semCorrespondencia.empty()) {
            for (const std::string &caminho : semCorrespondencia)
                err << "Caminho não encontrado no backup " << catalogo.Pontos()[pedido.ponto].carimbo << ": " << caminho
                    << '\n';
            return kSaidaUso;
        }
        pedido.agora = c.sessao->Relogio().Now();
        const restore::TotaisRestauracao totais = c.sessao->Restaurar(catalogo, pedido);
        // An unreadable archive belonging to the chosen point makes the exit 1 even when the
        // totals count no errors.
        bool ilegivelNoPonto = false;
        for (const restore::ArquivoIlegivel &ilegivel : catalogo.Ilegiveis())
            for (const std::string &arquivo : catalogo.Pontos()[pedido.ponto].arquivos)
                ilegivelNoPonto = ilegivelNoPonto || arquivo == ilegivel.arquivo;
        // The session is ended before the result is judged; a failure to end it gives 1 whatever
        // the restore's totals.
        if (!c.terminal.Encerrar())
            return kSaidaErro;
        if (totais.erros > 0 || ilegivelNoPonto)
            return kSaidaErro;
        // Errors outrank files left out: 1 beats 3, and only a restore with neither gives 0.
        return totais.DeixadosDeFora() ? kSaidaDeixadosDeFora : kSaidaSucesso;
    } catch (const std::exception &e) {
        err << "Erro: " << e.what() << '\n';
        return kSaidaErro;
    }
}

} // namespace tarvo::cli
