#!/usr/bin/env python3
"""A tunnel server on Python's own http.server, as an independent check of the tunnel's requests
and of its reading of an ordinary server's replies.

Usage: tunnel_python_peer.py LOG_FILE SESSION_ID

Prints its port on the first line of standard output. For every POST it reads the body by its
Content-Length, then the one 0 byte that follows it, and writes a line to LOG_FILE:
  PATH|BODY|nul or no-nul
It answers "msg=connect" with "#" and the session id; the first poll of the session with three
lines (one of them empty), the next poll with the disconnect line, anything else with nothing.
"""
import http.server
import sys
import threading

log_path, session = sys.argv[1], sys.argv[2]
lock = threading.Lock()
polls = [0]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def do_POST(self):
        body = self.rfile.read(int(self.headers["Content-Length"]))
        self.connection.settimeout(2)
        nul = self.rfile.read(1) == b"\0"
        text = body.decode("utf-8")
        with lock:
            with open(log_path, "a", encoding="utf-8") as log:
                log.write("%s|%s|%s\n" % (self.path, text, "nul" if nul else "no-nul"))
            if text == "msg=connect":
                answer = "#" + session
            elif text == "msg=" + session + "poll":
                polls[0] += 1
                answer = "<msg t='sys'/>\r\n\r\n%xt%py%\r\n" if polls[0] == 1 else "!disconnect\n"
            else:
                answer = ""
        data = answer.encode("utf-8")
        self.send_response(200)
        self.send_header("Content-Type", "text/plain; charset=utf-8")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
