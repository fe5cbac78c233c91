#!/usr/bin/python3
"""An SMTP sink for the e-mail tests: python3-aiosmtpd on a free loopback port, in mode plain,
starttls or tls, with login (user "pool@example.org", password "secret"). Each mail received is written to
DIR as one file (envelope recipients on the first line, then the message). Writes its port to
DIR/port when it listens; runs until killed.
Usage: smtp_sink.py MODE DIR [CERT KEY]   (the certificate only for starttls and tls)"""
import os
import socket
import ssl
import sys
import time

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword

USER, PASSWORD = b"pool@example.org", b"secret"


class Store:
    def __init__(self, folder):
        self.folder = folder
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        path = os.path.join(self.folder, f"{self.count:03d}.eml")
        with open(path + ".part", "wb") as f:
            f.write((",".join(envelope.rcpt_tos) + "\n").encode())
            f.write(envelope.original_content)
        os.rename(path + ".part", path)
        return "250 OK"


def authenticate(server, session, envelope, mechanism, auth_data):
    ok = isinstance(auth_data, LoginPassword) and auth_data.login == USER and auth_data.password == PASSWORD
    return AuthResult(success=ok, handled=False)


def main():
    mode, folder = sys.argv[1:3]
    context = None
    if mode != "plain":
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(sys.argv[3], sys.argv[4])
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        port = s.getsockname()[1]
    kwargs = dict(hostname="127.0.0.1", port=port, authenticator=authenticate, auth_require_tls=mode != "plain",
                  auth_exclude_mechanism=["CRAM-MD5"])
    if mode == "starttls":
        kwargs.update(tls_context=context, require_starttls=True)
    elif mode == "tls":
        kwargs.update(ssl_context=context)
    controller = Controller(Store(folder), server_hostname="localhost", **kwargs)
    controller.start()
    # The port goes into DIR/port once the server listens (written whole, then renamed).
    with open(os.path.join(folder, "port.part"), "w") as f:
        f.write(str(port))
    os.rename(os.path.join(folder, "port.part"), os.path.join(folder, "port"))
    try:
        while True:
            time.sleep(3600)
    finally:
        controller.stop()


if __name__ == "__main__":
    main()
