#!/usr/bin/python3
"""Writes example data files (two jobs with their entries, e-mail settings) into a program folder, for the
screenshots of the window. Usage: dados_exemplo.py PASTA [PASTA_BACKUPS] (with the second folder, job 2 gets three
backups there)"""
import datetime
import os
import sys
import zipfile
from xml.sax.saxutils import quoteattr

JOBS_FIELDS = [("Descricao", "string", 255), ("DataUltimoBak", "dateTime", 0), ("DataProxBak", "dateTime", 0),
               ("IDTrabalho", "i4", 0), ("ArquivoSaida", "string", 255), ("Freq_Count", "i4", 0),
               ("Freq_Unidade", "string", 20), ("Freq_TimeStep", "time", 0), ("Freq_TypeIndex", "i4", 0),
               ("BeforeEvent_ExeFile", "string", 255), ("BeforeEvent_Param", "string", 255),
               ("BeforeEvent_Aguard", "boolean", 0), ("AfterEvent_ExeFile", "string", 255),
               ("AfterEvent_Param", "string", 255), ("AfterEvent_Aguard", "string", 255),
               ("FileAttrib_Week", "boolean", 0), ("BurnDuplicate", "boolean", 0), ("FileMaxCount", "i4", 0)]
FILES_FIELDS = [("IDTrabalho", "i4", 0), ("CaminhoArquivo", "string", 255), ("isPasta", "boolean", 0),
                ("SubPastas", "boolean", 0), ("Progresso", "i4", 0), ("Mascara", "string", 255)]
CONFIG_FIELDS = [("emailDestin", "string", 255), ("emailRemet", "string", 255), ("emailAssunto", "string", 255),
                 ("emailTexto", "bin.hex", 0), ("smtpHost", "string", 255), ("smtpUsuario", "string", 100),
                 ("smtpSenha", "string", 100), ("emailAutoEnviar", "boolean", 0), ("ftpHost", "string", 255),
                 ("ftpUsuario", "string", 80), ("ftpSenha", "string", 30), ("ftpPorta", "string", 20),
                 ("ftpAutoEnviar", "boolean", 0), ("ftpHostDir", "string", 20), ("autoWizard", "boolean", 0),
                 ("smtpPorta", "i4", 0)]

HOJE = datetime.date.today()


def quando(dias, hora):
    """A date-time of the packet form, `dias` from today at `hora` o'clock: the pictures show a current schedule."""
    return (HOJE + datetime.timedelta(days=dias)).strftime("%Y%m%d") + f"T{hora:02d}:00:00000"


JOBS = [
    dict(Descricao="Documentos do escritório", DataUltimoBak=quando(-1, 20),
         DataProxBak=quando(0, 20), IDTrabalho="1", ArquivoSaida="/srv/backup/documentos.zip",
         Freq_Count="1", Freq_Unidade="Dia(s)", Freq_TimeStep="01:00:00000", Freq_TypeIndex="1",
         BeforeEvent_ExeFile="/opt/scripts/parar-servicos.sh", BeforeEvent_Param="--silencioso",
         BeforeEvent_Aguard="TRUE", AfterEvent_ExeFile="/opt/scripts/iniciar-servicos.sh", AfterEvent_Param="",
         AfterEvent_Aguard="True", BurnDuplicate="FALSE", FileMaxCount="12"),
    dict(Descricao="Banco de dados Ordane", DataUltimoBak=quando(0, 6),
         DataProxBak=quando(1, 6), IDTrabalho="2", ArquivoSaida="/srv/backup/ordane.zip",
         Freq_Count="1", Freq_Unidade="Dia(s)", Freq_TimeStep="06:00:00000", Freq_TypeIndex="0",
         BurnDuplicate="TRUE", FileMaxCount="30"),
]
FILES = [
    dict(IDTrabalho="1", CaminhoArquivo="/home/escritorio/Documentos", isPasta="TRUE", SubPastas="TRUE",
         Mascara="*.*"),
    dict(IDTrabalho="1", CaminhoArquivo="/home/escritorio/Planilhas", isPasta="TRUE", SubPastas="FALSE",
         Mascara="*.ods *.xlsx"),
    dict(IDTrabalho="1", CaminhoArquivo="/home/escritorio/contatos.vcf", isPasta="FALSE", SubPastas="FALSE",
         Mascara=""),
    dict(IDTrabalho="2", CaminhoArquivo="/var/tmp/Ordane.backup", isPasta="FALSE", SubPastas="FALSE",
         Mascara="[Wizard]"),
]
CONFIG = [dict(emailDestin="ti@exemplo.com.br", emailRemet="backup@exemplo.com.br",
               emailAssunto="Relatório do backup", smtpHost="smtp.exemplo.com.br", smtpUsuario="backup",
               smtpSenha="exemplo", emailAutoEnviar="TRUE", ftpPorta="21", autoWizard="TRUE", smtpPorta="25")]


def pacote(campos, linhas):
    fields = "".join(
        f'<FIELD attrname="{n}" fieldtype="{t}"' + (f' WIDTH="{w}"' if w else "") +
        (' SUBTYPE="Text"' if t == "bin.hex" else "") + "/>" for n, t, w in campos)
    rows = "".join("<ROW " + " ".join(f"{k}={quoteattr(v)}" for k, v in l.items() if v != "") + "/>" for l in linhas)
    return ('<?xml version="1.0" standalone="yes"?>  <DATAPACKET Version="2.0"><METADATA><FIELDS>' + fields +
            '</FIELDS><PARAMS LCID="1046"/></METADATA><ROWDATA>' + rows + "</ROWDATA></DATAPACKET>")


def backups_exemplo(pasta_backups):
    """Three backups of the job shown first, a day apart, a report changed in each: what page "Visualizar" shows."""
    os.makedirs(pasta_backups, exist_ok=True)
    for n in range(3):
        dia = datetime.datetime.now().replace(hour=20, minute=0, second=0, microsecond=0) - datetime.timedelta(days=3 - n)
        nome = f"{pasta_backups}/{dia:%Y%m%d%H%M%S}_ordane.zip"
        with zipfile.ZipFile(nome, "w", zipfile.ZIP_DEFLATED) as z:
            quando = (dia.year, dia.month, dia.day, 18, 0, 0)
            arquivos = {"srv/ordane/exportar/relatório mensal.odt": "relatório " * (200 + 50 * n),
                        "srv/ordane/exportar/orçamento 2025.ods": "orçamento " * 300,
                        "srv/ordane/dump/ordane.sql": "insert " * (9000 + 100 * n),
                        "srv/ordane/contratos/fornecedor.pdf": "contrato " * 900,
                        "srv/ordane/contratos/aluguel.pdf": "aluguel " * 700}
            if n < 2:
                arquivos["srv/ordane/exportar/rascunho.txt"] = "rascunho " * 40
            for caminho, texto in arquivos.items():
                z.writestr(zipfile.ZipInfo(caminho, quando), texto)
    JOBS[1]["ArquivoSaida"] = f"{pasta_backups}/ordane.zip"


def main():
    pasta = sys.argv[1]
    if len(sys.argv) > 2:
        backups_exemplo(sys.argv[2])
    for nome, campos, linhas in (("Jobs.xml", JOBS_FIELDS, JOBS), ("Files.xml", FILES_FIELDS, FILES),
                                 ("Config.xml", CONFIG_FIELDS, CONFIG)):
        with open(f"{pasta}/{nome}", "wb") as f:
            f.write(pacote(campos, linhas).encode("cp1252"))


if __name__ == "__main__":
    main()
