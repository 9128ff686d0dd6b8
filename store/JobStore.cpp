#include "store/JobStore.h"

#include "store/RegrasDestino.h"

#include "store/DataTable.h"
#include "store/FieldLists.h"
#include "store/TableFile.h"

#include "platform/SecretBox.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvo::store {

namespace {

struct Slot {
    DataTable table;
    const FieldList &declared;
    TableFileFormat format;
    // Closing writes a missing file even when nothing changed (the three tables of the program); an optional
    // file (the off-site targets) comes into being only when a row is first stored.
    bool createWhenMissing = true;
};

} // namespace

struct JobStore::Impl {
    JobStore &self;
    std::filesystem::path folder;
    Slot config{DataTable(CamposConfig()),
                CamposConfig(),
                {"Config.xml", {{"LCID", "1046"}}, {"smtpSenha", "ftpSenha"}, /*ownerOnly=*/true}};
    Slot jobs{DataTable(CamposTrabalhos()),
              CamposTrabalhos(),
              {"Jobs.xml", {{"DEFAULT_ORDER", "3"}, {"PRIMARY_KEY", "4"}, {"LCID", "1046"}}, {}}};
    Slot files{DataTable(CamposArquivos()), CamposArquivos(), {"Files.xml", {{"LCID", "1046"}}, {}}};
    Slot senhas{DataTable(CamposSenhas()),
                CamposSenhas(),
                {"Senhas.xml", {{"LCID", "1046"}}, {"SenhaBanco"}, /*ownerOnly=*/true}};
    Slot destinos{DataTable(CamposDestinos()),
                  CamposDestinos(),
                  {"Destinos.xml", {{"LCID", "1046"}}, {"ChaveSecreta"}, /*ownerOnly=*/true},
                  /*createWhenMissing=*/false};
    std::vector<FalhaAbertura> failures;
    platform::SystemClock systemClock;
    const platform::Clock *clock = &systemClock;
    int32_t maiorAntesDeInserir = 0;
    int lotesAbertos = 0;
    bool senhasEmClaro = false; // Config.xml holds a password in the clear
    bool chavesEmClaro = false; // Destinos.xml holds a secret key in the clear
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
        jobs.table.hooks.afterStore = [this] {
            RemoverSenhasSemTrabalho();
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

    void RemoverSenhasSemTrabalho() {
        DataTable &t = senhas.table;
        if (!t.Active() || t.IsEmpty())
            return;
        std::set<int32_t> existentes;
        const int id = jobs.table.FieldIndex("IDTrabalho");
        for (const RowValues &row : jobs.table.PhysicalRows())
            if (const int32_t *v = std::get_if<int32_t>(&row[static_cast<size_t>(id)]))
                existentes.insert(*v);
        for (;;) {
            bool removida = false;
            for (t.First(); !t.Eof(); t.Next()) {
                if (!existentes.count(t.AsInteger("IDTrabalho"))) {
                    t.Delete();
                    removida = true;
                    break;
                }
            }
            if (!removida)
                return;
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

    void Write(Slot &slot) {
        const std::filesystem::path path = PathOf(slot);
        std::string bytes;
        try {
            bytes = EncodeTableFile(slot.table, slot.format);
        } catch (const std::exception &e) {
            throw StoreError("Cannot create file \"" + path.string() + "\". " + e.what());
        }
        WriteTableFile(path, bytes, slot.format.ownerOnly);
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
        std::error_code ec;
        if (slot.table.Changed() || (slot.createWhenMissing && !std::filesystem::exists(PathOf(slot), ec))) {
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
        std::error_code ec;
        if (!std::filesystem::exists(path, ec)) {
            slot.table.Open({});
            return;
        }
        try {
            bool emClaro = false;
            slot.table.Open(ReadTableFile(path, slot.table, slot.declared, slot.format, &emClaro));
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
        t.SetString("Mascara", pasta ? "*.*" : "[Wizard]");
    t.Post();
}

bool JobStore::EscolherDestino(DestinationDialog &dialog) {
    std::optional<std::string> caminho = dialog.EscolherArquivo();
    if (!caminho)
        return false;
    Table &t = impl_->jobs.table;
    t.Edit();
    t.SetString("ArquivoSaida", *caminho);
    if (t.AsString("Descricao").empty())
        t.SetString("Descricao", "Trabalho de Backup #" + std::to_string(t.AsInteger("IDTrabalho")));
    return true;
}

void JobStore::UsarOrdemFisica(bool fisica) {
    impl_->jobs.table.SetSortField(fisica ? -1 : impl_->jobsSortField);
}

bool JobStore::EmEdicao() const {
    for (const Slot *slot : {&impl_->config, &impl_->jobs, &impl_->files}) {
        TableState s = slot->table.State();
        if (s == TableState::Edit || s == TableState::Insert)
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
