#pragma once
// The run's archive writer: the ZIP archiver "abzpr1", configured as the program uses it (Zip64 where needed,
// fastest compression, the component's other defaults), its three events handed to the run.
#include <optional>

#include "run/Arquivador.h"
#include "zip/ZipArchiver.h"

namespace tarvo::run {

class ArquivadorZip final : public Arquivador {
public:
    ArquivadorZip();

    void SetFileName(const std::string &fileName) override { zip_.FileName = fileName; }
    std::string FileName() const override { return zip_.FileName; }
    void SetBaseDir(const std::string &baseDir) override { zip_.BaseDir = baseDir; }
    void SetFileMasks(const std::vector<std::string> &masks) override { zip_.FileMasks = masks; }
    void SetRecurse(bool recurse) override { zip_.Options.Recurse = recurse; }
    void SetStorePath(StorePathMode mode) override;

    bool IsOpen() const override { return zip_.Active(); }
    void Open(bool create) override;
    void AddFromMasks() override;
    int ArquivosEncontrados() const override { return zip_.FilesFound(); }
    void Close() override { zip_.Close(); }
    int Count() const override { return zip_.Count(); }
    bool OrigemPresente() const override;
    int ArquivosDaAdicao() const override { return zip_.CommitFiles(); }
    uint64_t BytesDaAdicao() const override { return zip_.CommitBytes(); }

    bool PrepararReaproveitamento(const std::filesystem::path &arquivo, const std::string &chave,
                                  std::string &motivo) override;
    int ArquivosReaproveitados() const override { return reaproveitados_; }
    int ArquivosComprimidos() const override { return comprimidos_; }
    std::vector<zip::TCopiedEntry> EntradasCopiadas() const override { return copiadas_; }
    std::string GravarRegistroReaproveitamento() override;
    void DescartarRegistroReaproveitamento() override;

    zip::TZipArchiver &Zip() { return zip_; }

private:
    zip::TZipArchiver zip_;
    // The reuse of the add under way: where its record goes, and (after the add) the record and what it copied.
    std::filesystem::path registro_;
    std::string chave_;
    std::optional<zip::TReuseRecord> pendente_;
    std::vector<zip::TCopiedEntry> copiadas_;
    int reaproveitados_ = 0;
    int comprimidos_ = 0;
    // The records written for entries of the archive written last: a later entry of the same second adds to
    // that archive, and their record must then describe the archive as it is after that.
    std::filesystem::path arquivoDosRegistros_;
    std::vector<std::pair<std::filesystem::path, std::string>> registrosDoArquivo_; // file and key
    void AtualizarRegistrosAnteriores(const std::filesystem::path &arquivo, const platform::FileIdentity &identidade);
    void DescartarRegistrosAnteriores();
};

} // namespace tarvo::run
