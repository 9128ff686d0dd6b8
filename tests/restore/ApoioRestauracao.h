#pragma once
// A program folder with the real TarvoBackup and one job (ID 1) that backs up the folder "origem" with its
// subfolders into "destino/dados.zip"; helpers to run the program, to write archives with other tools, and to
// compare restored trees with their sources byte for byte, with times and modes.
#include "store/JobStore.h"
#include "support/EsperarAte.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace tarvo::testing {

struct ArquivoDaArvore {
    std::string bytes;
    mode_t modo = 0;
    time_t modificado = 0;
    bool operator==(const ArquivoDaArvore &o) const {
        return bytes == o.bytes && modo == o.modo && modificado == o.modificado;
    }
};

// Every regular file below `raiz` by its path relative to it; links are listed with the bytes "->target".
inline std::map<std::string, ArquivoDaArvore> LerArvore(const std::filesystem::path &raiz) {
    std::map<std::string, ArquivoDaArvore> arvore;
    if (!std::filesystem::exists(raiz))
        return arvore;
    for (auto it = std::filesystem::recursive_directory_iterator(raiz);
         it != std::filesystem::recursive_directory_iterator(); ++it) {
        struct stat st {};
        ::lstat(it->path().c_str(), &st);
        ArquivoDaArvore a;
        if (S_ISLNK(st.st_mode))
            a.bytes = "->" + std::filesystem::read_symlink(it->path()).string();
        else if (S_ISREG(st.st_mode))
            a.bytes = ReadFileBytes(it->path());
        else
            continue;
        a.modo = st.st_mode & 07777;
        a.modificado = st.st_mtime;
        arvore[std::filesystem::relative(it->path(), raiz).string()] = a;
    }
    return arvore;
}

inline void DefinirModificacao(const std::filesystem::path &arquivo, time_t quando) {
    struct timespec t[2] = {{quando, 0}, {quando, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, arquivo.c_str(), t, AT_SYMLINK_NOFOLLOW), 0) << arquivo;
}

struct ProgramaRestauracao : ::testing::Test {
    TempDir dir;
    std::filesystem::path programa, origem, destino;

    void SetUp() override {
        programa = dir / "programa";
        origem = dir / "origem";
        destino = dir / "destino";
        for (const auto &p : {programa, origem, destino})
            std::filesystem::create_directories(p);
#ifdef TARVO_EXE
        std::filesystem::copy_file(TARVO_EXE, programa / "TarvoBackup");
#endif
        store::JobStore store(programa);
        store.AbrirArquivosDados(true);
        auto &t = store.Trabalhos();
        t.Insert();
        t.SetInteger("IDTrabalho", 1);
        t.SetString("Descricao", "Origem");
        t.SetString("ArquivoSaida", (destino / "dados.zip").string());
        t.SetInteger("FileMaxCount", 100);
        t.Post();
        t.Locate("IDTrabalho", 1);
        auto &a = store.Arquivos();
        a.Insert();
        a.SetString("CaminhoArquivo", origem.string());
        a.SetBoolean("isPasta", true);
        a.SetBoolean("SubPastas", true);
        a.SetString("Mascara", "*");
        a.Post();
        store.AbrirArquivosDados(false);
    }

    ProgramResult Programa(std::vector<std::string> args) {
        args.insert(args.begin(), (programa / "TarvoBackup").string());
        return RunProgram(args, programa, std::chrono::seconds(120));
    }

    // A run of the job; the next one gets a later stamp (stamps count seconds).
    void Executar() {
        const ProgramResult r = Programa({"--executar", "1"});
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
        tarvo::testing::EsperarProximoSegundo();
    }

    void Escrever(const std::string &nome, const std::string &bytes, time_t modificado) {
        const std::filesystem::path p = origem / nome;
        std::filesystem::create_directories(p.parent_path());
        WriteFileBytes(p, bytes);
        DefinirModificacao(p, modificado);
    }

    // Runs Debian's Python with a script; the archive path is sys.argv[1].
    static void Python(const std::string &script, const std::filesystem::path &arquivo) {
        const ProgramResult r = RunProgram({"/usr/bin/python3", "-c", script, arquivo.string()});
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
};

} // namespace tarvo::testing
