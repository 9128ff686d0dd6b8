// --ajuda: the usage text on standard output.
#include "app/cli/ComandosHeadless.h"
#include "app/cli/TextoUso.h"

#include "platform/DataFolder.h"
#include "platform/VersaoPrograma.h"
#include "session/PastaDados.h"

#include <ostream>

namespace tarvo::cli {

// Builds the whole usage text: a first line with the program's version, then the fixed text, then
// the data folder line or lines computed when the text is built.
std::string TextoUso() {
    std::string texto = "Tarvo Backup ";
    texto += platform::VersaoPrograma();
    // The raw literal needs its own delimiter because the text holds a closing parenthesis
    // followed by a double quote (as in hhmmss)"), which would end a plain raw string. Its first
    // character is a newline, so the version line ends and a blank line comes before "Uso:". The
    // sequences \t, \r and \n are written out as two characters each, the way --listar shows those
    // characters inside a value.
    texto += R"uso(

Uso:
  TarvoBackup [/autorun]
      Inicia o programa na bandeja do sistema. Com /autorun (como primeiro
      argumento) inicia oculto na bandeja, sem o assistente.

  TarvoBackup --listar
      Lista os trabalhos dos arquivos de dados da pasta de dados, na ordem
      da próxima execução: IDTrabalho, Descricao, DataProxBak e ArquivoSaida
      separados por tabulação; abaixo de cada trabalho, uma linha iniciada por
      tabulação para cada entrada (CaminhoArquivo, isPasta, SubPastas, Mascara).
      Datas no formato aaaa-mm-dd hh:mm:ss, valores lógicos 1 ou 0; tabulação,
      retorno de carro e quebra de linha dentro de um valor aparecem como \t,
      \r e \n.

  TarvoBackup --executar ID
      Executa o trabalho de número ID como o botão "Iniciar", mostrando as
      linhas do log na saída padrão. Os arquivos de dados são gravados ao final.

  TarvoBackup --compactar ARQUIVO PASTA [MASCARA...]
      Cria ou amplia o arquivo ZIP ARQUIVO com os arquivos da PASTA e de suas
      subpastas que atendem às máscaras (padrão *.*), guardados com o caminho
      completo.

  TarvoBackup --verificar ARQUIVO
      Lê o arquivo ZIP inteiro e confere cada entrada (cabeçalhos, tamanhos e
      CRC-32), como a execução faz após gravar cada arquivo. O que os leitores
      comuns aceitam (bytes após o registro final, campos extras com
      preenchimento, data diferente no cabeçalho local) sai como "Aviso:".
      Código de saída: 0 íntegro, 1 danificado, 2 ilegível ou uso incorreto.

  TarvoBackup --estado [--limite HORAS] [--verificar-arquivos]
      Uma linha por trabalho, separada por tabulação: IDTrabalho, Descricao,
      resultado da última execução, idade do último backup bom em horas,
      arquivo mais recente e situação (ok, falhou, sem backup recente, data
      no futuro, estado desconhecido, arquivo ausente, arquivo alterado,
      arquivo danificado); o motivo de cada problema vai para a saída de
      erros. Sem backup recente: nenhum backup bom mais novo que o limite
      (padrão: três vezes o intervalo do trabalho, no mínimo 24 horas).
      "ok" exige que o arquivo mais recente exista com o tamanho que tinha
      ao ser gravado; com --verificar-arquivos ele também é lido inteiro e
      conferido como em --verificar. Um último backup bom datado depois de
      agora é "data no futuro"; uma execução que começou e não registrou seu
      fim deixa o trabalho em "estado desconhecido". Código de saída: 0 tudo
      em ordem, 1 algum trabalho com problema, 2 arquivos de dados ilegíveis
      ou uso incorreto.

  TarvoBackup --servico
      Executa o agendamento sem janela (para o systemd): os trabalhos vencidos
      são executados um de cada vez e os atrasados passam para a próxima data;
      as linhas do log vão para a saída padrão. Só um agendador por pasta de
      dados: a janela e o serviço nunca executam o agendamento ao mesmo tempo.
      SIGTERM cancela a execução em andamento e termina com código 0.

  TarvoBackup --backups ID
      Uma linha por ponto de backup do trabalho (uma execução), separada por
      tabulação: o ponto como AAAAMMDDhhmmss (a forma que --de aceita), onde
      está (local), arquivos ZIP, entradas e tamanho em bytes.

  TarvoBackup --versoes ID [CAMINHO]
      Uma linha por versão de cada arquivo guardado nos backups do trabalho
      (ou só do CAMINHO, arquivo ou pasta), separada por tabulação: o caminho
      guardado, o primeiro ponto que tem a versão (AAAAMMDDhhmmss), tamanho,
      data de modificação (aaaa-mm-dd hh:mm:ss) e o arquivo ZIP. Versões
      seguidas iguais (mesmo tamanho e CRC-32) são uma só.

  TarvoBackup --restaurar ID [--de AAAAMMDDhhmmss] [--para PASTA]
              [--se-existir manter|substituir|ambos] [CAMINHO...]
      Restaura os arquivos e pastas escolhidos (padrão: tudo) como estavam no
      ponto --de (padrão: o mais recente), no lugar original ou abaixo da
      PASTA, mantendo o caminho guardado. Um arquivo já existente é mantido
      (manter, o padrão), substituído, ou mantido ao lado da cópia restaurada,
      que ganha " (restaurado AAAA-MM-DD hhmmss)" antes da extensão (ambos).
      Um arquivo igual à versão já está no lugar. Cada arquivo só recebe seu
      nome depois de conferidos tamanho e CRC-32; nomes absolutos, com ".." ou
      que passem por um link simbólico no destino são recusados. As cópias
      nos destinos S3 ativos cujo arquivo local não existe mais também são
      pontos; delas só se baixam o diretório e os arquivos escolhidos.

  TarvoBackup --ajuda
      Mostra este texto.

Códigos de saída:
  0  sucesso: (--executar) todas as entradas foram arquivadas e todo evento
     aguardado terminou bem
  1  erro (a mensagem vai para a saída de erros e, em --executar, também
     para o log)
  2  uso incorreto ou trabalho desconhecido
  3  arquivos ou entradas deixados de fora: arquivos que não puderam ser
     lidos (também FIFOs, sockets, dispositivos e links quebrados), arquivos
     que mudaram enquanto eram lidos, uma pasta ou arquivo que não existe,
     uma pasta sem nenhum arquivo que atenda às máscaras
  4  (--executar) cancelado (Ctrl+C ou SIGTERM); --compactar interrompido
     termina com 1 e deixa o arquivo como estava
  5  (--executar) um evento aguardado, antes ou após o backup, falhou ou não
     pôde ser iniciado
  Quando mais de um se aplica, vale o primeiro desta ordem: 1, 5, 4, 3.
  (--backups, --versoes, --restaurar: 0 tudo restaurado ou já no lugar; 1
  erro; 2 uso incorreto, trabalho, ponto ou caminho desconhecido; 3 arquivos
  deixados de fora: existentes mantidos, nomes recusados, entradas
  danificadas, arquivos ZIP ilegíveis)
  (--verificar e --estado têm os códigos descritos acima)

Variáveis de ambiente:
  TARVO_VERIFICAR_ARQUIVOS=0  a execução não confere os arquivos após gravá-los
  TARVO_PASTA_DADOS=PASTA     os arquivos de dados, o log e o estado ficam em
                              PASTA (caminho absoluto)

Os arquivos de dados ficam ao lado do programa numa instalação portátil; no
programa instalado (em /usr ou numa pasta que o usuário não pode gravar), em
$XDG_DATA_HOME/tarvo-backup (padrão ~/.local/share/tarvo-backup).
)uso";
    // The data folder is looked up at each call, not written into the literal, so the text names
    // the folder chosen at that moment.
    const platform::DataFolderChoice pasta = platform::CurrentDataFolder();
    texto += session::LinhaPastaDados(pasta) + "\n";
    // An empty refusal line adds nothing, so the text ends with one folder line, or two when there
    // is a refusal to report; each ends with its own newline.
    if (const std::string recusa = session::LinhaRecusaPastaDados(pasta); !recusa.empty())
        texto += recusa + "\n";
    return texto;
}

// Both the arguments and the error stream are ignored: --ajuda prints the same text whatever
// follows it and always exits with 0, the same value as kSaidaSucesso.
int ComandoAjuda(const Argumentos &, std::ostream &out, std::ostream &) {
    out << TextoUso();
    return 0;
}

} // namespace tarvo::cli
