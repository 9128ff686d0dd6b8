// A file system without unnamed files (O_TMPFILE refused, as on FAT or some network file systems): files are
// written under a hidden name and renamed into place once whole; a damaged entry leaves nothing behind, neither
// the file nor its hidden name, and an existing file is kept or replaced as asked. A hidden file is locked while
// it is written: one a killed restore left is removed by the next restore into its folder and named in the log;
// a link with its name, another user's file, a folder, a near name and one a live restore holds are not.
#include "restore/Restauracao.h"

#include "platform/FileLock.h"
#include "restore/TemporarioRestauro.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace tarvo;
using namespace tarvo::testing;

namespace {

std::atomic<int> aberturas{0};

int SemArquivosSemNome(int) {
    ++aberturas;
    errno = EOPNOTSUPP;
    return -1;
}

struct SemArquivoSemNome : ::testing::Test {
    TempDir dir;
    fs::path arquivo = dir / "20240101000000_dados.zip";
    fs::path alvo = dir / "alvo";

    void SetUp() override {
        aberturas = 0;
        restore::SetAbrirSemNome(SemArquivosSemNome);
        // Stored (not deflated) so that a byte of "estragado.txt" can be changed where its data lies.
        const std::string script = "import sys, zipfile\n"
                                   "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_STORED) as z:\n"
                                   "    z.writestr('p/a.txt', 'conteúdo de a')\n"
                                   "    z.writestr('p/estragado.txt', 'XXXXXXXXXXXXXXXX')\n"
                                   "    z.writestr('p/sub/b.txt', 'b' * 70000)\n";
        const ProgramResult r = RunProgram({"/usr/bin/python3", "-c", script, arquivo.string()});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        std::string bytes = ReadFileBytes(arquivo);
        const size_t dados = bytes.find("XXXXXXXXXXXXXXXX");
        ASSERT_NE(dados, std::string::npos);
        bytes[dados + 3] = 'Y';
        WriteFileBytes(arquivo, bytes);
    }
    void TearDown() override { restore::SetAbrirSemNome(nullptr); }

    restore::TotaisRestauracao Restaurar(restore::SeExistir seExistir, std::string &log) {
        const restore::Catalogo catalogo = restore::Catalogo::Ler({{"20240101000000", {arquivo.string()}, {}}});
        restore::PedidoRestauracao pedido;
        pedido.para = alvo;
        pedido.seExistir = seExistir;
        return restore::Restaurar(catalogo, pedido, [&](const std::string &m, int) { log += m + "\n"; });
    }

    std::vector<std::string> Ocultos() {
        std::vector<std::string> nomes;
        for (const auto &e : fs::recursive_directory_iterator(alvo))
            if (e.path().filename().string().rfind(".tarvo-", 0) == 0)
                nomes.push_back(e.path().string());
        return nomes;
    }
};

TEST_F(SemArquivoSemNome, WholeFilesUnderTheirNamesAndNothingOfADamagedOne) {
    std::string log;
    const restore::TotaisRestauracao totais = Restaurar(restore::SeExistir::Manter, log);
    EXPECT_EQ(aberturas, 3) << "every file took the way without unnamed files";
    EXPECT_EQ(totais.restaurados, 2u) << log;
    EXPECT_EQ(totais.danificados, 1u) << log;
    EXPECT_EQ(ReadFileBytes(alvo / "p/a.txt"), "conteúdo de a");
    EXPECT_EQ(ReadFileBytes(alvo / "p/sub/b.txt"), std::string(70000, 'b'));
    EXPECT_FALSE(fs::exists(alvo / "p/estragado.txt"));
    EXPECT_EQ(Ocultos(), std::vector<std::string>{});
    EXPECT_NE(log.find("p/estragado.txt"), std::string::npos) << log;
}

TEST_F(SemArquivoSemNome, AnExistingFileIsKeptOrReplacedAsAsked) {
    fs::create_directories(alvo / "p");
    struct Caso {
        restore::SeExistir seExistir;
        const char *esperado;
        uint64_t restaurados, mantidos;
    };
    for (const Caso &caso : {Caso{restore::SeExistir::Manter, "o que havia", 1, 1},
                             Caso{restore::SeExistir::Substituir, "conteúdo de a", 2, 0}}) {
        WriteFileBytes(alvo / "p/a.txt", "o que havia");
        fs::remove_all(alvo / "p/sub");
        std::string log;
        const restore::TotaisRestauracao totais = Restaurar(caso.seExistir, log);
        EXPECT_EQ(ReadFileBytes(alvo / "p/a.txt"), caso.esperado) << log;
        EXPECT_EQ(totais.restaurados, caso.restaurados) << log;
        EXPECT_EQ(totais.mantidos, caso.mantidos) << log;
        EXPECT_EQ(Ocultos(), std::vector<std::string>{});
    }
}

// A restore in another process at work on its hidden file: it made and locked it, and stops there until killed.
struct RestauroVivo {
    pid_t pid = -1;
    std::string nome;

    explicit RestauroVivo(const fs::path &pasta) {
        int canal[2];
        if (::pipe(canal) != 0)
            return;
        pid = ::fork();
        if (pid == 0) {
            ::close(canal[0]);
            const int fd = ::open(pasta.c_str(), O_RDONLY | O_DIRECTORY);
            std::string criado;
            platform::FileLock trava;
            const int saida = fd >= 0 ? restore::CriarTemporarioRestauro(fd, criado, trava) : -1;
            if (saida < 0 || ::write(saida, "metade", 6) != 6)
                ::_exit(1);
            criado += "\n";
            if (::write(canal[1], criado.data(), criado.size()) != ssize_t(criado.size()))
                ::_exit(1);
            for (;;)
                ::pause();
        }
        ::close(canal[1]);
        char c;
        while (::read(canal[0], &c, 1) == 1 && c != '\n')
            nome.push_back(c);
        ::close(canal[0]);
    }
    void Matar() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            pid = -1;
        }
    }
    ~RestauroVivo() { Matar(); }
};

TEST_F(SemArquivoSemNome, AHiddenFileIsRemovedOnlyWhenOursAndAbandoned) {
    const fs::path p = alvo / "p";
    fs::create_directories(p);
    TempDir fora;
    WriteFileBytes(fora / "alheio", "fora do alvo");
    WriteFileBytes(p / ".tarvo-restauro-4242-7", "deixado por um restauro morto");
    fs::create_symlink(fora / "alheio", p / ".tarvo-restauro-4242-8");
    // Another user's file can be made only by root; otherwise this one is ours and goes like the first.
    const bool outroUsuario = ::geteuid() == 0;
    WriteFileBytes(p / ".tarvo-restauro-4242-9", "de outro usuário");
    if (outroUsuario) {
        ASSERT_EQ(::chown((p / ".tarvo-restauro-4242-9").c_str(), 65534, 65534), 0);
    }
    fs::create_directories(p / ".tarvo-restauro-4242-10");
    WriteFileBytes(p / ".tarvo-restauro-4242-11x", "nome parecido");
    WriteFileBytes(p / ".tarvo-restauro--1", "nome parecido");

    RestauroVivo vivo(p);
    ASSERT_GT(vivo.pid, 0);
    ASSERT_TRUE(restore::NomeTemporarioRestauro(vivo.nome)) << vivo.nome;
    ASSERT_TRUE(fs::exists(p / vivo.nome));

    std::string log;
    Restaurar(restore::SeExistir::Manter, log);
    EXPECT_FALSE(fs::exists(p / ".tarvo-restauro-4242-7"));
    EXPECT_NE(log.find("Removido o arquivo temporário de uma restauração interrompida: " + (p / "").string() +
                       ".tarvo-restauro-4242-7"),
              std::string::npos)
        << log;
    EXPECT_TRUE(fs::is_symlink(p / ".tarvo-restauro-4242-8"));
    EXPECT_EQ(ReadFileBytes(fora / "alheio"), "fora do alvo");
    EXPECT_EQ(fs::exists(p / ".tarvo-restauro-4242-9"), outroUsuario);
    EXPECT_TRUE(fs::is_directory(p / ".tarvo-restauro-4242-10"));
    EXPECT_TRUE(fs::exists(p / ".tarvo-restauro-4242-11x"));
    EXPECT_TRUE(fs::exists(p / ".tarvo-restauro--1"));
    EXPECT_EQ(ReadFileBytes(p / vivo.nome), "metade") << "a live restore's file stays";
    EXPECT_EQ(log.find(vivo.nome), std::string::npos) << log;

    // Killed: its lock goes with it, and the next restore into the folder removes what it left.
    vivo.Matar();
    log.clear();
    Restaurar(restore::SeExistir::Manter, log);
    EXPECT_FALSE(fs::exists(p / vivo.nome)) << log;
    EXPECT_NE(log.find(vivo.nome), std::string::npos) << log;
    EXPECT_EQ(ReadFileBytes(alvo / "p/a.txt"), "conteúdo de a");
}

} // namespace
