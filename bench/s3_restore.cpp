// Restores one stored path of a job's copy on an S3 bucket the way `--restaurar` does when the local archive is
// gone (the copies listed by session::CopiasS3, the catalog read from the copy's directory with ranged GETs, then
// the one entry), and prints the bytes the server sent for each step.
//   bench_s3_restore ENDPOINT BUCKET PREFIX DESTINATION_NAME STORED_PATH TARGET_DIR
//   (keys from S3_ACCESS_KEY and S3_SECRET_KEY). Exit 0 when the path was restored, 1 otherwise.
#include "restore/Catalogo.h"
#include "restore/Restauracao.h"
#include "session/CopiasS3.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace tarvo;

int main(int argc, char **argv) {
    if (argc != 7) {
        std::fprintf(stderr, "usage: %s ENDPOINT BUCKET PREFIX DESTINATION_NAME STORED_PATH TARGET_DIR\n", argv[0]);
        return 2;
    }
    delivery::ConfiguracaoDestino d;
    d.tipo = "S3";
    d.endpoint = argv[1];
    d.bucket = argv[2];
    d.prefixo = argv[3];
    d.chaveAcesso = std::getenv("S3_ACCESS_KEY") ? std::getenv("S3_ACCESS_KEY") : "";
    d.chaveSecreta = std::getenv("S3_SECRET_KEY") ? std::getenv("S3_SECRET_KEY") : "";
    d.ativo = true;
    bool falhou = false;
    auto copias = std::make_shared<session::CopiasS3>(std::vector{d}, argv[4], [&](const std::string &aviso) {
        std::fprintf(stderr, "%s\n", aviso.c_str());
        falhou = true;
    });
    std::vector<restore::PontoBackup> pontos;
    copias->JuntarPontos(pontos, 0, {});
    if (falhou || pontos.size() != 1 || pontos[0].arquivos.size() != 1) {
        std::fprintf(stderr, "expected one copy on the bucket, found %zu points\n", pontos.size());
        return 1;
    }
    const restore::Catalogo catalogo = restore::Catalogo::Ler(pontos, {}, std::nullopt, nullptr, copias);
    const uint64_t diretorio = copias->BytesBaixados();
    for (const restore::ArquivoIlegivel &i : catalogo.Ilegiveis())
        std::fprintf(stderr, "%s: %s\n", i.arquivo.c_str(), i.motivo.c_str());

    restore::PedidoRestauracao pedido;
    pedido.caminhos = {argv[5]};
    pedido.para = argv[6];
    const restore::TotaisRestauracao totais = restore::Restaurar(
        catalogo, pedido, [](const std::string &m, int) { std::fprintf(stderr, "%s\n", m.c_str()); });
    const uint64_t restauracao = copias->BytesBaixados() - diretorio;
    std::printf("directory %llu bytes, restore %llu bytes, total %llu bytes, restored %llu file(s) of %llu bytes\n",
                static_cast<unsigned long long>(diretorio), static_cast<unsigned long long>(restauracao),
                static_cast<unsigned long long>(diretorio + restauracao),
                static_cast<unsigned long long>(totais.restaurados), static_cast<unsigned long long>(totais.bytes));
    return totais.restaurados == 1 && totais.erros == 0 && totais.danificados == 0 ? 0 : 1;
}
