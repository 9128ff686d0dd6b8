#!/usr/bin/python3
"""HTTPS in front of a plain-HTTP server for the tests: accepts TLS on 127.0.0.1 with CERT and KEY and relays
every connection's bytes, unchanged, to 127.0.0.1:TARGET. Prints "READY <port>" once it listens; stops on SIGTERM.
"""
import argparse
import socket
import ssl
import threading

p = argparse.ArgumentParser()
p.add_argument("--cert", required=True)
p.add_argument("--key", required=True)
p.add_argument("--target", type=int, required=True)
args = p.parse_args()

context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(args.cert, args.key)
listener = socket.socket()
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(("127.0.0.1", 0))
listener.listen(16)


def pump(source, sink):
    try:
        while True:
            data = source.recv(1 << 16)
            if not data:
                break
            sink.sendall(data)
    except OSError:
        pass
    for s in (source, sink):
        try:
            s.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass


def serve(raw):
    try:
        client = context.wrap_socket(raw, server_side=True)
    except (ssl.SSLError, OSError):
        raw.close()  # a client that refused our certificate
        return
    server = socket.create_connection(("127.0.0.1", args.target))
    threading.Thread(target=pump, args=(server, client), daemon=True).start()
    pump(client, server)


print("READY", listener.getsockname()[1], flush=True)
while True:
    conn, _ = listener.accept()
    threading.Thread(target=serve, args=(conn,), daemon=True).start()
