"""A throwaway RFC 3161 time-stamp server on 127.0.0.1, answering with
openssl ts under its own self-made certificate."""

import http.server
import os
import subprocess
import threading

CONFIG = """\
[tsa]
default_tsa = local
[local]
serial = {work}/serial
crypto_device = builtin
signer_cert = {work}/tsa-cert.pem
signer_key = {work}/tsa-key.pem
certs = {work}/tsa-cert.pem
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha1, sha256, sha384, sha512
accuracy = secs:1
ordering = yes
tsa_name = no
ess_cert_id_chain = no
ess_cert_id_alg = sha256
"""


class TimeStampServer:
    """A context manager: .url is the server's address, .cert its
    certificate (for osslsigncode verify -TSA-CAfile)."""

    def __init__(self, work):
        self.work = work
        self.cert = os.path.join(work, "tsa-cert.pem")
        self.config = os.path.join(work, "tsa.cnf")
        self.requests = 0

    def __enter__(self):
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                        "-subj", "/CN=PlovikUpdate test time-stamp server",
                        "-addext", "extendedKeyUsage=critical,timeStamping",
                        "-keyout", os.path.join(self.work, "tsa-key.pem"), "-out", self.cert],
                       check=True, capture_output=True)
        with open(self.config, "w", encoding="utf-8") as f:
            f.write(CONFIG.format(work=self.work))
        with open(os.path.join(self.work, "serial"), "w", encoding="utf-8") as f:
            f.write("01\n")
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                query = self.rfile.read(int(self.headers["Content-Length"]))
                reply = subprocess.run(["openssl", "ts", "-reply", "-config", server.config,
                                        "-queryfile", "/dev/stdin", "-out", "/dev/stdout"],
                                       input=query, capture_output=True)
                server.requests += 1
                self.send_response(200 if reply.returncode == 0 else 500)
                self.send_header("Content-Type", "application/timestamp-reply")
                self.send_header("Content-Length", str(len(reply.stdout)))
                self.end_headers()
                self.wfile.write(reply.stdout)

            def log_message(self, *args):
                pass

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = f"http://127.0.0.1:{self.httpd.server_address[1]}"
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()
        return self

    def __exit__(self, *exc):
        self.httpd.shutdown()
        self.httpd.server_close()
        return False
