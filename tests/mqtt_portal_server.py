#!/usr/bin/env python3
"""The portal's registration server for the tests: HTTPS on a free loopback port.

Usage: mqtt_portal_server.py CERT KEY LOG. Prints the port on the first line of stdout. A GET of
/control/mqtt-client-config.php answers 200, unless the serial ("s") is "code<N>" (answer N) or
"none" (the connection is closed without an answer). Each request's query is appended to LOG.
"""
import http.server
import ssl
import sys
import urllib.parse


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query)
        with open(sys.argv[3], "a") as log:
            log.write(url.path + "?" + url.query + "\n")
        serial = query.get("s", [""])[0]
        if url.path != "/control/mqtt-client-config.php":
            code = 404
        elif serial == "none":
            self.close_connection = True
            self.connection.close()
            return
        elif serial.startswith("code"):
            code = int(serial[4:])
        else:
            code = 200
        self.send_response(code)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def log_message(self, *args):
        pass


server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(sys.argv[1], sys.argv[2])
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
