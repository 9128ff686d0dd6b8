#!/usr/bin/python3
"""A real SMTP server for the tests (aiosmtpd) on 127.0.0.1.

Every accepted message lands in OUT/msgN/ as separate files, parsed with Python's own e-mail package:
raw (the DATA bytes), body (the decoded body bytes), subject, from, sender, to (one "name <addr>" per line),
rcpts (envelope recipients, one per line), mailfrom, xpriority, date, mailer ("1" when an X-Mailer header came),
tls ("1" when the session was encrypted), auth ("MECHANISM user" or empty).
Prints "READY <port>" once it listens; stops on SIGTERM.
"""
import argparse
import os
import signal
import socket
import ssl
import sys
import email
import email.policy
import email.header
import email.utils

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword

p = argparse.ArgumentParser()
p.add_argument("--out", required=True)
p.add_argument("--port", type=int, default=0)
p.add_argument("--user")
p.add_argument("--password")
p.add_argument("--auth-required", action="store_true")
p.add_argument("--mechanisms", default="LOGIN,PLAIN", help="AUTH mechanisms offered ('' for no AUTH at all)")
p.add_argument("--starttls", nargs=2, metavar=("CERT", "KEY"))
p.add_argument("--implicit-tls", nargs=2, metavar=("CERT", "KEY"))
p.add_argument("--reject-rcpt", action="append", default=[])
args = p.parse_args()

ALL_MECHS = {"LOGIN", "PLAIN"}
offered = {m for m in args.mechanisms.split(",") if m}
mechanism_of = {}


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def authenticator(server, session, envelope, mechanism, auth_data):
    ok = (isinstance(auth_data, LoginPassword) and args.user is not None
          and auth_data.login.decode() == args.user and auth_data.password.decode() == args.password)
    if ok:
        mechanism_of[id(session)] = "%s %s" % (mechanism, args.user)
    return AuthResult(success=ok, handled=False)


class Handler:
    def __init__(self):
        self.count = 0

    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        session.host_name = hostname
        if not offered:
            responses = [r for r in responses if not r[4:].upper().startswith("AUTH")]
        return responses

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address in args.reject_rcpt:
            return "550 5.1.1 Destinatario recusado"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        folder = os.path.join(args.out, "msg%d" % self.count)
        tmp = folder + ".tmp"
        os.makedirs(tmp)
        raw = envelope.original_content or envelope.content

        def put(name, data):
            with open(os.path.join(tmp, name), "wb") as f:
                f.write(data if isinstance(data, bytes) else data.encode("utf-8"))

        msg = email.message_from_bytes(raw, policy=email.policy.compat32)
        put("raw", raw)
        put("body", msg.get_payload(decode=True) or b"")
        put("subject", str(email.header.make_header(email.header.decode_header(msg.get("Subject", "")))))
        put("from", msg.get("From", ""))
        put("sender", str(email.header.make_header(email.header.decode_header(msg.get("Sender", "")))))
        to = []
        for name, addr in email.utils.getaddresses(msg.get_all("To", [])):
            name = str(email.header.make_header(email.header.decode_header(name))) if name else ""
            to.append("%s <%s>" % (name, addr) if name else addr)
        put("to", "\n".join(to))
        put("rcpts", "\n".join(envelope.rcpt_tos))
        put("mailfrom", envelope.mail_from or "")
        put("xpriority", msg.get("X-Priority", ""))
        put("date", msg.get("Date", ""))
        put("mailer", "1" if msg.get("X-Mailer") else "0")
        put("tls", "1" if session.ssl is not None or server.transport.get_extra_info("ssl_object") is not None else "0")
        put("auth", mechanism_of.get(id(session), "") if session.authenticated else "")
        os.rename(tmp, folder)
        return "250 Message accepted"


def tls_context(pair):
    ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    ctx.load_cert_chain(pair[0], pair[1])
    return ctx


port = args.port or free_port()
kwargs = dict(hostname="127.0.0.1", port=port, auth_require_tls=False, auth_required=args.auth_required,
              authenticator=authenticator, auth_exclude_mechanism=ALL_MECHS - offered)
if args.starttls:
    kwargs["tls_context"] = tls_context(args.starttls)
if args.implicit_tls:
    kwargs["ssl_context"] = tls_context(args.implicit_tls)
if not offered:
    # No AUTH line at all in the EHLO reply.
    kwargs["authenticator"] = None
    kwargs["auth_exclude_mechanism"] = ALL_MECHS
controller = Controller(Handler(), **kwargs)
controller.start()
print("READY %d" % port, flush=True)
signal.sigwait({signal.SIGTERM, signal.SIGINT})
controller.stop()
