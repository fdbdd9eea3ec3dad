// Test peer for the web helpers: a Python http.server on 127.0.0.1 at a port the OS picks that
// serves one folder and takes form uploads. Each POST is parsed as multipart/form-data; every
// PNG file in it is decoded with Python's own zlib (chunks, filters, 8-bit RGB or RGBA) and one
// JSON line per upload is appended to uploads.jsonl beside the folder: the text fields, the
// file's field name, file name and MIME type, its width and height, and its top-left and
// bottom-right pixels. A POST to a path starting with /fail is answered 500.
#pragma once

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// Runs a child Python process as an HTTP server for the lifetime of one object, so that C++ tests
// can make real requests and inspect what arrived. Construction prepares the folder and the log,
// spawns the script and blocks until the child prints its port, so a constructed peer can be
// addressed at once. After that the two processes meet through the file system: Serve writes files
// that the child reads for GET requests, and the child's POST handler appends the lines that
// Uploads parses. Stop ends the child, both from the destructor and after a failed start.
extern char** environ;

namespace fw::testing {

class WebPeer {
 public:
  explicit WebPeer(std::filesystem::path root) : root_(std::move(root)) {
    std::filesystem::create_directories(root_);
    // The log is a sibling of the served folder, not inside it: a root of x/www gives
    // x/uploads.jsonl.
    uploads_ = root_.parent_path() / "uploads.jsonl";
    // Truncating also creates the file, so Uploads returns an empty list before the first POST and
    // lines left by an earlier peer under the same parent do not count.
    std::ofstream(uploads_, std::ios::trunc).close();
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    // These strings must stay alive until the spawn returns, because argv holds pointers into
    // them.
    std::string root_text = root_.string(), uploads_text = uploads_.string();
    // With -c, Python sets sys.argv[0] to "-c", so the two paths arrive as sys.argv[1] and
    // sys.argv[2].
    const char* argv[] = {"python3", "-c", kScript, root_text.c_str(), uploads_text.c_str(),
                          nullptr};
    int rc = posix_spawnp(&pid_, "python3", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent gives up its write end so that a child that dies before printing causes an end of
    // file. With this end still open, the loop below would sit out its whole timeout.
    close(out[1]);
    if (rc != 0) {
      close(out[0]);
      throw std::runtime_error("cannot start python3");
    }
    std::string line;
    pollfd pfd{out[0], POLLIN, 0};
    char c = 0;
    // Reads byte by byte up to the newline. The 30000 ms limit applies to the wait for each byte,
    // and an end of file or error ends the loop with whatever has been read.
    while (line.find('\n') == std::string::npos && poll(&pfd, 1, 30000) > 0 &&
           read(out[0], &c, 1) == 1) {
      line += c;
    }
    close(out[0]);
    // An empty or non-numeric line converts to 0, so a child that died and one that stayed silent
    // both take the failure path.
    port_ = std::atoi(line.c_str());
    if (port_ <= 0) {
      // The destructor does not run for an object whose constructor throws, so the child has to be
      // ended here.
      Stop();
      throw std::runtime_error("the web peer did not report its port");
    }
  }
  ~WebPeer() { Stop(); }
  // A copy would hold the same pid_, and both objects would try to stop the one child.
  WebPeer(const WebPeer&) = delete;
  WebPeer& operator=(const WebPeer&) = delete;

  std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }
  void Serve(const std::string& name, const std::string& body) const {
    std::ofstream(root_ / name, std::ios::binary) << body;
  }
  // Reads the log afresh on each call, in the order the uploads were written. The child closes the
  // log before it sends its response, so an upload whose answer has arrived is already in the
  // list.
  std::vector<nlohmann::json> Uploads() const {
    std::vector<nlohmann::json> out;
    std::ifstream in(uploads_);
    for (std::string line; std::getline(in, line);) {
      if (!line.empty()) out.push_back(nlohmann::json::parse(line));
    }
    return out;
  }

 private:
  void Stop() {
    // The guard matters because kill with -1 would signal every process the user may signal.
    // Resetting pid_ below makes a second call do nothing, and waitpid reaps the child.
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
      pid_ = -1;
    }
  }

  // The raw literal passes escapes such as \r\n through for Python to interpret. The port is
  // printed with flush=True because output to a pipe is buffered, and without it the constructor
  // would wait for a line still held in the child. An exception while parsing a form is stored
  // under "error" and answered 500, so a malformed upload shows up both in the status and in the
  // log.
  static constexpr const char* kScript = R"PY(
import email.parser, email.policy, functools, http.server, json, struct, sys, zlib
root, uploads = sys.argv[1], sys.argv[2]

def decode_png(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if zlib.crc32(kind + body) != struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])[0]:
            raise ValueError("bad CRC")
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour = header[0], header[1], header[2], header[3]
    if depth != 8 or colour not in (2, 6):
        raise ValueError("unsupported PNG")
    bpp = 3 if colour == 2 else 4
    raw, stride, rows, prev, i = zlib.decompress(idat), width * bpp, [], bytearray(width * bpp), 0
    for _ in range(height):
        kind, line = raw[i], bytearray(raw[i + 1:i + 1 + stride])
        i += 1 + stride
        for x in range(stride):
            a = line[x - bpp] if x >= bpp else 0
            b = prev[x]
            c = prev[x - bpp] if x >= bpp else 0
            if kind == 1: line[x] = (line[x] + a) & 255
            elif kind == 2: line[x] = (line[x] + b) & 255
            elif kind == 3: line[x] = (line[x] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        prev = line
    pixel = lambda x, y: list(rows[y][x * bpp:x * bpp + 3])
    return width, height, pixel(0, 0), pixel(width - 1, height - 1)

class Handler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass
    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        record = {"path": self.path, "fields": {}, "files": []}
        try:
            message = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(
                b"Content-Type: " + self.headers.get("Content-Type", "").encode() + b"\r\n\r\n" + body)
            for part in message.iter_parts():
                name = part.get_param("name", header="content-disposition")
                payload = part.get_payload(decode=True)
                filename = part.get_filename()
                if filename is None:
                    record["fields"][name] = payload.decode()
                    continue
                entry = {"field": name, "filename": filename, "type": part.get_content_type()}
                if part.get_content_type() == "image/png":
                    w, h, first, last = decode_png(payload)
                    entry.update(width=w, height=h, top_left=first, bottom_right=last)
                record["files"].append(entry)
        except Exception as e:
            record["error"] = str(e)
        with open(uploads, "a") as f:
            f.write(json.dumps(record) + "\n")
        status = 500 if self.path.startswith("/fail") or "error" in record else 200
        self.send_response(status)
        self.send_header("Content-Length", "2")
        self.end_headers()
        self.wfile.write(b"ok")

server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Handler, directory=root))
print(server.server_address[1], flush=True)
server.serve_forever()
)PY";

  std::filesystem::path root_, uploads_;
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace fw::testing
