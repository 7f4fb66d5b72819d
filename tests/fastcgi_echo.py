#!/usr/bin/env python3
"""The FastCGI application of the end-to-end tests.

Answers every request as the echo upstream does, with a JSON object whose "headers" are
the HTTP_ parameters it received, in the order sent: the request headers as a CGI
program sees them (X-Country-Short and X_Country_Short both as HTTP_X_COUNTRY_SHORT).
Listens on 127.0.0.1 at the port given (0: any free port) and prints the port on its
first line of output once it accepts connections.
"""
import json
import socket
import struct
import sys
import threading

BEGIN_REQUEST, END_REQUEST, PARAMS, STDIN, STDOUT = 1, 3, 4, 5, 6
HEADER = struct.Struct("!BBHHBB")  # version, type, request id, length, padding, reserved


def read_exact(conn, n):
    data = b""
    while len(data) < n:
        chunk = conn.recv(n - len(data))
        if not chunk:
            raise EOFError
        data += chunk
    return data


def name_values(data):
    i = 0
    while i < len(data):
        lengths = []
        for _ in range(2):
            if data[i] & 0x80:
                lengths.append(struct.unpack("!I", data[i:i + 4])[0] & 0x7FFFFFFF)
                i += 4
            else:
                lengths.append(data[i])
                i += 1
        name = data[i:i + lengths[0]].decode("latin-1")
        i += lengths[0]
        value = data[i:i + lengths[1]].decode("latin-1")
        i += lengths[1]
        yield name, value


def record(kind, request_id, content):
    return HEADER.pack(1, kind, request_id, len(content), 0, 0) + content


def serve(conn):
    with conn:
        params = b""
        request_id = 1
        try:
            while True:
                _, kind, request_id, length, padding, _ = HEADER.unpack(read_exact(conn, 8))
                content = read_exact(conn, length)
                read_exact(conn, padding)
                if kind == PARAMS:
                    params += content
                elif kind == STDIN and not content:
                    break
        except EOFError:
            return
        headers = [[n, v] for n, v in name_values(params) if n.startswith("HTTP_")]
        body = json.dumps({"method": "", "path": "", "headers": headers}).encode()
        out = (b"Status: 200 OK\r\nContent-Type: application/json\r\n"
               b"Content-Length: %d\r\n\r\n" % len(body)) + body
        for start in range(0, len(out), 65535):  # a record holds at most 65535 bytes
            conn.sendall(record(STDOUT, request_id, out[start:start + 65535]))
        conn.sendall(record(STDOUT, request_id, b"") +
                     record(END_REQUEST, request_id, struct.pack("!IB3x", 0, 0)))


def main():
    port = int(sys.argv[1]) if len(sys.argv) > 1 else 0
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", port))
    server.listen(128)
    print(server.getsockname()[1], flush=True)
    try:
        while True:
            conn, _ = server.accept()
            threading.Thread(target=serve, args=(conn,), daemon=True).start()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
