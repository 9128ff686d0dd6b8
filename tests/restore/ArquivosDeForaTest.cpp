// Archives the program did not write, placed in the job's folder: those of other writers (Python's zipfile, zip,
// 7-Zip) are points of their own and come back whole; a hostile archive's names never leave the target; a link
// in the target is never crossed; a damaged entry among good ones leaves no file behind; a restore killed
// midway leaves only whole files.
#include "ApoioRestauracao.h"

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace tarvo;
using namespace tarvo::testing;

namespace {

#ifdef TARVO_EXE

constexpr time_t kMomento = 1710513006;

struct ArquivosDeFora : ProgramaRestauracao {
    fs::path alvo;
    void SetUp() override {
        ProgramaRestauracao::SetUp();
        alvo = dir / "alvo";
    }
};

TEST_F(ArquivosDeFora, OtherWritersArchivesAreListedAndRestored) {
    // Python's zipfile: deflated, an empty file, a folder entry.
    Python("import sys, zipfile\n"
           "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
           "    z.writestr(zipfile.ZipInfo('outro/py.txt', (2024, 3, 15, 14, 30, 6)), 'do python ' * 100)\n"
           "    z.writestr(zipfile.ZipInfo('outro/vazio.txt', (2024, 3, 15, 14, 30, 8)), '')\n"
           "    z.writestr(zipfile.ZipInfo('outro/pasta/', (2024, 3, 15, 14, 30, 8)), '')\n",
           destino / "20200101000000_dados.zip");
    // zip and 7-Zip, from a folder of their own: zip keeps the Unix mode and the exact time.
    const fs::path fonte = dir / "fonte";
    fs::create_directories(fonte / "outro");
    WriteFileBytes(fonte / "outro/zip.txt", "do zip");
    fs::permissions(fonte / "outro/zip.txt", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    DefinirModificacao(fonte / "outro/zip.txt", kMomento + 1);
    WriteFileBytes(fonte / "outro/7z.txt", std::string(50000, '7'));
    DefinirModificacao(fonte / "outro/7z.txt", kMomento + 2);
    ProgramResult r =
        RunProgram({"zip", "-q", (destino / "20200102000000_dados.zip").string(), "outro/zip.txt"}, fonte);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = RunProgram({"7z", "a", "-tzip", (destino / "20200103000000_dados.zip").string(), "outro/7z.txt"}, fonte);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;

    r = Programa({"--backups", "1"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "20200101000000\tlocal\t1\t3\t1000\n"
                     "20200102000000\tlocal\t1\t1\t6\n"
                     "20200103000000\tlocal\t1\t1\t50000\n");
    r = Programa({"--versoes", "1", "outro"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("outro/zip.txt\t20200102000000\t6\t"), std::string::npos) << r.out;

    for (const char *ponto : {"20200101000000", "20200102000000", "20200103000000"}) {
        r = Programa({"--restaurar", "1", "--de", ponto, "--para", alvo.string()});
        EXPECT_EQ(r.exitCode, 0) << ponto << "\n" << r.out << r.err;
    }
    const auto arvore = LerArvore(alvo);
    ASSERT_EQ(arvore.count("outro/py.txt"), 1u);
    EXPECT_EQ(arvore.at("outro/py.txt").bytes, [] {
        std::string s;
        for (int i = 0; i < 100; ++i)
            s += "do python ";
        return s;
    }());
    EXPECT_EQ(arvore.at("outro/vazio.txt").bytes, "");
    EXPECT_TRUE(fs::is_directory(alvo / "outro/pasta"));
    const auto fonteLida = LerArvore(fonte);
    EXPECT_EQ(arvore.at("outro/zip.txt"), fonteLida.at("outro/zip.txt")) << "bytes, mode 0640 and exact time";
    EXPECT_EQ(arvore.at("outro/7z.txt").bytes, fonteLida.at("outro/7z.txt").bytes);
    EXPECT_EQ(arvore.at("outro/7z.txt").modificado, kMomento + 2);
}

TEST_F(ArquivosDeFora, AnOffSiteTargetThatCannotBeListedIsNamedAndTheLocalPointsListed) {
    Python("import sys, zipfile\n"
           "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
           "    z.writestr('a.txt', 'a')\n",
           destino / "20200101000000_dados.zip");
    {
        store::JobStore dados(programa);
        dados.AbrirArquivosDados(true);
        auto &t = dados.Destinos();
        t.Insert();
        t.SetInteger("IDDestino", 1);
        t.SetString("Tipo", "S3");
        t.SetString("Endpoint", "http://127.0.0.1:1");
        t.SetString("Bucket", "copias");
        t.SetBoolean("Ativo", true);
        t.Post();
        dados.AbrirArquivosDados(false);
    }
    ProgramResult r = Programa({"--backups", "1"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "20200101000000\tlocal\t1\t1\t1\n");
    EXPECT_NE(r.err.find("copias"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("não puderam ser listadas"), std::string::npos) << r.err;
}

TEST_F(ArquivosDeFora, AnArchiveThatCannotBeReadIsNamed) {
    Python("import sys, zipfile\n"
           "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
           "    z.writestr('a.txt', 'a')\n",
           destino / "20200101000000_dados.zip");
    WriteFileBytes(destino / "20200102000000_dados.zip", "isto não é um arquivo zip");
    for (const char *comando : {"--backups", "--versoes"}) {
        const ProgramResult r = Programa({comando, "1"});
        EXPECT_EQ(r.exitCode, 3) << comando << "\n" << r.err;
        EXPECT_NE(r.err.find("Backup ilegível: " + (destino / "20200102000000_dados.zip").string()), std::string::npos)
            << r.err;
    }
    const ProgramResult r = Programa({"--restaurar", "1", "--de", "20200101000000", "--para", (dir / "alvo").string()});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(ReadFileBytes(dir / "alvo/a.txt"), "a");
}

TEST_F(ArquivosDeFora, HostileNamesAreRefusedAndNamed) {
    Python("import sys, zipfile\n"
           "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
           "    for nome in ['../fora.txt', '/absoluto.txt', 'a/../../fora2.txt', 'ok.txt', 'b/./c.txt']:\n"
           "        z.writestr(zipfile.ZipInfo(nome), 'conteúdo de ' + nome)\n",
           destino / "20190101000000_dados.zip");
    const ProgramResult r = Programa({"--restaurar", "1", "--para", alvo.string()});
    EXPECT_EQ(r.exitCode, 3) << r.out << r.err;
    EXPECT_EQ(LerArvore(dir.path()).count("alvo/ok.txt"), 1u);
    for (const auto &[nome, arquivo] : LerArvore(dir.path()))
        EXPECT_TRUE(nome.rfind("alvo/", 0) != 0 || nome == "alvo/ok.txt") << nome;
    EXPECT_FALSE(fs::exists(dir / "fora.txt"));
    EXPECT_FALSE(fs::exists(dir / "fora2.txt"));
    EXPECT_FALSE(fs::exists("/absoluto.txt"));
    for (const char *nome : {"../fora.txt", "/absoluto.txt", "a/../../fora2.txt", "b/./c.txt"})
        EXPECT_NE(r.out.find(std::string("): ") + nome), std::string::npos) << nome << "\n" << r.out;
}

TEST_F(ArquivosDeFora, ALinkInTheTargetIsNeverCrossed) {
    Python("import sys, zipfile\n"
           "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
           "    z.writestr('pasta/dentro.txt', 'novo')\n"
           "    z.writestr('arquivo.txt', 'novo')\n",
           destino / "20190101000000_dados.zip");
    const fs::path fora = dir / "fora";
    fs::create_directories(fora);
    fs::create_directories(alvo);
    WriteFileBytes(fora / "alvo.txt", "de fora");
    fs::create_directory_symlink(fora, alvo / "pasta");
    fs::create_symlink(fora / "alvo.txt", alvo / "arquivo.txt");
    for (const char *escolha : {"manter", "substituir", "ambos"}) {
        const ProgramResult r = Programa({"--restaurar", "1", "--para", alvo.string(), "--se-existir", escolha});
        EXPECT_EQ(r.exitCode, 3) << escolha << "\n" << r.out << r.err;
        EXPECT_NE(r.out.find("link simbólico"), std::string::npos) << r.out;
        EXPECT_EQ(LerArvore(fora).size(), 1u);
        EXPECT_EQ(ReadFileBytes(fora / "alvo.txt"), "de fora");
        EXPECT_TRUE(fs::is_symlink(alvo / "arquivo.txt"));
        EXPECT_EQ(LerArvore(alvo).size(), 2u) << "the two links and nothing else";
    }
}

TEST_F(ArquivosDeFora, ADamagedEntryLeavesNoFileAndIsNamed) {
    const fs::path arquivo = destino / "20180101000000_dados.zip";
    Python("import sys, zipfile\n"
           "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
           "    for n in '123':\n"
           "        z.writestr('d/' + n + '.txt', n * 1000)\n",
           arquivo);
    std::string bytes = ReadFileBytes(arquivo);
    const size_t meio = bytes.find(std::string(1000, '2'));
    ASSERT_NE(meio, std::string::npos);
    bytes[meio + 500] = 'X';
    WriteFileBytes(arquivo, bytes);

    const ProgramResult r = Programa({"--restaurar", "1", "--para", alvo.string()});
    EXPECT_EQ(r.exitCode, 3) << r.out << r.err;
    const auto arvore = LerArvore(alvo);
    EXPECT_EQ(arvore.size(), 2u);
    EXPECT_EQ(arvore.count("d/1.txt"), 1u);
    EXPECT_EQ(arvore.count("d/3.txt"), 1u);
    for (const auto &e : fs::directory_iterator(alvo / "d"))
        EXPECT_EQ(e.path().filename().string().find(".tarvo"), std::string::npos);
    EXPECT_NE(r.out.find("Danificado"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("d/2.txt"), std::string::npos) << r.out;
}

TEST_F(ArquivosDeFora, AKilledRestoreLeavesOnlyWholeFiles) {
    Python("import sys, zipfile, random\n"
           "r = random.Random(7)\n"
           "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
           "    for n in range(12):\n"
           "        z.writestr('grande/%02d.bin' % n, r.randbytes(4 << 20))\n",
           destino / "20170101000000_dados.zip");
    const std::string exe = (programa / "TarvoBackup").string();
    const std::string para = alvo.string();
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (::chdir(programa.c_str()) != 0)
            ::_exit(127);
        const int nulo = ::open("/dev/null", O_WRONLY);
        ::dup2(nulo, 1);
        ::dup2(nulo, 2);
        ::execl(exe.c_str(), exe.c_str(), "--restaurar", "1", "--para", para.c_str(), static_cast<char *>(nullptr));
        ::_exit(127);
    }
    // Killed as soon as its first file is in place: the others are being written or not begun.
    const bool algum = tarvo::testing::EsperarAte(
        [&] {
            std::error_code ec;
            return fs::exists(alvo / "grande/00.bin", ec);
        },
        std::chrono::seconds(60), std::chrono::microseconds(200));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(algum);
    EXPECT_TRUE(WIFSIGNALED(status)) << "the restore ended before it was killed";

    const std::string lido = ReadFileBytes(destino / "20170101000000_dados.zip");
    const auto arvore = LerArvore(alvo);
    EXPECT_LT(arvore.size(), 12u);
    for (const auto &[nome, arquivo] : arvore) {
        ASSERT_EQ(nome.rfind("grande/", 0), 0u) << nome;
        EXPECT_EQ(arquivo.bytes.size(), size_t(4) << 20) << nome;
        // Stored entries: each file's bytes lie in the archive as they are.
        EXPECT_NE(lido.find(arquivo.bytes.substr(0, 4096)), std::string::npos) << nome;
    }
}

#endif

} // namespace
