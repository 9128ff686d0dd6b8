#include "store/JobStore.h"

#include "store/RegrasDestino.h"

#include "store/DataTable.h"
#include "store/FieldLists.h"
#include "store/TableFile.h"
#include "store/ValoresCampos.h"

#include "platform/AtomicFile.h"
#include "platform/FileLock.h"
#include "platform/RegularFile.h"
#include "platform/SecretBox.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace tarvo::store {

const char *const kTravaDados = "TarvoBackup.dados.lock";

namespace {

struct Slot {
    DataTable table;
    const FieldList &declared;
    TableFileFormat format;
    // Closing writes a missing file even when nothing changed (the three tables of the program); an optional
    // file (the off-site targets) comes into being only when a row is first stored.
    bool createWhenMissing = true;
    // The file's content as this process last read or wrote it (a hash): a reload skips a file still so.
    std::optional<size_t> known;
};

constexpr auto kEsperaTrava = std::chrono::seconds(30);

// The hidden fault injection of the tests (TARVO_ATRASO_GRAVACAO_DADOS_MS, see JobStore.h): milliseconds,
// at most a minute; anything else is no delay.
std::chrono::milliseconds AtrasoGravacao() {
    const char *texto = std::getenv("TARVO_ATRASO_GRAVACAO_DADOS_MS");
    if (!texto || !*texto || std::strlen(texto) > 5 || std::strspn(texto, "0123456789") != std::strlen(texto))
        return std::chrono::milliseconds(0);
    return std::chrono::milliseconds(std::min(std::atol(texto), 60000L));
}

// The rows of `from` (a scratch table loaded from the file) in the field layout of `to`, matched by name: a
// field that `to` keeps and the file no longer has is empty.
std::vector<RowValues> NoLeiauteDe(const DataTable &to, const DataTable &from, std::vector<RowValues> rows) {
    std::vector<int> origem;
    bool igual = to.Fields().size() == from.Fields().size();
    for (const FieldDef &field : to.Fields()) {
        origem.push_back(from.FieldIndex(field.name));
        igual = igual && origem.back() == static_cast<int>(origem.size() - 1);
    }
    if (igual)
        return rows;
    for (RowValues &row : rows) {
        RowValues mapped(origem.size());
        for (size_t i = 0; i < origem.size(); ++i)
            if (origem[i] >= 0 && static_cast<size_t>(origem[i]) < row.size())
                mapped[i] = std::move(row[static_cast<size_t>(origem[i])]);
        row = std::move(mapped);
    }
    return rows;
}

} // namespace

struct JobStore::Impl {
    JobStore &self;
    std::filesystem::path folder;
    Slot config{DataTable(CamposConfig()),
                CamposConfig(),
                {"Config.xml", {{"LCID", "1046"}}, {"smtpSenha", "ftpSenha"}, /*ownerOnly=*/true},
                /*createWhenMissing=*/true,
                /*known=*/std::nullopt};
    Slot jobs{DataTable(CamposTrabalhos()),
              CamposTrabalhos(),
              {"Jobs.xml", {{"DEFAULT_ORDER", "3"}, {"PRIMARY_KEY", "4"}, {"LCID", "1046"}}, {}},
              /*createWhenMissing=*/true,
              /*known=*/std::nullopt};
    Slot files{DataTable(CamposArquivos()),
               CamposArquivos(),
               {"Files.xml", {{"LCID", "1046"}}, {}},
               /*createWhenMissing=*/true,
               /*known=*/std::nullopt};
    Slot senhas{DataTable(CamposSenhas()),
                CamposSenhas(),
                {"Senhas.xml", {{"LCID", "1046"}}, {"SenhaBanco"}, /*ownerOnly=*/true},
                /*createWhenMissing=*/true,
                /*known=*/std::nullopt};
    Slot destinos{DataTable(CamposDestinos()),
                  CamposDestinos(),
                  {"Destinos.xml", {{"LCID", "1046"}}, {"ChaveSecreta"}, /*ownerOnly=*/true},
                  /*createWhenMissing=*/false,
                  /*known=*/std::nullopt};
    std::vector<FalhaAbertura> failures;
    std::vector<std::string> avisos;
    platform::SystemClock systemClock;
    const platform::Clock *clock = &systemClock;
    int32_t maiorAntesDeInserir = 0;
    std::vector<int32_t> trabalhosApagados; // jobs deleted by the post being stored
    int lotesAbertos = 0;
    bool somenteConsulta = false; // closing creates no missing file
    bool senhasEmClaro = false;   // Config.xml holds a password in the clear
    bool chavesEmClaro = false;   // Destinos.xml holds a secret key in the clear
    int jobsSortField = jobs.table.FieldIndex("DataProxBak");
    ListenerList<Table &, TableEvent> listeners;
    Subscription followJob;
    std::vector<Subscription> relays;

    Impl(JobStore &s, std::filesystem::path f) : self(s), folder(std::move(f)) {
        jobs.table.SetSortField(jobsSortField);
        jobs.table.SetUniqueField(jobs.table.FieldIndex("IDTrabalho"));
        files.table.SetRange(files.table.FieldIndex("IDTrabalho"), std::nullopt);

        // The detail link first, so that listeners of the job table find the file entries already following.
        followJob = jobs.table.Listen([this](Table &, TableEvent event) {
            if (event != TableEvent::StateChanged)
                FollowCurrentJob();
        });
        for (Slot *slot : {&config, &jobs, &files}) {
            slot->table.hooks.afterStore = [this, slot] {
                if (lotesAbertos == 0)
                    Write(*slot);
            };
            relays.push_back(
                slot->table.Listen([this](Table &table, TableEvent event) { listeners.Notify(table, event); }));
        }
        senhas.table.hooks.afterStore = [this] {
            if (lotesAbertos == 0)
                Write(senhas);
        };
        senhas.table.SetUniqueField(senhas.table.FieldIndex("IDTrabalho"));
        destinos.table.hooks.afterStore = [this] {
            if (lotesAbertos == 0)
                Write(destinos);
        };
        destinos.table.SetUniqueField(destinos.table.FieldIndex("IDDestino"));
        destinos.table.hooks.afterInsert = [this] {
            DataTable &t = destinos.table;
            t.SetInteger("IDDestino", t.MaxInteger(t.FieldIndex("IDDestino")) + 1);
            t.SetString("Tipo", "S3");
        };
        // A target whose address would put the copies somewhere else than the log says is never stored.
        destinos.table.hooks.beforePost = [this] {
            const DataTable &t = destinos.table;
            const std::string motivo =
                MotivoDestinoInvalido(t.AsString("Endpoint"), t.AsString("Bucket"), t.AsString("Prefixo"));
            if (!motivo.empty())
                throw StoreError("Destino S3 não gravado: " + motivo + ".");
        };
        // A deleted job takes its kept password with it.
        jobs.table.hooks.beforeDelete = [this] {
            if (!jobs.table.IsNull("IDTrabalho"))
                trabalhosApagados.push_back(jobs.table.AsInteger("IDTrabalho"));
        };
        jobs.table.hooks.afterStore = [this] {
            RemoverSenhasDosApagados();
            if (lotesAbertos == 0)
                Write(jobs);
        };
        // Settings tie: the settings row never stays in edit while the job table changes or moves.
        jobs.table.hooks.beforeChange = [this] {
            if (config.table.Active())
                config.table.CheckBrowseMode();
        };
        jobs.table.hooks.beforeInsert = [this] { maiorAntesDeInserir = self.MaiorIdTrabalho(); };
        jobs.table.hooks.afterInsert = [this] { NewJobDefaults(); };
        files.table.hooks.afterInsert = [this] {
            if (auto key = CurrentJobKey())
                files.table.SetInteger("IDTrabalho", *key);
        };
        config.table.hooks.afterEdit = [this] {
            if (config.table.IsNull("smtpPorta"))
                config.table.SetInteger("smtpPorta", 25);
            if (config.table.IsNull("ftpPorta"))
                config.table.SetString("ftpPorta", "21");
        };
    }

    // The kept passwords of the jobs this process deleted (unless a job of that identifier exists again). Only
    // those: a password of a job this process has not seen yet (made by another process) stays.
    void RemoverSenhasDosApagados() {
        std::vector<int32_t> apagados;
        apagados.swap(trabalhosApagados);
        DataTable &t = senhas.table;
        if (!t.Active() || apagados.empty())
            return;
        try {
            MergeWithFile(senhas); // a password another process kept for that job since this one last looked
        } catch (const std::exception &) {
            // Unreadable now: the write of the passwords reports it.
        }
        const int id = jobs.table.FieldIndex("IDTrabalho");
        for (int32_t apagado : apagados) {
            bool existe = false;
            for (const RowValues &row : jobs.table.PhysicalRows())
                if (const int32_t *v = std::get_if<int32_t>(&row[static_cast<size_t>(id)]))
                    existe = existe || *v == apagado;
            if (!existe && t.Locate("IDTrabalho", apagado))
                t.Delete();
        }
    }

    void NewJobDefaults() {
        DataTable &t = jobs.table;
        t.SetInteger("IDTrabalho", maiorAntesDeInserir + 1);
        t.SetDateTime("DataProxBak", clock->Now());
        t.SetDateTime("Freq_TimeStep", platform::EncodeTime(1, 0, 0, 0));
        t.SetInteger("Freq_TypeIndex", 0);
        t.SetInteger("Freq_Count", 1);
        t.SetString("Freq_Unidade", "Dia(s)");
        t.SetInteger("FileMaxCount", 12);
    }

    std::optional<int32_t> CurrentJobKey() const {
        const DataTable &t = jobs.table;
        if (!t.Active() || t.IsNull("IDTrabalho"))
            return std::nullopt;
        return t.AsInteger("IDTrabalho");
    }

    void FollowCurrentJob() {
        auto key = CurrentJobKey();
        if (key != files.table.RangeKey())
            files.table.SetRange(files.table.FieldIndex("IDTrabalho"), key);
    }

    std::filesystem::path PathOf(const Slot &slot) const { return folder / slot.format.fileName; }

    // Applies onto the table what another process wrote to its file since this one last read or wrote it (see
    // DataTable::Merge); a file still as this process last read or wrote it has nothing new. Throws StoreError with
    // the reader's reason.
    void MergeWithFile(Slot &slot) {
        const std::filesystem::path path = PathOf(slot);
        if (!platform::IdentityOf(path))
            return; // no file: nothing of anyone else to keep
        const std::string bytes = ReadDataFile(path);
        const size_t hash = std::hash<std::string>{}(bytes);
        if (slot.known == hash)
            return;
        DataTable scratch(slot.declared);
        scratch.SetUniqueField(slot.table.UniqueField());
        std::vector<RowValues> rows =
            NoLeiauteDe(slot.table, scratch, ReadTableBytes(bytes, scratch, slot.declared, slot.format));
        const DataTable::MergeResult merged = slot.table.Merge(std::move(rows), &slot == &config);
        slot.known = hash;
        if (&slot == &jobs) {
            // A new job whose identifier another process took meanwhile: its entries and password follow it.
            for (const DataTable::Renumbered &r : merged.renumbered) {
                files.table.RenumberInserted(files.table.FieldIndex("IDTrabalho"), r.from, r.to);
                senhas.table.RenumberInserted(senhas.table.FieldIndex("IDTrabalho"), r.from, r.to);
            }
        }
    }

    // The data files' lock, held while any write of this process is under way: a write that a listener of a
    // merge sets off inside another write (the file entries following a job) finds it held already.
    platform::FileLock trava;
    int niveisTrava = 0;

    class TravaDados {
    public:
        TravaDados(Impl &impl, const std::filesystem::path &path) : impl_(impl) {
            if (impl_.niveisTrava == 0) {
                try {
                    impl_.trava = platform::FileLock::Acquire(impl_.folder / kTravaDados, kEsperaTrava);
                } catch (const std::exception &e) {
                    throw StoreError("Cannot create file \"" + path.string() + "\". " + e.what());
                }
                if (!impl_.trava.Held())
                    throw StoreError(
                        "Cannot create file \"" + path.string() +
                        "\". Os arquivos de dados estão em uso por outro processo do programa há mais de " +
                        std::to_string(kEsperaTrava.count()) + " s.");
            }
            ++impl_.niveisTrava;
        }
        ~TravaDados() {
            if (--impl_.niveisTrava == 0)
                impl_.trava.Release();
        }
        TravaDados(const TravaDados &) = delete;
        TravaDados &operator=(const TravaDados &) = delete;

    private:
        Impl &impl_;
    };

    // Under the lock of the data files: what is on disk now, with this process's changes applied, is written
    // and becomes the table's rows.
    void Write(Slot &slot) {
        const std::filesystem::path path = PathOf(slot);
        const TravaDados travada(*this, path);
        std::string bytes;
        try {
            MergeWithFile(slot);
            bytes = EncodeTableFile(slot.table, slot.format);
        } catch (const std::exception &e) {
            throw StoreError("Cannot create file \"" + path.string() + "\". " + e.what());
        }
        const std::chrono::milliseconds atraso = AtrasoGravacao();
        WriteTableFile(path, bytes, slot.format.ownerOnly, [atraso] {
            if (atraso.count() > 0)
                std::this_thread::sleep_for(atraso);
        });
        slot.known = std::hash<std::string>{}(bytes);
        slot.table.MarkWritten();
        if (&slot == &config)
            senhasEmClaro = false; // every password was written protected
        if (&slot == &destinos)
            chavesEmClaro = false;
    }

    // Discards a pending edit, writes the file when needed, and closes the table even when writing fails.
    void Close(Slot &slot) {
        if (!slot.table.Active())
            return;
        slot.table.Cancel();
        std::exception_ptr failure;
        if (slot.table.Changed() ||
            (slot.createWhenMissing && !somenteConsulta && !platform::IdentityOf(PathOf(slot)))) {
            try {
                Write(slot);
            } catch (...) {
                failure = std::current_exception();
            }
        }
        slot.table.Close();
        if (failure)
            std::rethrow_exception(failure);
    }

    // The end of the outermost batch: each open table that changed is written once.
    void WriteChanged() {
        std::exception_ptr firstFailure;
        for (Slot *slot : {&config, &jobs, &files, &senhas, &destinos}) {
            if (!slot->table.Active() || !slot->table.Changed())
                continue;
            try {
                Write(*slot);
            } catch (...) {
                if (!firstFailure)
                    firstFailure = std::current_exception();
            }
        }
        if (firstFailure)
            std::rethrow_exception(firstFailure);
    }

    void Open(Slot &slot) {
        const std::filesystem::path path = PathOf(slot);
        slot.known.reset();
        if (!platform::IdentityOf(path)) {
            slot.table.Open({});
            return;
        }
        try {
            bool emClaro = false;
            const std::string bytes = ReadDataFile(path);
            slot.table.Open(ReadTableBytes(bytes, slot.table, slot.declared, slot.format, &emClaro));
            slot.known = std::hash<std::string>{}(bytes);
            if (&slot == &config)
                senhasEmClaro = emClaro;
            if (&slot == &destinos)
                chavesEmClaro = emClaro;
        } catch (const std::exception &e) {
            // The table stays closed and its file untouched: closing writes only open tables.
            failures.push_back({path, e.what()});
        }
    }
};

JobStore::JobStore(std::filesystem::path folder) : impl_(std::make_unique<Impl>(*this, std::move(folder))) {}

JobStore::~JobStore() {
    // The listeners may be gone already: the last close tells nobody.
    for (Slot *slot : {&impl_->config, &impl_->jobs, &impl_->files})
        slot->table.EndNotices();
    for (Slot *slot : {&impl_->config, &impl_->jobs, &impl_->files, &impl_->senhas, &impl_->destinos}) {
        try {
            impl_->Close(*slot);
        } catch (...) {
            // The end of the program has nobody left to report to.
        }
    }
}

Table &JobStore::Trabalhos() {
    return impl_->jobs.table;
}
Table &JobStore::Arquivos() {
    return impl_->files.table;
}
Table &JobStore::Config() {
    return impl_->config.table;
}
Table &JobStore::Destinos() {
    return impl_->destinos.table;
}

void JobStore::AbrirArquivosDados(bool abrir) {
    if (abrir) {
        impl_->failures.clear();
        impl_->avisos.clear();
        const platform::AbandonedTemporaries temporarios = platform::RemoveAbandonedTemporaries(impl_->folder);
        for (const std::string &nome : temporarios.removed)
            impl_->avisos.push_back("Arquivo temporário de um processo encerrado removido: " + nome);
        for (const std::string &recusado : temporarios.refused)
            impl_->avisos.push_back("Arquivo com nome de temporário deixado como está: " + recusado);
    }
    std::exception_ptr firstFailure;
    for (Slot *slot : {&impl_->config, &impl_->jobs, &impl_->files, &impl_->senhas, &impl_->destinos}) {
        try {
            impl_->Close(*slot);
        } catch (...) {
            if (!firstFailure)
                firstFailure = std::current_exception();
        }
        if (abrir)
            impl_->Open(*slot);
    }
    if (firstFailure)
        std::rethrow_exception(firstFailure);
}

void JobStore::DefinirSomenteConsulta(bool consulta) {
    impl_->somenteConsulta = consulta;
}

std::vector<JobStore::FalhaAbertura> JobStore::Recarregar() {
    std::vector<FalhaAbertura> falhas;
    for (Slot *slot : {&impl_->config, &impl_->jobs, &impl_->files, &impl_->senhas, &impl_->destinos}) {
        if (!slot->table.Active())
            continue;
        try {
            impl_->MergeWithFile(*slot);
        } catch (const std::exception &e) {
            falhas.push_back({impl_->PathOf(*slot), e.what()});
        }
    }
    return falhas;
}

const std::vector<std::string> &JobStore::AvisosAbertura() const {
    return impl_->avisos;
}

const std::vector<JobStore::FalhaAbertura> &JobStore::FalhasAbertura() const {
    return impl_->failures;
}

JobStore::Lote::Lote(JobStore &store) : store_(&store) {
    ++store_->impl_->lotesAbertos;
}

JobStore::Lote::~Lote() {
    try {
        Concluir();
    } catch (...) {
        // Nobody to report to here; the changed table is written again at the next post, delete or close.
    }
}

void JobStore::Lote::Concluir() {
    if (!store_)
        return;
    Impl &impl = *store_->impl_;
    store_ = nullptr;
    if (--impl.lotesAbertos == 0)
        impl.WriteChanged();
}

namespace {

// Why the running user must not rewrite `arquivo` now (the protection uses that user's key, so a file of another
// user would become unreadable to its owner); empty when it may.
std::string MotivoParaNaoRegravar(const std::filesystem::path &arquivo) {
    const std::filesystem::path pasta = arquivo.parent_path().empty() ? "." : arquivo.parent_path();
    struct stat info {};
    if (::stat(arquivo.c_str(), &info) != 0)
        return std::strerror(errno);
    if (info.st_uid != ::geteuid())
        return "o arquivo pertence a outro usuário";
    if (::access(arquivo.c_str(), W_OK) != 0 || ::access(pasta.c_str(), W_OK) != 0)
        return "sem permissão para regravar o arquivo";
    return {};
}

} // namespace

JobStore::ProtecaoSenhas JobStore::ProtegerSenhasEmClaro() {
    using Resultado = ProtecaoSenhas::Resultado;
    Impl &impl = *impl_;
    if (!impl.senhasEmClaro || !impl.config.table.Active())
        return {};
    if (std::string motivo = MotivoParaNaoRegravar(impl.PathOf(impl.config)); !motivo.empty())
        return {Resultado::NaoProtegidas, std::move(motivo)};
    try {
        impl.Write(impl.config);
    } catch (const std::exception &e) {
        return {Resultado::NaoProtegidas, e.what()};
    }
    return {Resultado::Protegidas, {}};
}

JobStore::ProtecaoSenhas JobStore::ProtegerChavesDestinosEmClaro() {
    using Resultado = ProtecaoSenhas::Resultado;
    Impl &impl = *impl_;
    if (!impl.chavesEmClaro || !impl.destinos.table.Active())
        return {};
    ProtecaoSenhas r{Resultado::NaoProtegidas, MotivoParaNaoRegravar(impl.PathOf(impl.destinos)), "Destinos.xml"};
    if (!r.motivo.empty())
        return r;
    try {
        impl.Write(impl.destinos);
    } catch (const std::exception &e) {
        r.motivo = e.what();
        return r;
    }
    return {Resultado::Protegidas, {}, "Destinos.xml"};
}

std::string JobStore::ProtecaoSenhas::Texto() const {
    if (arquivo == "Destinos.xml") {
        switch (resultado) {
        case Resultado::Protegidas:
            return "As chaves secretas dos destinos S3 estavam sem proteção em Destinos.xml e foram gravadas "
                   "protegidas.";
        case Resultado::NaoProtegidas:
            return "As chaves secretas dos destinos S3 continuam sem proteção em Destinos.xml: " + motivo + ".";
        case Resultado::NadaAFazer:
            break;
        }
        return {};
    }
    switch (resultado) {
    case Resultado::Protegidas:
        return "As senhas de e-mail e FTP estavam sem proteção em Config.xml e foram gravadas protegidas.";
    case Resultado::NaoProtegidas:
        return "As senhas de e-mail e FTP continuam sem proteção em Config.xml: " + motivo + ".";
    case Resultado::NadaAFazer:
        break;
    }
    return {};
}

std::string JobStore::FalhaAbertura::Texto() const {
    return "Erro ao ler o arquivo de dados " + arquivo.string() + ": " + mensagem;
}

void JobStore::GuardarSenhaBanco(int32_t idTrabalho, const std::string &senha) {
    DataTable &t = impl_->senhas.table;
    if (t.Locate("IDTrabalho", idTrabalho)) {
        if (senha.empty()) {
            t.Delete();
            return;
        }
        t.Edit();
    } else {
        if (senha.empty())
            return;
        t.Insert();
        t.SetInteger("IDTrabalho", idTrabalho);
    }
    t.SetString("SenhaBanco", senha);
    t.Post();
}

SenhaGuardada JobStore::SenhaBanco(int32_t idTrabalho) {
    DataTable &t = impl_->senhas.table;
    if (!t.Active() || !t.Locate("IDTrabalho", idTrabalho) || t.IsNull("SenhaBanco"))
        return {};
    std::string valor = t.AsString("SenhaBanco");
    // A value still in its protected form could not be opened when the file was read.
    if (platform::IsProtectedSecret(valor))
        return {SenhaGuardada::Estado::Ilegivel, {}};
    return {SenhaGuardada::Estado::Aberta, std::move(valor)};
}

int32_t JobStore::MaiorIdTrabalho() {
    // Read without moving: a new job must not move the job list's selection nor post a pending edit.
    const DataTable &t = impl_->jobs.table;
    const int32_t maior = t.MaxInteger(t.FieldIndex("IDTrabalho"));
    return maior;
}

void JobStore::AdicionarEntrada(const std::string &caminho, bool pasta, bool subpastas, bool doAssistente) {
    Table &t = impl_->files.table;
    t.Insert();
    t.SetString("CaminhoArquivo", caminho);
    t.SetBoolean("isPasta", pasta);
    t.SetBoolean("SubPastas", subpastas);
    if (doAssistente)
        t.SetString("Mascara", pasta ? kMascaraTodos : kMascaraArquivoAssistente);
    t.Post();
}

void JobStore::AdicionarPasta(const std::string &caminho) {
    // The wizard's folder entry is exactly this one: subfolders included, every file.
    AdicionarEntrada(caminho, true, true, /*doAssistente=*/true);
}

bool JobStore::EscolherDestino(const std::optional<std::string> &caminho) {
    if (!caminho)
        return false;
    Table &t = impl_->jobs.table;
    t.Edit();
    t.SetString("ArquivoSaida", *caminho);
    if (t.AsString("Descricao").empty())
        t.SetString("Descricao", "Trabalho de Backup #" + std::to_string(t.AsInteger("IDTrabalho")));
    return true;
}

bool JobStore::NovoTrabalho(const PerguntaDestino &perguntarDestino) {
    Table &t = impl_->jobs.table;
    t.Insert();
    bool escolhido = false;
    try {
        escolhido = EscolherDestino(perguntarDestino());
    } catch (...) {
        t.Cancel();
        throw;
    }
    if (escolhido)
        t.Post();
    else
        t.Cancel(); // no job and no identifier used up
    return escolhido;
}

void JobStore::ManterTodosArquivos() {
    Table &t = impl_->jobs.table;
    if (!t.Editing())
        t.Edit();
    t.SetInteger("FileMaxCount", kManterTodosArquivos);
}

void JobStore::UsarOrdemFisica(bool fisica) {
    impl_->jobs.table.SetSortField(fisica ? -1 : impl_->jobsSortField);
}

bool JobStore::EmEdicao() const {
    for (const Slot *slot : {&impl_->config, &impl_->jobs, &impl_->files}) {
        if (slot->table.Editing())
            return true;
    }
    return false;
}

Subscription JobStore::Listen(TableListener listener) {
    return impl_->listeners.Add(std::move(listener));
}

void JobStore::SetClock(const platform::Clock *clock) {
    impl_->clock = clock ? clock : &impl_->systemClock;
}

bool LerAguardarApos(const Table &trabalhos) {
    return trabalhos.AsBoolean("AfterEvent_Aguard");
}

} // namespace tarvo::store
