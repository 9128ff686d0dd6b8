#pragma once
// Fixed texts of the application shell.
namespace tarvo::app {

inline constexpr const char *kTituloAplicativo = "Tarvo Backup";
// The window's base caption ends in a blank; creation appends one more blank and the version.
inline constexpr const char *kLegendaBase = "Tarvo Backup ";
inline constexpr const char *kMensagemInicio = "Software de Backup iniciado.";
// The status bar while the service (--servico) runs the schedule of the same data files.
inline constexpr const char *kAgendamentoPeloServico = "Agendamento pelo serviço";
#ifdef _WIN32
inline constexpr const char *kIniciarComSistema = "Iniciar junto com o Windows";
#else
inline constexpr const char *kIniciarComSistema = "Iniciar com a sessão";
#endif
inline constexpr const char *kAbrir = "Abrir";
inline constexpr const char *kFazerBackupAgora = "Fazer backup agora";
inline constexpr const char *kPausarAgendamento = "Pausar agendamento";
inline constexpr const char *kRetomarAgendamento = "Retomar agendamento";
inline constexpr const char *kSair = "Sair";
// The close notice; its line breaks are single carriage returns.
inline constexpr const char *kAvisoFechamento = "\rO aplicativo ainda está ativo.\r\r"
                                                "Para finalizá-lo, clique com o botão direito\r"
                                                "do mouse neste ícone e escolha \"Sair\" no menu\r"
                                                "correspondente.";

} // namespace tarvo::app
