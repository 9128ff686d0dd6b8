#pragma once
// The rules an off-site target's address values must meet, checked when a row of Destinos.xml is stored and
// again when the target is used (a file edited by hand is not trusted): the request path is sent as written,
// so what the log names is where the object goes.
//   - Endpoint: no "@" at all, so no "user:password@" (the keys are the target's credentials; a password there would
//   reach the
//     log), no query or fragment, and no "." or ".." segment in its path.
//   - Bucket: one name, no "/" or "\", not "." nor "..".
//   - Prefixo: slashes at either end are not part of it; inside, no empty, "." or ".." segment.
// None of them may hold control characters. A reason never repeats a credential.
#include <string>

namespace tarvo::store {

// "" when the value is acceptable, else why it is not (a sentence in Portuguese, without the value itself
// for the endpoint).
std::string MotivoEnderecoDestinoInvalido(const std::string &endpoint);
std::string MotivoBucketInvalido(const std::string &bucket);
std::string MotivoPrefixoInvalido(const std::string &prefixo);
// The first of the three reasons, or "".
std::string MotivoDestinoInvalido(const std::string &endpoint, const std::string &bucket, const std::string &prefixo);

// The endpoint as the log may show it: everything between "://" and the last "@" becomes "***".
std::string EnderecoSemCredenciais(const std::string &endpoint);

} // namespace tarvo::store
