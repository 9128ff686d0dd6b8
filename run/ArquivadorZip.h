#pragma once
// The run's archive writer: the ZIP archiver "abzpr1", configured as the program uses it (Zip64 where needed,
// fastest compression, the component's other defaults), its three events handed to the run.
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

    zip::TZipArchiver &Zip() { return zip_; }

private:
    zip::TZipArchiver zip_;
};

} // namespace tarvo::run
