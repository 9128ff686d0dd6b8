#!/usr/bin/python3
"""An HTTP/1.0 server for the update tests on 127.0.0.1, serving the files of DIR.

Besides plain files (with a length header, like http.server):
  /sem-tamanho/NAME   the file without a length header (the end of the connection ends the body)
  /curto/NAME         the full length announced, half of the bytes sent, then the connection closed
  /redireciona/NAME   302 to /NAME
  /ciclo              302 to itself, for ever
  /mudo               accepts and never answers
  /gotejar/NAME       the file with its length header, one byte a second
  /cadeia/N           after a second, a page whose mxRedirection names /cadeia/N+1, for ever
Every request is appended to LOG as "METHOD PATH VERSION|User-Agent|Accept|Cache-Control".
With --cert and --key it speaks HTTPS. Prints "READY <port>" once it listens; stops on SIGTERM.
"""
import argparse
import functools
import http.server
import os
import signal
import socketserver
import ssl
import sys
import time

p = argparse.ArgumentParser()
p.add_argument("--dir", required=True)
p.add_argument("--log", required=True)
p.add_argument("--cert", help="serve HTTPS with this certificate (PEM) and --key")
p.add_argument("--key")
args = p.parse_args()


class Handler(http.server.SimpleHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def registrar(self):
        with open(args.log, "a") as f:
            f.write("%s|%s|%s|%s\n" % (self.requestline, self.headers.get("User-Agent", ""),
                                       self.headers.get("Accept", ""), self.headers.get("Cache-Control", "")))

    def conteudo(self, nome):
        with open(os.path.join(args.dir, nome), "rb") as f:
            return f.read()

    def do_GET(self):
        self.registrar()
        caminho = self.path
        if caminho == "/ciclo":
            self.send_response(302)
            self.send_header("Location", "/ciclo")
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if caminho == "/mudo":
            time.sleep(600)
            return
        if caminho.startswith("/cadeia/"):
            time.sleep(1)
            seguinte = int(caminho[len("/cadeia/"):]) + 1
            pagina = ('<META NAME="mxRedirection" CONTENT="http://%s/cadeia/%d">\n'
                      % (self.headers.get("Host", ""), seguinte)).encode()
            self.send_response(200)
            self.send_header("Content-Length", str(len(pagina)))
            self.end_headers()
            self.wfile.write(pagina)
            return
        if caminho.startswith("/gotejar/"):
            try:
                dados = self.conteudo(caminho[len("/gotejar/"):])
            except OSError:
                self.send_error(404)
                return
            self.send_response(200)
            self.send_header("Content-Length", str(len(dados)))
            self.end_headers()
            try:
                for i in range(len(dados)):
                    self.wfile.write(dados[i:i + 1])
                    self.wfile.flush()
                    time.sleep(1)
            except OSError:
                pass
            self.close_connection = True
            return
        for prefixo in ("/sem-tamanho/", "/curto/", "/redireciona/"):
            if caminho.startswith(prefixo):
                nome = caminho[len(prefixo):]
                if prefixo == "/redireciona/":
                    self.send_response(302)
                    self.send_header("Location", "/" + nome)
                    self.send_header("Content-Length", "0")
                    self.end_headers()
                    return
                try:
                    dados = self.conteudo(nome)
                except OSError:
                    self.send_error(404)
                    return
                self.send_response(200)
                self.send_header("Content-Type", "application/octet-stream")
                if prefixo == "/curto/":
                    self.send_header("Content-Length", str(len(dados)))
                    dados = dados[: len(dados) // 2]
                self.end_headers()
                self.wfile.write(dados)
                self.wfile.flush()
                self.close_connection = True
                return
        super().do_GET()

    def log_message(self, *a):
        pass


class Servidor(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


signal.signal(signal.SIGTERM, lambda *a: os._exit(0))
servidor = Servidor(("127.0.0.1", 0), functools.partial(Handler, directory=args.dir))
if args.cert:
    contexto = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    contexto.load_cert_chain(args.cert, args.key)
    servidor.socket = contexto.wrap_socket(servidor.socket, server_side=True)
print("READY %d" % servidor.server_address[1], flush=True)
servidor.serve_forever()
