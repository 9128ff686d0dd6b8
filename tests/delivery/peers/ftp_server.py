#!/usr/bin/python3
"""A real FTP server for the tests (pyftpdlib) on 127.0.0.1, one user whose home is ROOT.

Every command received is appended to LOG (PASS masked). With --tls CERT KEY the server offers AUTH TLS
(explicit TLS), without demanding it. With --lento BYTES the data connections move at most BYTES a second.
Prints "READY <port>" once it listens; stops on SIGTERM.
"""
import argparse
import logging

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, TLS_FTPHandler
from pyftpdlib.servers import FTPServer

p = argparse.ArgumentParser()
p.add_argument("--root", required=True)
p.add_argument("--log", required=True)
p.add_argument("--user", default="tarvo")
p.add_argument("--password", default="segredo")
p.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"))
p.add_argument("--lento", type=int, help="bytes per second on the data connections")
args = p.parse_args()

logging.basicConfig(level=logging.WARNING)
authorizer = DummyAuthorizer()
authorizer.add_user(args.user, args.password, args.root, perm="elradfmwMT")
base = TLS_FTPHandler if args.tls else FTPHandler


class Handler(base):
    def pre_process_command(self, line, cmd, arg):
        with open(args.log, "a") as f:
            f.write(("PASS ****" if cmd == "PASS" else line) + "\n")
        return super().pre_process_command(line, cmd, arg)


Handler.authorizer = authorizer
Handler.auth_failed_timeout = 0.1
if args.tls:
    from pyftpdlib.handlers import TLS_DTPHandler

    class DataHandler(TLS_DTPHandler):
        # libcurl starts the data connection's TLS handshake as soon as it connects, before the transfer
        # command; pyftpdlib would take that early data for a dropped connection and close it.
        def readable(self):
            if self._ssl_accepting:
                return True
            if self._ssl_established and not self.receive and not self._initialized:
                return False
            return super().readable()

    Handler.dtp_handler = DataHandler
    Handler.certfile = args.tls[0]
    Handler.keyfile = args.tls[1]
    Handler.tls_control_required = False
    Handler.tls_data_required = False

if args.lento and not args.tls:
    from pyftpdlib.handlers import ThrottledDTPHandler

    class Lento(ThrottledDTPHandler):
        read_limit = args.lento
        write_limit = args.lento

    Handler.dtp_handler = Lento

server = FTPServer(("127.0.0.1", 0), Handler)
print("READY %d" % server.address[1], flush=True)
server.serve_forever()
