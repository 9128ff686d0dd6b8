/*
 * Holds plain UTF-8 C strings in Portuguese, grouped in the order the pages appear: window title
 * and folder reasons, the four dialog buttons, the welcome page, steps 1 to 3, the final page and
 * the side panel. The window turns each one into a QString with QString::fromUtf8, so accented
 * letters survive only if the text stays UTF-8.
 */
#pragma once
// The wizard's own texts, shared by its logic and its window.
namespace tarvo::wizard {

inline constexpr const char *kTituloJanela = "Assistente de backup";
inline constexpr const char *kMotivoPastaVazia = "Informe a pasta onde se localiza o sistema.";
inline constexpr const char *kMotivoPastaInexistente = "A pasta não existe ou não pode ser lida.";
// The file name in this text must stay the same as kArquivoConfigKelt in wizard/ConfigKelt.h, or
// the message names a file the check does not look for.
inline constexpr const char *kMotivoSemConfigKelt = "A pasta não contém o arquivo ConfigKelt.ini do sistema.";
// The window shows kLegendaDiario as the time caption and accessible name when it builds step 2;
// after that, Atualizar replaces both with the logic's LegendaHora.
inline constexpr const char *kLegendaDiario = "Horário de início:";
inline constexpr const char *kLegendaCronometro = "A cada intervalo de:";
inline constexpr const char *kDescricaoOrdane = "Backup Ordane criado por: ";
inline constexpr const char *kDescricaoKelt = "Backup Kelt criado por: ";
inline constexpr const char *kAvisoFinalizando = "Finalizando, aguarde...";

// The '&' marks the keyboard mnemonic letter (for example Alt+V for Voltar). SemAtalho strips it
// for the accessible name, so "&Avançar >" is read as "Avançar >".
inline constexpr const char *kBotaoVoltar = "< &Voltar";
inline constexpr const char *kBotaoAvancar = "&Avançar >";
inline constexpr const char *kBotaoConcluido = "&Concluído";
// Has no '&', so the window uses it unchanged as its own accessible name.
inline constexpr const char *kBotaoCancelar = "Cancelar";

inline constexpr const char *kTituloBoasVindas = "Bem-vindo ao 'Assistente de backup'";
inline constexpr const char *kTextoBoasVindas =
    "Este assistente o ajudará a configurar trabalhos de backups dos sistemas de postos de combustíveis da Verdal.";
inline constexpr const char *kPromptBoasVindas = "Para continuar, clique em \"Avançar\".";
inline constexpr const char *kAutoWizard = "Não desejo este assistente no início do programa";

inline constexpr const char *kTituloPasso1 = "Passo 1 de 3";
inline constexpr const char *kPerguntaPasso1 = "O que você deseja fazer?";
inline constexpr const char *kProdutoKelt = "Fazer backup de Kelt";
inline constexpr const char *kNotaKelt = "(Pasta com dados e executáveis)";
inline constexpr const char *kProdutoOrdane = "Fazer backup de Ordane (banco de dados)";
inline constexpr const char *kIncluirPastaPrograma = "Incluir pasta do programa (completo)";
inline constexpr const char *kLegendaPasta = "Pasta onde se localiza o sistema";
inline constexpr const char *kBotaoProcurar = "Procurar...";

inline constexpr const char *kTituloPasso2 = "Passo 2 de 3";
inline constexpr const char *kPerguntaPasso2 = "Defina o tipo de agendamento:";
inline constexpr const char *kDiario = "Diário";
inline constexpr const char *kCronometro = "Cronômetro";
inline constexpr const char *kDicaHora = "(horas:minutos)";

inline constexpr const char *kTituloPasso3 = "Passo 3 de 3";
inline constexpr const char *kPerguntaPasso3 = "Defina uma descrição para este trabalho ou aceite o sugerido:";
inline constexpr const char *kLegendaLocal = "Sua cópia de segurança ficará localizada na seguinte pasta:";
inline constexpr const char *kDicaLink = "Clique no link acima para abrir a pasta no local específico...";
inline constexpr const char *kCopiaDisco = "Desejo também criar uma copia em CD/DVD";

inline constexpr const char *kTituloConcluido = "Parabéns!";
inline constexpr const char *kTextoConcluido = "O processo de configuração do backup foi concluído com sucesso!";
inline constexpr const char *kPromptConcluido = "Clique em \"Concluído\" para encerrar a operação.";

// The side panel of steps 1 to 3.
inline constexpr const char *kPainelSistema = "Sistema";
inline constexpr const char *kPainelAgendamento = "Agendamento";
inline constexpr const char *kPainelDescricao = "Descrição";

} // namespace tarvo::wizard
