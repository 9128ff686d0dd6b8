#include "delivery/GravadorDisco.h"

#include "platform/Environment.h"
#include "run/RunLog.h"

#include <libburn/libburn.h>
#include <libisofs/libisofs.h>

#include <chrono>
#include <filesystem>
#include <string_view>

namespace tarvo::delivery {
namespace {

constexpr auto kIntervaloEspera = std::chrono::milliseconds(20);
constexpr auto kIntervaloAcompanhamento = std::chrono::milliseconds(50);
// The burner's own messages from this severity on reach the log.
char kSeveridadeMinima[] = "NOTE";
constexpr int kBlocoCache = 2048;
constexpr std::string_view kAindaOcupado = "A drive operation is still going on";
constexpr auto kEsperaOcupado = std::chrono::seconds(10);

bool SeveridadeDeErro(const std::string &s) {
    return s == "SORRY" || s == "FAILURE" || s == "FATAL" || s == "ABORT";
}

std::string Aparado(const char *s) {
    std::string t(s);
    while (!t.empty() && t.back() == ' ')
        t.pop_back();
    return t;
}

void Cancelar(burn::burn_source *fonte) {
    if (fonte && !fonte->read && fonte->version > 0 && fonte->cancel)
        fonte->cancel(fonte);
}

} // namespace

std::vector<std::string> GravadoresDoAmbiente() {
    std::vector<std::string> lista;
    const std::string texto = platform::GetEnvOr("TARVO_GRAVADORES", "");
    size_t inicio = 0;
    while (inicio <= texto.size()) {
        const size_t fim = std::min(texto.find(';', inicio), texto.size());
        if (fim > inicio)
            lista.push_back(texto.substr(inicio, fim - inicio));
        inicio = fim + 1;
    }
    return lista;
}

// One copy: the grabbed drive, the image and the write structures, freed together once writing has ended.
struct GravadorDisco::Trabalho {
    burn::burn_drive_info *info = nullptr;
    burn::burn_drive *drive = nullptr;
    IsoImage *imagem = nullptr;
    IsoWriteOpts *opcoesIso = nullptr;
    ::burn_source *fonteIso = nullptr; // libisofs' view of the same C type
    burn::burn_track *trilha = nullptr;
    burn::burn_session *sessao = nullptr;
    burn::burn_disc *disco = nullptr;
    burn::burn_write_opts *opcoes = nullptr;

    ~Trabalho() {
        if (opcoes)
            burn::burn_write_opts_free(opcoes);
        if (disco)
            burn::burn_disc_free(disco);
        if (sessao)
            burn::burn_session_free(sessao);
        if (trilha)
            burn::burn_track_free(trilha);
        if (fonteIso)
            burn::burn_source_free(reinterpret_cast<burn::burn_source *>(fonteIso));
        if (opcoesIso)
            iso_write_opts_free(opcoesIso);
        if (imagem)
            iso_image_unref(imagem);
        if (drive)
            burn::burn_drive_release(drive, 0);
        if (info)
            burn::burn_drive_info_free(info);
    }
};

GravadorDisco::GravadorDisco(run::RunLog &log, std::function<void()> processarEventos,
                             std::vector<std::string> enderecosExtras, bool procurarUnidades)
    : log_(log), processarEventos_(std::move(processarEventos)), enderecosExtras_(std::move(enderecosExtras)),
      procurarUnidades_(procurarUnidades) {}

GravadorDisco::~GravadorDisco() {
    if (acompanhamento_.joinable())
        acompanhamento_.join();
}

bool GravadorDisco::IniciarBiblioteca() {
    // Both libraries are process-wide; a second burner object shares them.
    static const bool pronta = [] {
        if (iso_init() < 0)
            return false;
        iso_set_local_charset(const_cast<char *>("UTF-8"), 0);
        if (!burn::burn_initialize())
            return false;
        // Messages go to our log, never to the terminal; libisofs shares libburn's queue.
        burn::burn_msgs_set_severities(kSeveridadeMinima, const_cast<char *>("NEVER"), const_cast<char *>(""));
        iso_set_msgs_severities(kSeveridadeMinima, const_cast<char *>("NEVER"), const_cast<char *>(""));
        burn::burn_set_messenger(iso_get_messenger());
        return true;
    }();
    return pronta;
}

void GravadorDisco::ListarGravadores() {
    iniciada_ = IniciarBiblioteca();
    unidades_.clear();
    textos_.clear();
    if (!iniciada_) {
        log_.AdicionarLog(">>> Não será possível gravar em CD/DVD.", 0);
        return;
    }

    if (procurarUnidades_) {
        burn::burn_drive_info *infos = nullptr;
        unsigned int quantas = 0;
        const auto limite = std::chrono::steady_clock::now() + kEsperaOcupado;
        for (;;) {
            int r;
            while ((r = burn::burn_drive_scan(&infos, &quantas)) == 0)
                std::this_thread::sleep_for(kIntervaloEspera);
            if (r > 0 || !RecolherMensagens(nullptr) || std::chrono::steady_clock::now() > limite)
                break;
            std::this_thread::sleep_for(kIntervaloEspera);
        }
        for (unsigned int i = 0; i < quantas; ++i) {
            char endereco[BURN_DRIVE_ADR_LEN] = {};
            if (burn::burn_drive_d_get_adr(infos[i].drive, endereco) <= 0)
                continue;
            std::string texto = endereco;
            for (const char *parte : {infos[i].vendor, infos[i].product, infos[i].revision})
                if (const std::string p = Aparado(parte); !p.empty())
                    texto += " " + p;
            unidades_.push_back({texto, endereco});
        }
        // Scanned drives stay locked until forgotten; each copy grabs its drive again.
        for (unsigned int i = 0; i < quantas; ++i)
            burn::burn_drive_info_forget(&infos[i], 0);
        if (infos)
            burn::burn_drive_info_free(infos);
        RecolherMensagens(nullptr);
    }
    for (const std::string &endereco : enderecosExtras_)
        unidades_.push_back({endereco, endereco});

    std::string lista;
    for (size_t i = 0; i < unidades_.size(); ++i)
        lista += (i ? "\r\n" : "") + unidades_[i].texto;
    log_.AdicionarLog(lista, 0);
    for (const auto &u : unidades_)
        textos_.push_back(u.texto);
    if (!textos_.empty())
        SelecionarGravador(textos_.front());
}

void GravadorDisco::SelecionarGravador(const std::string &entrada) {
    textoAtual_ = entrada;
    enderecoAtual_ = entrada;
    for (const auto &u : unidades_)
        if (u.texto == entrada)
            enderecoAtual_ = u.endereco;
    log_.AdicionarLog(">>> SELECTING " + textoAtual_, 0);
}

void GravadorDisco::DiscBurner1DebugMessage(const std::string &mensagem, const std::string & /*tipo*/) {
    log_.AdicionarLog(mensagem, 0);
}

void GravadorDisco::DiscBurner1WriteDone(const std::string &erro) {
    if (!erro.empty())
        log_.AdicionarLog(">> Erro na gravação: " + erro, 0);
    else
        log_.AdicionarLog(">> Gravação de CD/DVD finalizada.", 0);
}

void GravadorDisco::Enfileirar(Evento e) {
    {
        std::lock_guard lock(mutex_);
        fila_.push_back(std::move(e));
    }
    if (AoEnfileirar)
        AoEnfileirar();
}

void GravadorDisco::DespacharEventos() {
    if (despachando_)
        return;
    despachando_ = true;
    for (;;) {
        Evento e;
        {
            std::lock_guard lock(mutex_);
            if (fila_.empty())
                break;
            e = std::move(fila_.front());
            fila_.pop_front();
        }
        if (e.fim)
            DiscBurner1WriteDone(e.texto);
        else
            DiscBurner1DebugMessage(e.texto, e.tipo);
    }
    despachando_ = false;
}

bool GravadorDisco::RecolherMensagens(std::string *ultimoErro) {
    if (!iniciada_)
        return false;
    bool ocupado = false;
    int codigo = 0, erroSistema = 0;
    char texto[BURN_MSGS_MESSAGE_LEN];
    char severidade[80];
    while (burn::burn_msgs_obtain(kSeveridadeMinima, &codigo, texto, &erroSistema, severidade) == 1) {
        // The thread of the previous job lingers a moment after the drive became idle; such a refusal is
        // retried, not reported.
        if (std::string_view(texto).starts_with(kAindaOcupado)) {
            ocupado = true;
            continue;
        }
        std::string mensagem = std::string(severidade) + " : " + texto;
        if (ultimoErro && SeveridadeDeErro(severidade))
            *ultimoErro = texto;
        Enfileirar({false, std::move(mensagem), severidade});
    }
    return ocupado;
}

void GravadorDisco::Falhar(const std::string &erro) {
    std::string ultimo;
    RecolherMensagens(&ultimo);
    Enfileirar({true, erro.empty() ? ultimo : erro, {}});
}

void GravadorDisco::AguardarGravacao() {
    for (;;) {
        if (processarEventos_)
            processarEventos_();
        DespacharEventos();
        bool vazia;
        {
            std::lock_guard lock(mutex_);
            vazia = fila_.empty();
        }
        if (!gravando_ && vazia)
            break;
        std::this_thread::sleep_for(kIntervaloEspera);
    }
    if (acompanhamento_.joinable())
        acompanhamento_.join();
}

void GravadorDisco::GravarCopiaDisco(const std::string &arquivo) {
    // One image and one writing process at a time: a copy asked for during a write waits for it.
    if (gravando_ || acompanhamento_.joinable())
        AguardarGravacao();

    if (!iniciada_)
        iniciada_ = IniciarBiblioteca();
    if (!iniciada_) {
        log_.AdicionarLog("Gravando arquivo: " + arquivo, 0);
        Enfileirar({true, "a biblioteca de gravação de CD/DVD não está disponível", {}});
        return;
    }
    if (enderecoAtual_.empty()) {
        log_.AdicionarLog("Gravando arquivo: " + arquivo, 0);
        Enfileirar({true, "nenhum gravador de CD/DVD selecionado", {}});
        return;
    }

    auto trabalho = std::make_unique<Trabalho>();
    std::string endereco = enderecoAtual_;
    if (burn::burn_drive_scan_and_grab(&trabalho->info, endereco.data(), 1) != 1 || !trabalho->info) {
        trabalho->info = nullptr;
        log_.AdicionarLog("Gravando arquivo: " + arquivo, 0);
        Falhar("não foi possível acessar o gravador " + textoAtual_);
        return;
    }
    trabalho->drive = trabalho->info[0].drive;

    // 1-2. Quick erase, waited for with the window responsive. Its outcome is not examined: a blank or
    // write-once disc refuses the erase and the copy carries on.
    const auto limiteOcupado = std::chrono::steady_clock::now() + kEsperaOcupado;
    burn::burn_disc_erase(trabalho->drive, 1);
    while (RecolherMensagens(nullptr) && std::chrono::steady_clock::now() < limiteOcupado) {
        std::this_thread::sleep_for(kIntervaloEspera);
        burn::burn_disc_erase(trabalho->drive, 1);
    }
    while (burn::burn_drive_get_status(trabalho->drive, nullptr) != burn::BURN_DRIVE_IDLE) {
        RecolherMensagens(nullptr);
        if (processarEventos_)
            processarEventos_();
        DespacharEventos();
        std::this_thread::sleep_for(kIntervaloEspera);
    }
    // The erase's messages reach the log before the copy's own line.
    RecolherMensagens(nullptr);
    DespacharEventos();

    // 3-4. A new image holding the archive in its root folder, under its own name.
    const std::string nome = std::filesystem::path(arquivo).filename().string();
    int r = iso_image_new("TARVO_BACKUP", &trabalho->imagem);
    if (r >= 0)
        r = iso_tree_add_new_node(trabalho->imagem, iso_image_get_root(trabalho->imagem), nome.c_str(), arquivo.c_str(),
                                  nullptr);
    // 5.
    log_.AdicionarLog("Gravando arquivo: " + arquivo, 0);
    if (r < 0) {
        Falhar(std::string("imagem do disco: ") + iso_error_to_msg(r) + " (" + arquivo + ")");
        return;
    }

    // 6. Prepare: ISO 9660 (level 3, so archives beyond 4 GiB fit) with Joliet names.
    iso_write_opts_new(&trabalho->opcoesIso, 0);
    iso_write_opts_set_iso_level(trabalho->opcoesIso, 3);
    iso_write_opts_set_joliet(trabalho->opcoesIso, 1);
    iso_write_opts_set_joliet_long_names(trabalho->opcoesIso, 1);
    // The read-ahead cache between the archive and the drive is the image generator's own ring buffer.
    iso_write_opts_set_fifo_size(trabalho->opcoesIso, kCacheSize / kBlocoCache);
    r = iso_image_create_burn_source(trabalho->imagem, trabalho->opcoesIso, &trabalho->fonteIso);
    if (r < 0) {
        Falhar(std::string("imagem do disco: ") + iso_error_to_msg(r));
        return;
    }
    trabalho->trilha = burn::burn_track_create();
    burn::burn_track_define_data(trabalho->trilha, 0, 0, 1, BURN_MODE1);
    if (burn::burn_track_set_source(trabalho->trilha, reinterpret_cast<burn::burn_source *>(trabalho->fonteIso)) !=
        burn::BURN_SOURCE_OK) {
        Falhar("não foi possível preparar os dados da gravação");
        return;
    }
    trabalho->sessao = burn::burn_session_create();
    burn::burn_session_add_track(trabalho->sessao, trabalho->trilha, BURN_POS_END);
    trabalho->disco = burn::burn_disc_create();
    burn::burn_disc_add_session(trabalho->disco, trabalho->sessao, BURN_POS_END);

    trabalho->opcoes = burn::burn_write_opts_new(trabalho->drive);
    burn::burn_write_opts_set_perform_opc(trabalho->opcoes, kPerformOPC ? 1 : 0);
    burn::burn_write_opts_set_underrun_proof(trabalho->opcoes, kUnderrunProtection ? 1 : 0);
    burn::burn_write_opts_set_simulate(trabalho->opcoes, kTestWrite ? 1 : 0);
    // Leave the disc open when the medium can stay appendable; others are closed by their nature.
    burn::burn_multi_caps *caps = nullptr;
    if (burn::burn_disc_get_multi_caps(trabalho->drive, burn::BURN_WRITE_NONE, &caps, 0) > 0 && caps) {
        burn::burn_write_opts_set_multi(trabalho->opcoes, !kFinalizeDisc && caps->multi_session ? 1 : 0);
        burn::burn_disc_free_multi_caps(&caps);
    }
    burn::burn_drive_set_speed(trabalho->drive, kReadSpeed, kWriteSpeed);
    char motivos[BURN_REASONS_LEN] = {};
    if (burn::burn_write_opts_auto_write_type(trabalho->opcoes, trabalho->disco, motivos, 0) == burn::BURN_WRITE_NONE) {
        Falhar(std::string("o disco não aceita a gravação: ") + motivos);
        return;
    }

    // 7. Write in the background; the end comes back as the write-done event.
    gravando_ = true;
    burn::burn_disc_write(trabalho->opcoes, trabalho->disco);
    while (RecolherMensagens(nullptr) && std::chrono::steady_clock::now() < limiteOcupado) {
        std::this_thread::sleep_for(kIntervaloEspera);
        burn::burn_disc_write(trabalho->opcoes, trabalho->disco);
    }
    acompanhamento_ = std::thread([this, t = trabalho.release()] { Acompanhar(t); });
}

void GravadorDisco::Acompanhar(Trabalho *trabalho) {
    std::string ultimoErro;
    bool trabalhou = false;
    while (burn::burn_drive_get_status(trabalho->drive, nullptr) != burn::BURN_DRIVE_IDLE) {
        trabalhou = true;
        RecolherMensagens(&ultimoErro);
        std::this_thread::sleep_for(kIntervaloAcompanhamento);
    }
    RecolherMensagens(&ultimoErro);
    // A write that libburn refused never leaves the idle state and keeps the verdict of the drive's previous
    // job: then a refusal message counts as its failure.
    const bool bem = burn::burn_drive_wrote_well(trabalho->drive) == 1 && (trabalhou || ultimoErro.empty());
    if (!bem) {
        // After a failed write the image generator may still be waiting for a reader: stop it.
        Cancelar(reinterpret_cast<burn::burn_source *>(trabalho->fonteIso));
    }
    // Releasing the drive closes it (a file-backed drive's file is complete only then).
    delete trabalho;
    RecolherMensagens(&ultimoErro);
    std::string erro;
    if (!bem)
        erro = ultimoErro.empty() ? "a gravação não terminou corretamente" : ultimoErro;
    Enfileirar({true, erro, {}});
    gravando_ = false;
}

} // namespace tarvo::delivery
