/*
 * Keeps each job's last-run state in one packet file and rewrites it whole for every change.
 * Decodificar finds the fields by name and builds one EstadoTrabalho per row, keyed by job id;
 * Codificar writes the map back and leaves a cell empty for any value the state does not hold. Ler
 * reads and decodes the file, then checks the job's lock file for each row that has a pending
 * start to set emAndamento. MarcarInicio and Registrar both go through AlterarEstados, which holds
 * an exclusive flock on the folder while it rereads, changes and rewrites the file, so writers
 * that overlap keep each other's rows.
 */
#include "store/EstadoTrabalhos.h"

#include "store/DataPacket.h"
#include "store/FieldConversion.h"
#include "store/PacketValues.h"
#include "store/Table.h"
#include "store/TableFile.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tarvo::store {
namespace {

// Indices into Campos() that must follow its order; kCampos is their count, 10, and sizes the
// per-row vectors.
enum Campo {
    kId,
    kInicio,
    kFim,
    kResultado,
    kErro,
    kArquivo,
    kVerificado,
    kUltimoBom,
    kTamanho,
    kInicioPendente,
    kCampos
};

// Built once on first call; Codificar writes the columns in this order, and Decodificar matches
// them by name.
const FieldList &Campos() {
    static const FieldList campos = {
        {"IDTrabalho", FieldType::Integer},          {"InicioExecucao", FieldType::DateTime},
        {"FimExecucao", FieldType::DateTime},        {"Resultado", FieldType::Text, 40, 40},
        {"MensagemErro", FieldType::Memo},           {"ArquivoMaisRecente", FieldType::Memo},
        {"Verificado", FieldType::Boolean},          {"UltimoBackupBom", FieldType::DateTime},
        {"TamanhoArquivo", FieldType::Text, 20, 20}, {"InicioPendente", FieldType::DateTime},
    };
    return campos;
}

constexpr DesfechoExecucao kDesfechos[] = {DesfechoExecucao::Sucesso, DesfechoExecucao::SucessoComIgnorados,
                                           DesfechoExecucao::Cancelado, DesfechoExecucao::Falhou};

// Only an exact match with TextoDesfecho counts, so an absent Resultado (read as "") also becomes
// Falhou.
DesfechoExecucao DesfechoDeTexto(const std::string &texto) {
    for (DesfechoExecucao r : kDesfechos)
        if (texto == TextoDesfecho(r))
            return r;
    return DesfechoExecucao::Falhou; // an outcome this version does not know is not taken for a success
}

std::map<int32_t, EstadoTrabalho> Decodificar(std::string_view bytes) {
    Packet packet = ReadDataPacket(bytes);
    // Fields are found by name: a file of another version with more or fewer fields still reads.
    std::vector<int> posicao(kCampos, -1);
    // If the file names a field twice, the later column wins because the inner loop keeps
    // overwriting.
    for (size_t i = 0; i < kCampos; ++i)
        for (size_t j = 0; j < packet.fields.size(); ++j)
            if (packet.fields[j].name == Campos()[i].name)
                posicao[i] = static_cast<int>(j);
    // IDTrabalho is the only required field; any other missing field stays null and reads as its
    // default.
    if (posicao[kId] < 0)
        throw StoreError("Field 'IDTrabalho' not found");
    std::map<int32_t, EstadoTrabalho> estados;
    for (const PacketRow &row : packet.rows) {
        std::vector<Value> v(kCampos);
        for (size_t i = 0; i < kCampos; ++i) {
            if (posicao[i] < 0)
                continue;
            const auto &texto = row[static_cast<size_t>(posicao[i])];
            // An empty cell is left null, the same as an absent one, so the IsNullValue tests
            // below treat both as not stored.
            if (texto && !texto->empty())
                v[i] = DecodePacketValue(Campos()[i], *texto);
        }
        EstadoTrabalho e;
        e.idTrabalho = ValueAsInteger(Campos()[kId], v[kId]);
        e.inicio = ValueAsDateTime(Campos()[kInicio], v[kInicio]);
        e.fim = ValueAsDateTime(Campos()[kFim], v[kFim]);
        e.desfecho = DesfechoDeTexto(ValueAsString(Campos()[kResultado], v[kResultado]));
        e.erro = ValueAsString(Campos()[kErro], v[kErro]);
        e.arquivoMaisRecente = ValueAsString(Campos()[kArquivo], v[kArquivo]);
        e.verificado = ValueAsBoolean(Campos()[kVerificado], v[kVerificado]);
        if (!IsNullValue(v[kUltimoBom]))
            e.ultimoBackupBom = ValueAsDateTime(Campos()[kUltimoBom], v[kUltimoBom]);
        // The size is taken only when the whole text parses as a uint64: "1024" gives 1024, while
        // "", "12a" or a value past 64 bits leaves tamanhoArquivo empty.
        const std::string tamanho = ValueAsString(Campos()[kTamanho], v[kTamanho]);
        uint64_t bytes = 0;
        if (auto [fim, ec] = std::from_chars(tamanho.data(), tamanho.data() + tamanho.size(), bytes);
            !tamanho.empty() && ec == std::errc() && fim == tamanho.data() + tamanho.size())
            e.tamanhoArquivo = bytes;
        // This mirrors Codificar, which writes Resultado only for a recorded run, so a row holding
        // only a start mark reads back as not recorded.
        e.execucaoRegistrada = !IsNullValue(v[kResultado]);
        if (!IsNullValue(v[kInicioPendente]))
            e.inicioPendente = ValueAsDateTime(Campos()[kInicioPendente], v[kInicioPendente]);
        // If two rows have the same id, the later row replaces the earlier one.
        estados[e.idTrabalho] = std::move(e);
    }
    return estados;
}

// The map is iterated in key order, so rows are written by ascending job id.
std::string Codificar(const std::map<int32_t, EstadoTrabalho> &estados) {
    std::vector<PacketRow> rows;
    for (const auto &[id, e] : estados) {
        PacketRow row(kCampos);
        // A null value leaves its cell empty, which Decodificar reads back as absent.
        auto gravar = [&row](Campo campo, const Value &valor) {
            if (!IsNullValue(valor))
                row[campo] = EncodePacketValue(Campos()[campo].type, valor);
        };
        gravar(kId, Value(e.idTrabalho));
        // Start, end and outcome are written only for a recorded run; a mark-only row gets none of
        // them.
        if (e.execucaoRegistrada) {
            gravar(kInicio, Value(e.inicio));
            gravar(kFim, Value(e.fim));
            gravar(kResultado, Value(std::string(TextoDesfecho(e.desfecho))));
        }
        if (!e.erro.empty())
            gravar(kErro, Value(e.erro));
        if (!e.arquivoMaisRecente.empty())
            gravar(kArquivo, Value(e.arquivoMaisRecente));
        gravar(kVerificado, Value(e.verificado));
        if (e.ultimoBackupBom)
            gravar(kUltimoBom, Value(*e.ultimoBackupBom));
        if (e.tamanhoArquivo)
            gravar(kTamanho, Value(std::to_string(*e.tamanhoArquivo)));
        if (e.inicioPendente)
            gravar(kInicioPendente, Value(*e.inicioPendente));
        rows.push_back(std::move(row));
    }
    return WriteDataPacket(Campos(), {}, rows);
}

// Holds an exclusive lock on the folder for one read-modify-write of the file.
class TravaPasta {
public:
    // Locks the folder's own descriptor. The loop retries flock when a signal interrupts it. If
    // the folder cannot be opened, the object holds no lock and the constructor does not throw.
    explicit TravaPasta(const std::filesystem::path &pasta) : fd_(::open(pasta.c_str(), O_RDONLY | O_CLOEXEC)) {
        if (fd_ >= 0)
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    // Closing the descriptor releases the flock.
    ~TravaPasta() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    TravaPasta(const TravaPasta &) = delete;
    TravaPasta &operator=(const TravaPasta &) = delete;

private:
    int fd_;
};

} // namespace

// Falhou, and any value outside the four enumerators, yield "falhou"; DesfechoDeTexto depends on
// these words to read the file back.
const char *TextoDesfecho(DesfechoExecucao desfecho) {
    switch (desfecho) {
    case DesfechoExecucao::Sucesso:
        return "sucesso";
    case DesfechoExecucao::SucessoComIgnorados:
        return "sucesso com arquivos ignorados";
    case DesfechoExecucao::Cancelado:
        return "cancelado";
    case DesfechoExecucao::Falhou:
        break;
    }
    return "falhou";
}

// Only the file path is kept; nothing is read until Ler or AlterarEstados runs.
EstadoTrabalhos::EstadoTrabalhos(std::filesystem::path pasta) : arquivo_(std::move(pasta) / kNomeArquivo) {}

std::map<int32_t, EstadoTrabalho> EstadoTrabalhos::Ler() const {
    // A missing file gives an empty map rather than an error.
    if (!platform::IdentityOf(arquivo_))
        return {};
    std::string bytes;
    try {
        bytes = ReadDataFile(arquivo_); // a regular file only: never a link, a FIFO or a huge file
    } catch (const StoreError &e) {
        throw StoreError("Cannot read file \"" + arquivo_.string() + "\". " + e.what());
    }
    std::map<int32_t, EstadoTrabalho> estados;
    try {
        estados = Decodificar(bytes);
    } catch (const StoreError &e) {
        throw StoreError("Cannot read file \"" + arquivo_.string() + "\". " + e.what());
    }
    // Only rows with a start mark are checked; every other row keeps emAndamento false.
    for (auto &[id, e] : estados) {
        if (!e.inicioPendente)
            continue;
        try {
            e.emAndamento = platform::IsFileLocked(ArquivoTrava(id));
        } catch (const std::exception &) {
            e.emAndamento = false; // a lock file that cannot be opened holds no run
        }
    }
    return estados;
}

// The order is lock, read, change, write; the folder lock lives until return, so the rewrite
// happens under it. A StoreError from Ler leaves the map empty, and other exceptions propagate
// before anything is written.
void EstadoTrabalhos::AlterarEstados(const std::function<void(std::map<int32_t, EstadoTrabalho> &)> &alterar) {
    TravaPasta trava(arquivo_.parent_path());
    std::map<int32_t, EstadoTrabalho> estados;
    try {
        estados = Ler();
    } catch (const StoreError &) {
        // Replaced below: the state of the other jobs comes back with their next runs.
    }
    alterar(estados);
    WriteTableFile(arquivo_, Codificar(estados));
}

// For example, job 7 gives ".EstadoTrabalhos-7.lock" in the folder that holds the state file.
std::filesystem::path EstadoTrabalhos::ArquivoTrava(int32_t idTrabalho) const {
    return arquivo_.parent_path() / (".EstadoTrabalhos-" + std::to_string(idTrabalho) + ".lock");
}

// The job lock is requested before the mark is written. When the lock is held, a reader that sees
// the mark while this run is alive finds the lock taken. The caller keeps the returned lock until
// Registrar runs.
platform::FileLock EstadoTrabalhos::MarcarInicio(int32_t idTrabalho, platform::TDateTime inicio) {
    // Shared: two runs of one job (the window and cron) both hold it; the lock only tells a living run.
    platform::FileLock trava =
        platform::FileLock::TryAcquire(ArquivoTrava(idTrabalho), platform::FileLock::Mode::Shared);
    AlterarEstados([&](std::map<int32_t, EstadoTrabalho> &estados) {
        // A row created here has execucaoRegistrada false, so Codificar omits start, end and
        // outcome. An existing row keeps its recorded run next to the new mark.
        const bool primeira = estados.count(idTrabalho) == 0;
        EstadoTrabalho &e = estados[idTrabalho];
        e.idTrabalho = idTrabalho;
        if (primeira)
            e.execucaoRegistrada = false;
        e.inicioPendente = inicio;
    });
    return trava;
}

// For example, a Sucesso ending at day 45000.5 sets ultimoBackupBom to 45000.5. A later Falhou
// keeps 45000.5. A first-ever run that is not a Sucesso stores none.
void EstadoTrabalhos::Registrar(EstadoTrabalho execucao) {
    AlterarEstados([&](std::map<int32_t, EstadoTrabalho> &estados) {
        if (execucao.desfecho == DesfechoExecucao::Sucesso)
            execucao.ultimoBackupBom = execucao.fim;
        else if (auto anterior = estados.find(execucao.idTrabalho); anterior != estados.end())
            execucao.ultimoBackupBom = anterior->second.ultimoBackupBom;
        else
            execucao.ultimoBackupBom.reset();
        // Recording the end removes the start mark, so Ler no longer checks this job's lock.
        execucao.inicioPendente.reset();
        // The whole row is replaced; emAndamento is not written by Codificar.
        estados[execucao.idTrabalho] = std::move(execucao);
    });
}

} // namespace tarvo::store
