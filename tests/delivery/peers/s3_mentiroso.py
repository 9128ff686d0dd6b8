#!/usr/bin/python3
"""A small S3 server for the tests on 127.0.0.1 that keeps objects in memory and lies on purpose.

It checks no signature. Path-style requests /BUCKET/KEY; what a request does depends on its bucket:
  any other name  a plain bucket: PUT stores (the body is read and counted), HEAD gives the size, GET lists
                  (list-type=2, prefix, max-keys, continuation-token), DELETE removes
  sem-fim         every listing page says IsTruncated with a new continuation token, for ever
  repete          every listing page says IsTruncated with the same continuation token
  enorme          every answer is 200 with a body of 64 MiB (the listing never closes its XML)
  erro-enorme     every answer is 403 with an error body of 64 MiB
  gotejar         every answer sends its headers, then one byte a second
  parado          a PUT reads the headers and nothing more, and never answers; other requests likewise
A GET of a key (not a listing) in a bucket named trecho-*: the object is 1000 bytes, byte i being i % 251:
  trecho-certo    the range asked, as 206 with its Content-Range (cut at the end of the object)
  trecho-inteiro  ignores the Range header: 200 with the whole object
  trecho-outro    206 with the range that starts one byte later
  trecho-curto    206 with the right Content-Range and one byte less
  trecho-longo    206 with the right Content-Range and the whole object as body
  trecho-sem-cr   206 with the right body and no Content-Range
Every request line is appended to LOG, as it arrived (the path as the client wrote it). Prints
"READY <port>" once it listens; stops on SIGTERM.
"""
import argparse
import http.server
import os
import signal
import socketserver
import threading
import time
import urllib.parse
from xml.sax.saxutils import escape

p = argparse.ArgumentParser()
p.add_argument("--log", required=True)
args = p.parse_args()

objetos = {}  # (bucket, key) -> size
trava = threading.Lock()
GRANDE = 64 << 20


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def registrar(self):
        with trava, open(args.log, "a") as f:
            f.write(self.requestline + "\n")

    def partes(self):
        caminho, _, consulta = self.path.partition("?")
        bucket, _, chave = caminho.lstrip("/").partition("/")
        return urllib.parse.unquote(bucket), urllib.parse.unquote(chave), urllib.parse.parse_qs(consulta)

    def responder(self, status, corpo=b"", cabecalhos=None):
        self.send_response(status)
        for nome, valor in (cabecalhos or {}).items():
            self.send_header(nome, valor)
        self.send_header("Content-Length", str(len(corpo)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(corpo)

    def ler_corpo(self):
        resta = int(self.headers.get("Content-Length", "0"))
        if self.headers.get("Expect", "").lower() == "100-continue":
            self.send_response_only(100)
            self.end_headers()
        lidos = 0
        while resta > 0:
            bloco = self.rfile.read(min(resta, 1 << 20))
            if not bloco:
                break
            lidos += len(bloco)
            resta -= len(bloco)
        return lidos

    def mentir(self, bucket):
        if bucket == "parado":
            time.sleep(600)
            return True
        if bucket in ("enorme", "erro-enorme"):
            self.send_response(200 if bucket == "enorme" else 403)
            self.send_header("Content-Length", str(GRANDE))
            self.end_headers()
            inicio = b"<?xml version=\"1.0\"?><ListBucketResult><Contents><Key>"
            self.wfile.write(inicio)
            bloco = b"x" * (1 << 20)
            enviados = len(inicio)
            try:
                while enviados < GRANDE:
                    n = min(len(bloco), GRANDE - enviados)
                    self.wfile.write(bloco[:n])
                    enviados += n
            except OSError:
                pass
            self.close_connection = True
            return True
        if bucket == "gotejar":
            self.send_response(200)
            self.send_header("Content-Length", "100000")
            self.end_headers()
            try:
                for _ in range(100000):
                    self.wfile.write(b" ")
                    self.wfile.flush()
                    time.sleep(1)
            except OSError:
                pass
            self.close_connection = True
            return True
        return False

    def do_HEAD(self):
        self.registrar()
        bucket, chave, _ = self.partes()
        if self.mentir(bucket):
            return
        with trava:
            tamanho = objetos.get((bucket, chave))
        if tamanho is None:
            self.responder(404)
        else:
            self.send_response(200)
            self.send_header("Content-Length", str(tamanho))
            self.end_headers()

    def do_PUT(self):
        self.registrar()
        bucket, chave, _ = self.partes()
        if self.mentir(bucket):
            return
        tamanho = self.ler_corpo()
        with trava:
            objetos[(bucket, chave)] = tamanho
        self.responder(200, cabecalhos={"ETag": "\"e\""})

    def do_DELETE(self):
        self.registrar()
        bucket, chave, _ = self.partes()
        if self.mentir(bucket):
            return
        with trava:
            objetos.pop((bucket, chave), None)
        self.responder(204)

    def do_POST(self):
        self.registrar()
        bucket, _, _ = self.partes()
        if self.mentir(bucket):
            return
        self.ler_corpo()
        self.responder(501)

    def do_GET(self):
        self.registrar()
        bucket, chave, consulta = self.partes()
        if self.mentir(bucket):
            return
        if bucket.startswith("trecho-") and chave:
            self.trecho(bucket)
            return
        if bucket in ("sem-fim", "repete"):
            anterior = consulta.get("continuation-token", ["0"])[0]
            token = "mesmo" if bucket == "repete" else str(int(anterior) + 1 if anterior.isdigit() else 1)
            corpo = ("<?xml version=\"1.0\"?><ListBucketResult><IsTruncated>true</IsTruncated>"
                     "<NextContinuationToken>%s</NextContinuationToken>"
                     "<Contents><Key>lixo/%s</Key><Size>1</Size></Contents></ListBucketResult>" % (token, token))
            self.responder(200, corpo.encode())
            return
        prefixo = consulta.get("prefix", [""])[0]
        maximo = int(consulta.get("max-keys", ["1000"])[0])
        inicio = int(consulta.get("continuation-token", ["0"])[0])
        with trava:
            chaves = sorted((k, t) for (b, k), t in objetos.items() if b == bucket and k.startswith(prefixo))
        pagina = chaves[inicio:inicio + maximo]
        truncada = inicio + maximo < len(chaves)
        corpo = "<?xml version=\"1.0\"?><ListBucketResult>"
        corpo += "<IsTruncated>%s</IsTruncated>" % ("true" if truncada else "false")
        if truncada:
            corpo += "<NextContinuationToken>%d</NextContinuationToken>" % (inicio + maximo)
        for chave, tamanho in pagina:
            corpo += "<Contents><Key>%s</Key><Size>%d</Size></Contents>" % (escape(chave), tamanho)
        corpo += "</ListBucketResult>"
        self.responder(200, corpo.encode())

    def trecho(self, bucket):
        objeto = bytes(i % 251 for i in range(1000))
        faixa = self.headers.get("Range", "")
        if bucket == "trecho-inteiro" or not faixa.startswith("bytes="):
            self.responder(200, objeto)
            return
        primeiro, _, ultimo = faixa[len("bytes="):].partition("-")
        primeiro, ultimo = int(primeiro), min(int(ultimo), len(objeto) - 1)
        if bucket == "trecho-outro":
            primeiro += 1
        corpo = objeto[primeiro:ultimo + 1]
        if bucket == "trecho-curto":
            corpo = corpo[:-1]
        if bucket == "trecho-longo":
            corpo = objeto
        cabecalhos = {} if bucket == "trecho-sem-cr" else {
            "Content-Range": "bytes %d-%d/%d" % (primeiro, ultimo, len(objeto))}
        self.responder(206, corpo, cabecalhos)

    def log_message(self, *a):
        pass


class Servidor(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


signal.signal(signal.SIGTERM, lambda *a: os._exit(0))
servidor = Servidor(("127.0.0.1", 0), Handler)
print("READY %d" % servidor.server_address[1], flush=True)
servidor.serve_forever()
