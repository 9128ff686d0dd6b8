#pragma once
// The archive writer as the run uses it: one object for every archive of the program, with the writer's own
// setting names. The program's writer is the ZIP archiver (ArquivadorZip); tests drive the run with others.
//
// Event contract: every add opens with an overall-progress report; inside an add each block's file progress
// comes before its overall progress; a handler that sets the cancel flag stops the add, which then leaves the
// archive as it was before the add and raises no error, and no further overall-progress report follows for
// that add. A file that cannot be processed is reported through OnProcessFileFailure and skipped. An add whose
// archive cannot be written (full disk, file size limit) leaves the archive as it was before the add and raises
// an error that names the archive and the reason.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "zip/ArchiveCheck.h"

namespace tarvo::run {

enum class StorePathMode { spFullPath, spNoPath };

class Arquivador {
public:
    virtual ~Arquivador() = default;

    virtual void SetFileName(const std::string &fileName) = 0;
    virtual std::string FileName() const = 0;
    virtual void SetBaseDir(const std::string &baseDir) = 0;
    virtual void SetFileMasks(const std::vector<std::string> &masks) = 0;
    virtual void SetRecurse(bool recurse) = 0;
    virtual void SetStorePath(StorePathMode mode) = 0;

    virtual bool IsOpen() const = 0;
    // Opens FileName to add to it, or (create) makes a new archive there.
    virtual void Open(bool create) = 0;
    // Adds the files selected by BaseDir, FileMasks and Recurse.
    virtual void AddFromMasks() = 0;
    virtual void Close() = 0;
    // Entries of the open archive (0 when none is open).
    virtual int Count() const = 0;
    // The files the last AddFromMasks found: stored by it, or already in the archive as they are.
    virtual int ArquivosEncontrados() const = 0;
    // Whether the selection's source is there: the folder BaseDir for a folder selection; for a single file
    // (no BaseDir) that file, unless its name holds wildcards, whose matches only the add can tell.
    virtual bool OrigemPresente() const = 0;
    // The files and bytes the add under way writes, known from its first overall-progress report after the
    // files are collected; 0 while unknown (a writer that cannot tell).
    virtual int ArquivosDaAdicao() const { return 0; }
    virtual uint64_t BytesDaAdicao() const { return 0; }

    // Reuse of unchanged files (a writer that cannot reuse leaves all of it alone). Before an add: the record
    // `arquivo` of the last good archive of the same files, for `chave`; the add then copies the entries of
    // the files it finds unchanged. True when it will; else `motivo` tells why not, for the log (empty when
    // there is simply no record yet).
    virtual bool PrepararReaproveitamento(const std::filesystem::path &, const std::string &, std::string &motivo) {
        motivo.clear();
        return false;
    }
    // After an add: the files it copied and the files it compressed.
    virtual int ArquivosReaproveitados() const { return 0; }
    virtual int ArquivosComprimidos() const { return 0; }
    // The entries the last add copied, for the check after writing.
    virtual std::vector<zip::TCopiedEntry> EntradasCopiadas() const { return {}; }
    // Once the archive the last add wrote has passed the check: writes its record for the next run (nothing
    // when the add was not prepared for reuse). Returns the reason it could not be written (empty: written).
    virtual std::string GravarRegistroReaproveitamento() { return {}; }
    // Once that archive failed the check: the record it was made from is removed, so the next run compresses
    // every file again rather than copy what may be the damage.
    virtual void DescartarRegistroReaproveitamento() {}

    std::function<void(double progress, bool &cancel)> OnOverallProgress;
    std::function<void(const std::string &fileName, double progress, bool &cancel)> OnFileProgress;
    std::function<void(const std::string &fileName, const std::string &message)> OnProcessFileFailure;
    // Something the log should show although nothing failed (a name stored in another form).
    std::function<void(const std::string &fileName, const std::string &message)> OnAviso;
    // A file that kept changing while it was read: the archive holds its last read, which may mix versions of
    // it, so it counts as a file left out of the backup.
    std::function<void(const std::string &fileName, const std::string &message)> OnArquivoAlterado;
};

} // namespace tarvo::run
