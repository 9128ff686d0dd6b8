#pragma once
// The log's view as a test sees it: the lines shown (emptied when the log is cleared, as the window does), the
// status-bar echoes and how many times the log was cleared.
#include "run/RunLog.h"

#include <string>
#include <vector>

namespace tarvo::testing {

class FakeLogView : public run::LogView {
public:
    void LinhaAdicionada(const std::string &linha) override { linhas.push_back(linha); }
    void LogLimpo() override {
        linhas.clear();
        ++limpezas;
    }
    void TextoStatus(const std::string &mensagem) override { status.push_back(mensagem); }

    std::vector<std::string> linhas;
    std::vector<std::string> status;
    int limpezas = 0;
};

} // namespace tarvo::testing
