#!/usr/bin/python3
"""Writes data files with one job, due a few seconds from now, that backs up a folder every hour (the wizard
switched off). Usage: dados_agendado.py PASTA_PROGRAMA PASTA_ORIGEM ARQUIVO_ZIP SEGUNDOS"""
import datetime
import sys

from dados_exemplo import CONFIG_FIELDS, FILES_FIELDS, JOBS_FIELDS, pacote


def quando(instante):
    return instante.strftime("%Y%m%dT%H:%M:%S") + f"{instante.microsecond // 1000:03d}"


def main():
    pasta, origem, destino, segundos = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
    vence = datetime.datetime.now().replace(microsecond=0) + datetime.timedelta(seconds=segundos)
    jobs = [dict(Descricao="Agendado", DataProxBak=quando(vence), IDTrabalho="1", ArquivoSaida=destino,
                 Freq_Count="1", Freq_Unidade="Dia(s)", Freq_TimeStep="01:00:00000", Freq_TypeIndex="0",
                 BurnDuplicate="FALSE", FileMaxCount="5")]
    files = [dict(IDTrabalho="1", CaminhoArquivo=origem, isPasta="TRUE", SubPastas="TRUE", Mascara="*.*")]
    config = [dict(autoWizard="TRUE", smtpPorta="25", ftpPorta="21")]
    for nome, campos, linhas in (("Jobs.xml", JOBS_FIELDS, jobs), ("Files.xml", FILES_FIELDS, files),
                                 ("Config.xml", CONFIG_FIELDS, config)):
        with open(f"{pasta}/{nome}", "wb") as f:
            f.write(pacote(campos, linhas).encode("cp1252"))
    print(quando(vence))


if __name__ == "__main__":
    main()
