// Uploads one file to an S3 bucket the way a run does (ClienteS3 with the program's defaults: multipart above
// 64 MiB in 64 MiB parts, Content-MD5 per part, the size checked after) and prints the seconds it took.
//   bench_s3_upload ENDPOINT BUCKET KEY FILE   (keys from S3_ACCESS_KEY and S3_SECRET_KEY; S3_PARTE_MIB and
//   S3_LIMIAR_MIB change the part size and the multipart threshold, for comparing them)
#include "delivery/ClienteS3.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s ENDPOINT BUCKET KEY FILE\n", argv[0]);
        return 2;
    }
    tarvo::delivery::ConfiguracaoDestino d;
    d.endpoint = argv[1];
    d.bucket = argv[2];
    d.chaveAcesso = std::getenv("S3_ACCESS_KEY") ? std::getenv("S3_ACCESS_KEY") : "";
    d.chaveSecreta = std::getenv("S3_SECRET_KEY") ? std::getenv("S3_SECRET_KEY") : "";
    d.ativo = true;
    try {
        tarvo::delivery::OpcoesS3 opcoes;
        if (const char *v = std::getenv("S3_PARTE_MIB"))
            opcoes.tamanhoParte = std::atoll(v) << 20;
        if (const char *v = std::getenv("S3_LIMIAR_MIB"))
            opcoes.limiarMultipart = std::atoll(v) << 20;
        tarvo::delivery::ClienteS3 cliente(d, {}, opcoes);
        const auto inicio = std::chrono::steady_clock::now();
        const int64_t bytes = cliente.Enviar(argv[4], argv[3]);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
        std::printf("%.3f %lld\n", s, static_cast<long long>(bytes));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
