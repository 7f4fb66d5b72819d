#!/usr/bin/env python3
"""The upstream application of the end-to-end tests and the demo.

Answers every request with a JSON object of what it received: method, path and the
request headers in order. Listens on 127.0.0.1 at the port given (0: any free port)
and prints the port on its first line of output once it accepts connections.
"""
import http.client
import json
import sys
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

# The test filters report in many request headers, on top of the tests' own: read up to
# 1000 of them (Python refuses more than 100 by default).
http.client._MAXHEADERS = 1000


class EchoHandler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def answer(self):
        length = int(self.headers.get("Content-Length") or 0)
        if length:
            self.rfile.read(length)
        # One header per line, so that a person reading it sees them at a glance.
        headers = ",\n".join("  " + json.dumps([name, value])
                             for name, value in self.headers.items())
        body = ('{\n "method": %s,\n "path": %s,\n "headers": [\n%s\n ]\n}\n' % (
            json.dumps(self.command), json.dumps(self.path), headers)).encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    do_GET = do_POST = do_HEAD = do_PUT = do_DELETE = answer

    def log_message(self, format, *args):
        pass


def main():
    port = int(sys.argv[1]) if len(sys.argv) > 1 else 0
    # A deep accept queue: nginx opens many connections at once under load, and a
    # full queue drops them into long connect retries.
    ThreadingHTTPServer.request_queue_size = 1024
    server = ThreadingHTTPServer(("127.0.0.1", port), EchoHandler)
    server.daemon_threads = True
    print(server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
