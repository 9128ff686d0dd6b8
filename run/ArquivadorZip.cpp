/*
 * Adapts the ZIP archiver to the run's writer interface and runs the reuse of unchanged files
 * around each add. The constructor fixes the archiver's settings and routes its events to the
 * run's handlers. PrepararReaproveitamento goes before AddFromMasks and installs a reuse source
 * from a stored record. AddFromMasks then collects the counts, the copied entries and a pending
 * record for the next run. After the archive is checked, GravarRegistroReaproveitamento writes
 * that record and DescartarRegistroReaproveitamento removes it. registrosDoArquivo_ remembers the
 * records written for the archive written last, so a later add to that same archive can refresh
 * them or drop them.
 */
#include "run/ArquivadorZip.h"

#include <filesystem>
#include <stdexcept>

namespace tarvo::run {

// These settings are set once, here; the setters below only change the file name and the
// selection, so every add uses the same compression and Zip64 mode.
ArquivadorZip::ArquivadorZip() {
    zip_.Name = "abzpr1";
    zip_.Zip64Mode = zip::TZip64Mode::z64Auto;
    zip_.SetCompressionLevel(zip::TZipCompressionLevel::clFastest);
    // The archiver's own arguments (the archiver, the operation, the phase) are dropped; with no
    // run handler set, cancel stays as the archiver passed it.
    zip_.OnOverallProgress = [this](zip::TBaseArchiver &, double progress, zip::TZipProcessOperation,
                                    zip::TZipProgressPhase, bool &cancel) {
        if (OnOverallProgress)
            OnOverallProgress(progress, cancel);
    };
    zip_.OnFileProgress = [this](zip::TBaseArchiver &, const std::string &fileName, double progress,
                                 zip::TZipProcessOperation, zip::TZipProgressPhase, bool &cancel) {
        if (OnFileProgress)
            OnFileProgress(fileName, progress, cancel);
    };
    zip_.OnProcessFileFailure = [this](zip::TBaseArchiver &, const std::string &fileName, zip::TZipProcessOperation,
                                       int, int, const std::string &message, zip::TZipAction &action) {
        if (OnProcessFileFailure)
            OnProcessFileFailure(fileName, message);
        // Set even when no run handler is attached, so a failing file never stops the add.
        action = zip::TZipAction::faIgnore; // the file is left out and the add goes on
    };
    zip_.OnNotice = [this](zip::TBaseArchiver &, const std::string &fileName, const std::string &message) {
        if (OnAviso)
            OnAviso(fileName, message);
    };
    zip_.OnSourceChanged = [this](zip::TBaseArchiver &, const std::string &fileName, const std::string &message) {
        if (OnArquivoAlterado)
            OnArquivoAlterado(fileName, message);
    };
}

void ArquivadorZip::SetStorePath(StorePathMode mode) {
    zip_.Options.StorePath =
        mode == StorePathMode::spNoPath ? zip::TZipStorePathMode::spNoPath : zip::TZipStorePathMode::spFullPath;
}

// The results of the previous add are cleared first, so an add that throws reports no reused
// files, no compressed files and no pending record.
void ArquivadorZip::AddFromMasks() {
    pendente_.reset();
    copiadas_.clear();
    reaproveitados_ = comprimidos_ = 0;
    // The destructor also runs when the archiver throws, so the reuse source and the key never
    // carry over into an add that was not prepared for reuse.
    struct FimDoReaproveitamento { // the previous archive is let go whatever the add comes to
        ArquivadorZip &a;
        ~FimDoReaproveitamento() {
            a.zip_.UseReuseSource(nullptr);
            a.chave_.clear();
        }
    } fim{*this};
    zip_.AddFromMasks();
    zip_.ReleaseReuseSource(); // the old record goes before the new one is made
    // An add that only appended leaves the earlier entries where they were, and their records are
    // refreshed later by AtualizarRegistrosAnteriores. A rewrite of the same absolute path makes
    // those records describe nothing.
    if (zip_.LastCommitResult() == zip::ZipCommitResult::crCommitted && !zip_.LastCommitAppended() &&
        std::filesystem::absolute(zip_.FileName) == arquivoDosRegistros_)
        DescartarRegistrosAnteriores(); // entries of the archive were moved or replaced
    if (zip_.LastCommitResult() == zip::ZipCommitResult::crCommitted) {
        reaproveitados_ = zip_.CopiedFiles();
        // An entry counts as compressed when this add touched it, it is not a folder and it was
        // not copied from the reuse source.
        for (int i = 0; i < zip_.Count(); ++i) {
            const zip::TDirItem &item = zip_.Item(i);
            if (item.modified && !item.IsFolder() && !item.copied)
                ++comprimidos_;
        }
        copiadas_ = zip_.CopiedEntries();
        // chave_ is kept even when preparation found no usable record, so an add that compressed
        // everything still leaves a record for the next run.
        if (!chave_.empty())
            pendente_ = zip_.ReuseRecordOfCommit(chave_);
    }
    // The archiver rolls a failed write back without an error; for the run it is an error of the add.
    if (zip_.LastCommitResult() == zip::ZipCommitResult::crWriteFailed)
        throw std::runtime_error("Não foi possível gravar no arquivo " + zip_.FileName + ": " + zip_.LastWriteError() +
                                 ". Nenhum arquivo foi acrescentado a ele.");
}

// An error from the filesystem counts as an absent source, because is_directory and exists return
// false when they set ec. An empty mask list with no BaseDir counts as present.
bool ArquivadorZip::OrigemPresente() const {
    std::error_code ec;
    if (!zip_.BaseDir.empty())
        return std::filesystem::is_directory(zip_.BaseDir, ec);
    for (const std::string &mask : zip_.FileMasks) {
        if (mask.find_first_of("*?") == std::string::npos && !std::filesystem::exists(mask, ec))
            return false;
    }
    return true;
}

void ArquivadorZip::Open(bool create) {
    if (create)
        zip_.Open(zip::TZipOpenMode::zoCreate);
    else
        zip_.Open();
}

// The path and the key are stored before any refusal, so DescartarRegistroReaproveitamento can
// still remove the record, and the add that follows still produces a new record under this key.
bool ArquivadorZip::PrepararReaproveitamento(const std::filesystem::path &arquivo, const std::string &chave,
                                             std::string &motivo) {
    zip_.UseReuseSource(nullptr);
    registro_ = arquivo;
    chave_ = chave;
    motivo.clear();
    std::string recusa;
    std::optional<zip::TReuseRecord> registro = zip::ReadReuseRecord(arquivo, chave, recusa);
    if (!registro) {
        if (!recusa.empty())
            motivo = "Reaproveitamento: o registro " + arquivo.string() + " foi recusado: " + recusa +
                     "; todos os arquivos serão comprimidos.";
        return false;
    }
    std::unique_ptr<zip::TReuseSource> origem = zip::TReuseSource::Open(std::move(*registro), recusa);
    if (!origem) {
        motivo = "Reaproveitamento: " + recusa + "; todos os arquivos serão comprimidos.";
        return false;
    }
    zip_.UseReuseSource(std::move(origem));
    return true;
}

// The pending record is moved out, so a second call writes nothing and returns empty. The absolute
// path keeps the comparison with arquivoDosRegistros_ consistent.
std::string ArquivadorZip::GravarRegistroReaproveitamento() {
    if (!pendente_)
        return {};
    zip::TReuseRecord registro = std::move(*pendente_);
    pendente_.reset();
    const std::filesystem::path arquivo = std::filesystem::absolute(zip_.FileName);
    const std::optional<platform::FileIdentity> identidade = platform::IdentityOf(arquivo);
    if (!identidade)
        return "o arquivo " + arquivo.string() + " não está mais lá";
    registro.archive = arquivo.string();
    registro.identity = *identidade;
    // Runs before this record is added to the list, so only the records written earlier are
    // refreshed or removed.
    AtualizarRegistrosAnteriores(arquivo, *identidade);
    try {
        zip::WriteReuseRecord(registro_, registro);
    } catch (const std::exception &e) {
        return e.what();
    }
    // Listed only once the write has succeeded; a record that failed to write is never refreshed
    // later.
    registrosDoArquivo_.emplace_back(registro_, registro.key);
    return {};
}

// For a different archive, the list starts over and the old record files stay on disk. For the
// same archive, each earlier record is reread. If it still names this archive and the last commit
// appended, it gets the new file identity. In every other case, including a failed read or write,
// the record file is deleted.
void ArquivadorZip::AtualizarRegistrosAnteriores(const std::filesystem::path &arquivo,
                                                 const platform::FileIdentity &identidade) {
    if (arquivo != arquivoDosRegistros_) {
        arquivoDosRegistros_ = arquivo;
        registrosDoArquivo_.clear();
        return;
    }
    // Their entries are where they were only when the add appended; otherwise they describe nothing any more.
    for (const auto &[registro, chave] : registrosDoArquivo_) {
        std::string recusa;
        std::optional<zip::TReuseRecord> anterior = zip::ReadReuseRecord(registro, chave, recusa);
        try {
            if (anterior && anterior->archive == arquivo.string() && zip_.LastCommitAppended()) {
                anterior->identity = identidade;
                zip::WriteReuseRecord(registro, *anterior);
                continue;
            }
        } catch (const std::exception &) {
        }
        std::error_code ignorado;
        std::filesystem::remove(registro, ignorado);
    }
}

// Only the record files and the list are cleared; arquivoDosRegistros_ stays, so the next record
// for this archive starts a new list for it.
void ArquivadorZip::DescartarRegistrosAnteriores() {
    for (const auto &registro : registrosDoArquivo_) {
        std::error_code ignorado;
        std::filesystem::remove(registro.first, ignorado);
    }
    registrosDoArquivo_.clear();
}

// Also removes the record this add was prepared from, at registro_, and drops the pending record,
// so a later GravarRegistroReaproveitamento writes nothing.
void ArquivadorZip::DescartarRegistroReaproveitamento() {
    DescartarRegistrosAnteriores();
    pendente_.reset();
    std::error_code ignorado;
    if (!registro_.empty())
        std::filesystem::remove(registro_, ignorado);
}

} // namespace tarvo::run
