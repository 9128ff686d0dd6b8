#!/bin/sh
# Runs inside the throwaway Debian 12 root that the package test makes: installs the package with apt, then the
# installed program must answer --ajuda with its private data folder and its service must run a due job.
set -eu
export HOME=/root LC_ALL=C.UTF-8
apt-get install -y --no-install-recommends /tmp/pacote/tarvo-backup.deb
test "$(command -v tarvo-backup)" = /usr/bin/tarvo-backup
tarvo-backup --ajuda > /tmp/ajuda.txt
grep -F "Pasta de dados: /root/.local/share/tarvo-backup (programa instalado)" /tmp/ajuda.txt
tarvo-backup --listar
test "$(stat -c %a /root/.local/share/tarvo-backup)" = 700

mkdir -p /srv/destino
TARVO_PASTA_DADOS=/srv/dados tarvo-backup --servico > /tmp/servico.log 2>&1 &
servico=$!
for _ in $(seq 1 120); do
    grep -q "FIM" /tmp/servico.log && break
    sleep 0.5
done
kill -TERM "$servico"
codigo=0
wait "$servico" || codigo=$?
cat /tmp/servico.log
test "$codigo" -eq 0
grep -F "Pasta de dados: /srv/dados (definida por TARVO_PASTA_DADOS)" /tmp/servico.log
grep -F "<Agendado>" /tmp/servico.log
ls /srv/destino/*_pacote.zip
