#!/usr/bin/env python3
"""The update tests' server: HTTPS on 127.0.0.1 (a free port, printed first),
serving the files of a folder. /redirect-http/NAME answers with a redirect to
NAME over plain http, /redirect-https/NAME with one over https.
Usage: https_server.py FOLDER CERT KEY"""
import http.server, os, ssl, sys

folder, cert, key = sys.argv[1:4]


class Handler(http.server.SimpleHTTPRequestHandler):
    def __init__(self, *args, **kwargs):
        super().__init__(*args, directory=folder, **kwargs)

    def do_GET(self):
        for prefix, scheme in (("/redirect-http/", "http"), ("/redirect-https/", "https")):
            if self.path.startswith(prefix):
                self.send_response(302)
                port = self.server.server_address[1]
                self.send_header("Location", f"{scheme}://127.0.0.1:{port}/{self.path[len(prefix):]}")
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
        super().do_GET()

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
sys.stdout.write(f"{server.server_address[1]}\n")
sys.stdout.flush()
server.serve_forever()
