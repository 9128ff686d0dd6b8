// One program per data folder: the first start holds the folder and answers a later start's request over the
// folder's socket; whatever else arrives there is refused with a reason, within a bounded time.
#include "session/InstanciaUnica.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace tarvo::session;
using tarvo::testing::TempDir;

namespace {

// Waits until a connection is waiting on the first program's socket, then answers it.
std::optional<PedidoInstancia> AtenderQuandoChegar(InstanciaUnica &primeira, std::string &recusa,
                                                   std::chrono::milliseconds limite = std::chrono::milliseconds(500)) {
    pollfd p{primeira.Descritor(), POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 5000), 1) << "nobody connected";
    return primeira.Atender(recusa, limite);
}

// A raw client of the socket that sends `bytes` and keeps the connection open until it is destroyed.
class ClienteCru {
public:
    ClienteCru(const std::filesystem::path &pasta, const std::string &bytes) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un sun{};
        sun.sun_family = AF_UNIX;
        const std::string caminho = (pasta / InstanciaUnica::kArquivoCanal).string();
        std::memcpy(sun.sun_path, caminho.c_str(), caminho.size() + 1);
        EXPECT_EQ(::connect(fd_, reinterpret_cast<const sockaddr *>(&sun), sizeof(sun)), 0);
        if (!bytes.empty()) {
            EXPECT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
        }
    }
    void Fechar() {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }
    ~ClienteCru() { Fechar(); }

private:
    int fd_ = -1;
};

TEST(InstanciaUnicaTest, ALaterStartHandsItsRequestToTheFirstAndTheFolderIsFreeOnceTheFirstEnds) {
    TempDir pasta;
    auto primeira = std::make_unique<InstanciaUnica>(InstanciaUnica::Tomar(pasta.path()));
    ASSERT_TRUE(primeira->Primeira());
    ASSERT_GE(primeira->Descritor(), 0);
    EXPECT_EQ(std::filesystem::status(pasta / InstanciaUnica::kArquivoCanal).permissions() &
                  (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
              std::filesystem::perms::none);

    for (PedidoInstancia pedido : {PedidoInstancia::Mostrar, PedidoInstancia::Autorun}) {
        InstanciaUnica segunda = InstanciaUnica::Tomar(pasta.path());
        EXPECT_FALSE(segunda.Primeira());
        EXPECT_EQ(segunda.Descritor(), -1);
        auto entregue = std::async(std::launch::async, [&] { return InstanciaUnica::Entregar(pasta.path(), pedido); });
        std::string recusa;
        EXPECT_EQ(AtenderQuandoChegar(*primeira, recusa), pedido);
        EXPECT_EQ(recusa, "");
        EXPECT_TRUE(entregue.get());
    }
    // Nobody waiting: nothing, and no refusal.
    std::string recusa;
    EXPECT_EQ(primeira->Atender(recusa), std::nullopt);
    EXPECT_EQ(recusa, "");

    // The first ends; the socket file it leaves is taken over by the next first start.
    primeira.reset();
    EXPECT_FALSE(InstanciaUnica::Entregar(pasta.path(), PedidoInstancia::Mostrar, std::chrono::milliseconds(200)));
    InstanciaUnica nova = InstanciaUnica::Tomar(pasta.path());
    EXPECT_TRUE(nova.Primeira());
}

TEST(InstanciaUnicaTest, AnythingButAShortKnownLineIsRefusedInBoundedTimeAndTheNextRequestIsServed) {
    TempDir pasta;
    InstanciaUnica primeira = InstanciaUnica::Tomar(pasta.path());
    ASSERT_TRUE(primeira.Primeira());
    struct Caso {
        const char *nome;
        std::string bytes;
        bool fechar;
        const char *recusa;
    } casos[] = {
        {"desconhecido", "apagar\n", false, "pedido desconhecido"},
        {"sem fim de linha", "mostrar", false, "o pedido não chegou a tempo"},
        {"longo", std::string(4096, 'm'), false, "pedido longo demais"},
        {"mudo", "", false, "o pedido não chegou a tempo"},
        {"fechado", "mos", true, "a conexão terminou antes do pedido"},
        {"duas linhas", "mostrar\nautorun\n", false, "pedido desconhecido"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        ClienteCru cliente(pasta.path(), c.bytes);
        if (c.fechar)
            cliente.Fechar();
        std::string recusa;
        const auto inicio = std::chrono::steady_clock::now();
        EXPECT_EQ(AtenderQuandoChegar(primeira, recusa, std::chrono::milliseconds(200)), std::nullopt);
        EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(2));
        EXPECT_EQ(recusa, c.recusa);
    }
    auto entregue = std::async(std::launch::async,
                               [&] { return InstanciaUnica::Entregar(pasta.path(), PedidoInstancia::Mostrar); });
    std::string recusa;
    EXPECT_EQ(AtenderQuandoChegar(primeira, recusa), PedidoInstancia::Mostrar);
    EXPECT_TRUE(entregue.get());
}

TEST(InstanciaUnicaTest, WhatLiesAtTheSocketsNameIsReplacedNeverFollowedAndALongFolderPathWorks) {
    TempDir pasta;
    // A link in the socket's place, pointing at a file of the person's: the link goes, the file stays.
    const auto alvo = pasta / "importante.txt";
    tarvo::testing::WriteFileBytes(alvo, "dados");
    std::filesystem::create_symlink(alvo, pasta / InstanciaUnica::kArquivoCanal);
    {
        InstanciaUnica primeira = InstanciaUnica::Tomar(pasta.path());
        ASSERT_TRUE(primeira.Primeira());
        EXPECT_EQ(tarvo::testing::ReadFileBytes(alvo), "dados");
        EXPECT_TRUE(std::filesystem::is_socket(std::filesystem::symlink_status(pasta / InstanciaUnica::kArquivoCanal)));
    }

    // A data folder deeper than a socket address can name.
    std::filesystem::path funda = pasta.path();
    while (funda.string().size() < 200)
        funda /= "uma-pasta-de-dados-bem-funda";
    std::filesystem::create_directories(funda);
    InstanciaUnica primeira = InstanciaUnica::Tomar(funda);
    ASSERT_TRUE(primeira.Primeira());
    EXPECT_TRUE(std::filesystem::is_socket(funda / InstanciaUnica::kArquivoCanal));
    auto entregue =
        std::async(std::launch::async, [&] { return InstanciaUnica::Entregar(funda, PedidoInstancia::Autorun); });
    std::string recusa;
    EXPECT_EQ(AtenderQuandoChegar(primeira, recusa), PedidoInstancia::Autorun);
    EXPECT_TRUE(entregue.get());
}

} // namespace
