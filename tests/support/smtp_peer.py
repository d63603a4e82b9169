#!/usr/bin/python3
"""Real SMTP servers (aiosmtpd) on 127.0.0.1 for the mail tests.

    smtp_peer.py FOLDER

makes a throw-away certificate authority with openssl in FOLDER, then starts one server
of each kind:

  clear           no TLS; offers AUTH LOGIN even in clear, so a client that would send a
                  password unencrypted is caught doing it
  starttls        STARTTLS with a certificate for 127.0.0.1 from the authority
  starttls-host   STARTTLS with a certificate of the authority for another host name
  starttls-self   STARTTLS with a self-signed certificate for 127.0.0.1
  smtps, smtps-host, smtps-self   the same three as TLS from the first byte
  starttls-small  as starttls, but takes no message over 64 KiB (and says so in EHLO)

The TLS servers refuse AUTH before TLS. Each accepts every mail, with or without a login,
except to a mailbox that begins with "rechazado@", refused as a relay would; the login must
be SMTP_PEER_LOGIN / SMTP_PEER_PASSWORD (environment).

Every command line a client sends is appended, as it arrives, to FOLDER/commands.jsonl
({"server", "connection", "encrypted", "line"}); every message taken is parsed with
Python's email package into FOLDER/message-N.json before the server answers 250.
Prints one JSON line {"ports": {...}, "authority": FILE} once all listen; ends when its
standard input closes.
"""

import asyncio
import warnings
import hashlib
import itertools
import json
import logging
import os
import ssl
import subprocess
import sys
from email import policy
from email.parser import BytesParser

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

# aiosmtpd warns of its own deprecated login_data on every login.
warnings.filterwarnings("ignore", category=DeprecationWarning)
# Clients refused on purpose (a certificate they do not trust) are no news.
logging.getLogger("mail.log").setLevel(logging.CRITICAL)
FOLDER = sys.argv[1]
LOGIN = os.environ.get("SMTP_PEER_LOGIN", "")
PASSWORD = os.environ.get("SMTP_PEER_PASSWORD", "")
connections = itertools.count(1)
messages = itertools.count(1)


def openssl(*arguments):
    subprocess.run(["openssl", *arguments], check=True, cwd=FOLDER, capture_output=True)


def make_certificates():
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=Pruebas CA",
            "-keyout", "ca.key", "-out", "ca.pem", "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    for name, alt in (("good", "IP:127.0.0.1"), ("host", "DNS:correo.otro.example")):
        openssl("req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=servidor", "-keyout", name + ".key",
                "-out", name + ".csr")
        with open(os.path.join(FOLDER, name + ".ext"), "w") as ext:
            ext.write("subjectAltName=" + alt + "\n")
        openssl("x509", "-req", "-in", name + ".csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
                "-days", "2", "-extfile", name + ".ext", "-out", name + ".pem")
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1",
            "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", "self.key", "-out", "self.pem")


def context(name):
    tls = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    tls.load_cert_chain(os.path.join(FOLDER, name + ".pem"), os.path.join(FOLDER, name + ".key"))
    return tls


def record(entry):
    with open(os.path.join(FOLDER, "commands.jsonl"), "a") as log:
        log.write(json.dumps(entry) + "\n")


def authenticate(server, session, envelope, mechanism, data):
    if isinstance(data, LoginPassword) and data.login.decode() == LOGIN and data.password.decode() == PASSWORD:
        return AuthResult(success=True)
    return AuthResult(success=False, handled=False)


def parsed(server, session, envelope):
    message = BytesParser(policy=policy.default).parsebytes(envelope.original_content)
    body, attachments = None, []
    for part in message.walk():
        if part.is_multipart():
            continue
        if part.get_filename() is None and body is None:
            body = part.get_content()
        else:
            data = part.get_payload(decode=True)
            attachments.append({"filename": part.get_filename(), "sha256": hashlib.sha256(data).hexdigest(),
                                "size": len(data),
                                "disposition": dict(part.raw_items()).get("Content-Disposition", "")})
    sender = message["From"]
    head = envelope.original_content.split(b"\r\n\r\n", 1)[0]
    return {
        "server": server.server_name,
        "encrypted": server.encrypted(),
        "authenticated": bool(session.authenticated),
        "envelope_from": envelope.mail_from,
        "envelope_to": envelope.rcpt_tos,
        "headers": [name for name, _ in message.items()],
        "header_lines": [line.decode("latin-1") for line in head.split(b"\r\n")],
        "subject": str(message["Subject"]),
        "from_name": sender.addresses[0].display_name if sender else None,
        "from_address": sender.addresses[0].addr_spec if sender else None,
        "to": [address.addr_spec for address in message["To"].addresses] if message["To"] else [],
        "body_lines": body.splitlines() if body is not None else None,
        "attachments": attachments,
    }


class Handler:
    async def handle_RCPT(self, server, session, envelope, address, options):
        if address.startswith("rechazado@"):
            return "550 5.1.1 <%s>: Recipient address rejected: User unknown" % address
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        content = parsed(server, session, envelope)
        with open(os.path.join(FOLDER, "message-%d.json" % next(messages)), "w") as out:
            json.dump(content, out, ensure_ascii=False)
        return "250 OK"


class RecordingSMTP(SMTP):
    def __init__(self, name, implicit, **options):
        super().__init__(Handler(), authenticator=authenticate, auth_required=False,
                         data_size_limit=64 * 1024 if name.endswith("-small") else 32 * 1024 * 1024, **options)
        self.server_name = name
        self.implicit = implicit
        self.connection = next(connections)

    async def _handle_client(self):
        # readline() reads through readuntil(): every line passes here once.
        original = self._reader.readuntil

        async def reading(*arguments, **options):
            line = await original(*arguments, **options)
            if line:
                record({"server": self.server_name, "connection": self.connection,
                        "encrypted": self.encrypted(), "line": line.decode("latin-1").rstrip("\r\n")})
            return line

        self._reader.readuntil = reading
        await super()._handle_client()

    def encrypted(self):
        return self.implicit or self._tls_protocol is not None


async def main():
    make_certificates()
    loop = asyncio.get_running_loop()
    kinds = {
        "clear": (None, False),
        "starttls": ("good", False), "starttls-host": ("host", False), "starttls-self": ("self", False),
        "smtps": ("good", True), "smtps-host": ("host", True), "smtps-self": ("self", True),
        "starttls-small": ("good", False),
    }
    ports = {}
    for name, (certificate, implicit) in kinds.items():
        # Over implicit TLS the connection is encrypted before aiosmtpd looks at it.
        options = {"auth_require_tls": certificate is not None and not implicit, "hostname": "pruebas.local"}
        if certificate and not implicit:
            options["tls_context"] = context(certificate)

        def factory(name=name, implicit=implicit, options=options):
            return RecordingSMTP(name, implicit, **options)

        server = await loop.create_server(factory, "127.0.0.1", 0,
                                          ssl=context(certificate) if implicit else None)
        ports[name] = server.sockets[0].getsockname()[1]
    print(json.dumps({"ports": ports, "authority": os.path.join(FOLDER, "ca.pem")}), flush=True)
    closed = asyncio.Event()
    loop.add_reader(sys.stdin, lambda: closed.set() if not sys.stdin.buffer.read1(4096) else None)
    await closed.wait()


asyncio.run(main())
