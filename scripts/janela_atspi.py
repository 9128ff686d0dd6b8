#!/usr/bin/python3
"""Drives the real program's window through the screen reader's interface (AT-SPI).

  janela_atspi.py verificar            the ribbon, the fields and the lists are reachable with their captions
  janela_atspi.py fotografar PASTA     screenshots of page "Origem", the schedule and events editors, the
                                       e-mail page and page "Visualizar", written as PNG files into PASTA

Runs inside an X session with a D-Bus session bus and the AT-SPI bus (see scripts/janela-xvfb.sh), with the
program already started and its window shown. Exits 1 with the missing items on stderr.
"""
import subprocess
import sys
import time

import pyatspi

BOTOES_FAIXA = [
    ("Novo", "Trabalhos"), ("Editar", "Trabalhos"), ("Novo assistido", "Trabalhos"),
    ("Iniciar", "Executar backup"), ("Cancelar", "Executar backup"),
    ("Editar", "Agendamento"), ("Salvar", "Agendamento"), ("Cancelar", "Agendamento"),
    ("Eventos", "Avançado"), ("Histórico", "Avançado"), ("Restaurar", "Restauração"),
]
# Qt shows a toggle tool button as a check box.
BOTOES = ("push button", "toggle button", "check box")


# The sanitizer build on a busy machine can take well over half a minute to show its window.
def aplicativo(limite=90.0):
    fim = time.time() + limite
    while time.time() < fim:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.name and "Tarvo" in app.name:
                return app
        time.sleep(0.5)
    sys.exit("o programa não apareceu no AT-SPI")


def nos(raiz):
    pilha = [raiz]
    while pilha:
        no = pilha.pop()
        if no is None:
            continue
        yield no
        try:
            pilha.extend(no.getChildAtIndex(i) for i in range(no.childCount))
        except Exception:
            pass


def visivel(no):
    return no.getState().contains(pyatspi.STATE_SHOWING)


def achar(app, papeis, nome, descricao=None, mostrado=True):
    for no in nos(app):
        try:
            if no.getRoleName() in papeis and no.name == nome and (descricao is None or no.description == descricao):
                if not mostrado or visivel(no):
                    return no
        except Exception:
            continue
    return None


def rotulado(rotulo, papeis):
    """The control a label is the label of, when it has one of these roles."""
    if rotulo is None:
        return None
    for relacao in rotulo.getRelationSet():
        if relacao.getRelationType() == pyatspi.RELATION_LABEL_FOR:
            for i in range(relacao.getNTargets()):
                alvo = relacao.getTarget(i)
                if alvo is not None and alvo.getRoleName() in papeis:
                    return alvo
    return None


def apertar(app, papeis, nome, descricao=None):
    no = achar(app, papeis, nome, descricao)
    if no is None:
        sys.exit(f"não encontrado: {nome} ({descricao})")
    acao = no.queryAction()
    nomes = [acao.getName(i) for i in range(acao.nActions)]
    for preferida in ("Press", "press", "Toggle", "toggle", "click"):
        if preferida in nomes:
            acao.doAction(nomes.index(preferida))
            break
    else:
        sys.exit(f"{nome} ({descricao}) não tem ação de apertar: {nomes}")
    time.sleep(0.6)


def selecionar_aba(app, nome):
    apertar(app, ("page tab",), nome)


def verificar(app):
    faltando = []
    for nome, grupo in BOTOES_FAIXA:
        if achar(app, BOTOES, nome, grupo) is None:
            faltando.append(f"botão {nome} ({grupo})")
    for aba in ("Backup", "Configurações"):
        if achar(app, ("page tab",), aba) is None:
            faltando.append(f"aba {aba}")
    for lista in ("Trabalhos de backup", "Arquivos e/ou pastas do trabalho"):
        if achar(app, ("table", "tree table"), lista) is None:
            faltando.append(f"lista {lista}")
    for botao in ("Adicionar pasta", "Adicionar arquivo"):
        if achar(app, BOTOES, botao) is None:
            faltando.append(f"botão {botao}")

    apertar(app, BOTOES, "Editar", "Trabalhos")
    for campo in ("Nome do trabalho:", "Destino:", "Armazenar até:"):
        if achar(app, ("text",), campo) is None:
            faltando.append(f"campo {campo}")
    for nome in ("máximo",):
        if achar(app, BOTOES, nome) is None:
            faltando.append(f"botão {nome}")
    if achar(app, ("check box",), " +   Gravação em  CD/DVD") is None:
        faltando.append("caixa Gravação em CD/DVD")

    apertar(app, BOTOES, "Editar", "Agendamento")
    for nome in ("Diariamente com intervalo de: (hh:mm:ss)", "A cada: (dias/semanas/meses/anos)"):
        if achar(app, ("radio button",), nome) is None:
            faltando.append(f"opção {nome}")
    if achar(app, ("text",), "A partir das...") is None:
        faltando.append("campo A partir das...")

    apertar(app, BOTOES, "Eventos", "Avançado")
    for campo in ("Programa (antes)", "Parâmetros (antes)", "Programa (após)", "Parâmetros (após)"):
        if achar(app, ("text",), campo) is None:
            faltando.append(f"campo {campo}")

    # Page "Visualizar": the first job's backups, read in the background.
    apertar(app, BOTOES, "Restaurar", "Restauração")
    time.sleep(1.0)
    if achar(app, ("tree", "tree table", "table"), "Arquivos dos backups") is None:
        faltando.append("árvore Arquivos dos backups")
    if achar(app, ("tree", "tree table", "table", "list"), "Versões") is None:
        faltando.append("lista Versões")
    for campo in ("Procurar:", "Restaurar em:"):
        if achar(app, ("text",), campo) is None:
            faltando.append(f"campo {campo}")
    # On Linux Qt names a drop-down after its current item; a screen reader reaches it through its label.
    for caixa in ("Como estava em:", "Se o arquivo já existir:"):
        if rotulado(achar(app, ("label",), caixa), ("combo box",)) is None:
            faltando.append(f"caixa {caixa}")
    if achar(app, ("push button",), "Restaurar") is None:
        faltando.append("botão Restaurar da página Visualizar")
    apertar(app, BOTOES, "Restaurar", "Restauração")

    selecionar_aba(app, "Configurações")
    apertar(app, BOTOES, "E-mail", "Servidores")
    caixa = achar(app, ("check box",), "Enviar e-mail após efetuar backup")
    if caixa is None:
        faltando.append("caixa Enviar e-mail após efetuar backup")
    else:
        if not caixa.getState().contains(pyatspi.STATE_CHECKED):
            apertar(app, ("check box",), "Enviar e-mail após efetuar backup")
        for campo in ("E-mail do destinatário", "E-mail do Remetente", "Assunto", "Servidor:", "Porta:", "Usuário:"):
            if achar(app, ("text",), campo) is None:
                faltando.append(f"campo {campo}")
        if achar(app, ("password text",), "Senha:") is None:
            faltando.append("senha mascarada Senha:")
    apertar(app, BOTOES, "FTP", "Servidores")
    if achar(app, ("check box",), "Enviar o backup para o Host de ftp remoto abaixo:") is None:
        faltando.append("caixa do FTP")
    apertar(app, BOTOES, "S3", "Servidores")
    if achar(app, ("check box",), "Enviar cada backup também ao bucket S3 abaixo:") is None:
        faltando.append("caixa do S3")

    if faltando:
        print("Faltam no AT-SPI:\n  " + "\n  ".join(faltando), file=sys.stderr)
        sys.exit(1)
    print("AT-SPI: faixa, campos e listas alcançáveis pelos nomes.")


def fotografar(app, pasta):
    janela = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "Tarvo Backup"],
                            capture_output=True, text=True, check=True).stdout.split()[0]

    def foto(nome):
        time.sleep(0.8)
        with open(f"{pasta}/{nome}", "wb") as saida:
            xwd = subprocess.Popen(["xwd", "-silent", "-id", janela], stdout=subprocess.PIPE)
            pnm = subprocess.Popen(["xwdtopnm"], stdin=xwd.stdout, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            subprocess.run(["pnmtopng"], stdin=pnm.stdout, stdout=saida, stderr=subprocess.DEVNULL, check=True)
            xwd.wait()
            pnm.wait()

    foto("janela-origem.png")
    apertar(app, BOTOES, "Editar", "Agendamento")
    foto("janela-agendamento.png")
    apertar(app, BOTOES, "Eventos", "Avançado")
    foto("janela-eventos.png")
    apertar(app, BOTOES, "Eventos", "Avançado")
    selecionar_aba(app, "Configurações")
    apertar(app, BOTOES, "E-mail", "Servidores")
    foto("janela-email.png")
    selecionar_aba(app, "Backup")
    apertar(app, BOTOES, "Restaurar", "Restauração")
    time.sleep(1.0)
    celula = achar(app, ("table cell", "tree item"), "ordane.sql", mostrado=False)
    if celula is not None:
        try:
            celula.parent.querySelection().selectChild(celula.getIndexInParent())
        except Exception:
            pass
    foto("janela-visualizar.png")


def main():
    if len(sys.argv) < 2 or sys.argv[1] not in ("verificar", "fotografar"):
        sys.exit(__doc__)
    app = aplicativo()
    time.sleep(1.0)
    if sys.argv[1] == "verificar":
        verificar(app)
    else:
        fotografar(app, sys.argv[2])


if __name__ == "__main__":
    main()
