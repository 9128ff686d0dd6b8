#pragma once
// An off-site target as kept in Destinos.xml (one row each): an S3-compatible bucket that every new archive is
// also copied to, and the rules that name the copies there. Read at the moment of each upload, like the other
// delivery settings; the secret key is plain here (it is protected only in the file).
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "store/Table.h"

namespace tarvo::delivery {

struct ConfiguracaoDestino {
    int32_t id = 0;           // IDDestino
    std::string tipo;         // Tipo: "S3"
    std::string endpoint;     // Endpoint: "http://host:port" or "https://host"
    std::string regiao;       // Regiao; empty means "us-east-1"
    std::string bucket;       // Bucket
    std::string prefixo;      // Prefixo: the "folder" of the copies in the bucket (may be empty)
    std::string chaveAcesso;  // ChaveAcesso
    std::string chaveSecreta; // ChaveSecreta (plain)
    bool ativo = false;       // Ativo
    // ChaveSecreta is kept protected with a key this user does not have (or is damaged): the target cannot be used.
    bool chaveSecretaIlegivel = false;

    std::string RegiaoEfetiva() const { return regiao.empty() ? "us-east-1" : regiao; }
    // How the log names the target: the endpoint (any "user:password@" in it masked) and the bucket, never the
    // keys.
    std::string Descricao() const;
};

// Every row of the targets' table, in the table's order (the current row does not move).
std::vector<ConfiguracaoDestino> LerDestinos(const store::Table &destinos);
// One stored row of the targets' table (a settings page's current row).
ConfiguracaoDestino LerDestino(const store::Table &destinos, store::RowId linha);

// The key of an archive's copy: Prefixo + "/" + the archive's file name, without the slash when Prefixo is empty.
// Slashes at either end of Prefixo are not doubled nor kept in front: "backups/" and "/backups" name the same
// folder as "backups".
std::string ChaveObjeto(const std::string &prefixo, const std::string &nomeArquivo);

// True when `chave` is a copy of the job whose destination file name is `nomeDestino`: exactly the key of an
// archive named 14 digits + "_" + nomeDestino (ChaveObjeto with the same prefix). Another job's copies, another
// prefix's objects and anything else in the bucket are never the job's.
bool ObjetoDoTrabalho(const std::string &chave, const std::string &prefixo, const std::string &nomeDestino);

// Remote retention: of the listed keys, the job's copies beyond the newest `manter` (oldest first, by key, whose
// time stamp orders them), leaving out every key of `protegidas` (the copies the current run uploaded): those
// count towards `manter` but are never deleted, whatever stamps the other keys carry (a clock that was once
// ahead, another station writing under the same prefix). `manter` below 1 keeps one.
std::vector<std::string> ObjetosAExcluir(const std::vector<std::string> &chaves, const std::string &prefixo,
                                         const std::string &nomeDestino, int32_t manter,
                                         const std::set<std::string> &protegidas = {});

} // namespace tarvo::delivery
