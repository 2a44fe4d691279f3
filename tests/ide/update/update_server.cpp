/*
 * Runs scripted HTTPS routes on loopback for the updater tests, and builds the zip packages and
 * MD5 values those tests serve. One self-signed certificate and key are made on first use and
 * shared by every UpdateServer in the program. A server binds a free port in its constructor, so
 * `url()` works before `start()`. Routes are added through `routes()`, `trickle` or `flood`, and
 * then `start()` serves them on a thread of its own. The destructor raises `stopping_` before
 * stopping and joining that thread, so slow content providers end early.
 */
#include "tests/ide/update/update_server.h"

#include <archive.h>
#include <archive_entry.h>
#include <openssl/evp.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace updatetest {

namespace {

struct Certificate {
    testsupport::TempDir dir;
    std::string cert, key;
    Certificate() {
        cert = (dir.path() / "cert.pem").string();
        key = (dir.path() / "key.pem").string();
        // Creates a P-256 key with no passphrase and a certificate naming both loopback addresses
        // in subjectAltName. Any nonzero exit throws with openssl's error output.
        const testsupport::ProcessResult r = testsupport::runProcess(
            {"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
             "-keyout", key, "-out", cert, "-days", "2", "-subj", "/CN=trenvio-update-test", "-addext",
             "subjectAltName=IP:127.0.0.1,IP:127.0.0.2"});
        if (r.exitCode != 0) throw std::runtime_error("openssl could not make a certificate: " + r.err);
    }
};

Certificate& certificate() {
    // A function-local static: built on first call, once per program, and kept with its folder
    // until exit.
    static Certificate made;
    return made;
}

}  // namespace

const std::string& certificateFile() {
    return certificate().cert;
}
const std::string& keyFile() {
    return certificate().key;
}

UpdateServer::UpdateServer(const std::string& host)
    : server_(std::make_unique<httplib::SSLServer>(certificateFile().c_str(), keyFile().c_str())), host_(host) {
    // Binds at once and keeps the chosen port, so routes and manifests can name it before
    // `start()`.
    port_ = server_->bind_to_any_port(host);
}

void UpdateServer::start() {
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // Bound already: connections wait in the backlog until the loop accepts them.
}

void UpdateServer::trickle(const std::string& path, const std::string& head, char filler, int stepMs) {
    // `head`, `filler` and `stepMs` are copied into the handler, because it outlives this call.
    server_->Get(path, [this, head, filler, stepMs](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("application/octet-stream", [=](size_t offset, httplib::DataSink& sink) {
            if (offset == 0) return sink.write(head.data(), head.size());
            // The peer's pace, not a wait of the test: short slices so the server can stop at any time.
            for (int waited = 0; waited < stepMs; waited += 5) {
                if (stopping_) return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            return sink.write(&filler, 1);
        });
    });
}

void UpdateServer::flood(const std::string& path, const std::string& block) {
    server_->Get(path, [this, block](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider(
            "application/octet-stream", [this, block](size_t offset, httplib::DataSink& sink) {
                // Bounded, so a client that never stops cannot fill the disk.
                return !stopping_ && offset < (64u << 20) && sink.write(block.data(), block.size());
            });
    });
}

UpdateServer::~UpdateServer() {
    // Raised before `stop()`, so providers waiting inside `trickle` or `flood` return false and
    // free their threads.
    stopping_ = true;
    server_->stop();
    if (thread_.joinable()) thread_.join();
}

std::string makeZip(const std::vector<ZipEntry>& entries) {
    std::vector<char> buffer(16 * 1024 * 1024);
    size_t used = 0;
    archive* out = archive_write_new();
    archive_write_set_format_zip(out);
    // Writes into a fixed 16 MiB buffer, and `used` counts the bytes written. If opening fails,
    // the result is an empty string.
    if (archive_write_open_memory(out, buffer.data(), buffer.size(), &used) != ARCHIVE_OK) {
        archive_write_free(out);
        return std::string();
    }
    for (const ZipEntry& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.c_str());
        // A fixed time rather than the clock, so an entry's timestamp does not change between
        // calls.
        archive_entry_set_mtime(entry, 1700000000, 0);
        if (e.kind == ZipEntry::Dir) {
            archive_entry_set_filetype(entry, AE_IFDIR);
            archive_entry_set_perm(entry, 0755);
        } else if (e.kind == ZipEntry::Link) {
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_perm(entry, 0777);
            // For a Link entry, `content` is the link's target, and no data follows its header.
            archive_entry_set_symlink(entry, e.content.c_str());
        } else {
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_perm(entry, 0644);
            archive_entry_set_size(entry, static_cast<la_int64_t>(e.content.size()));
        }
        archive_write_header(out, entry);
        if (e.kind == ZipEntry::File) archive_write_data(out, e.content.data(), e.content.size());
        archive_entry_free(entry);
    }
    // The zip's closing records are written on close, so `used` is read only after this.
    archive_write_close(out);
    archive_write_free(out);
    return std::string(buffer.data(), used);
}

std::string md5Hex(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // `length` comes back as the digest size, 16 bytes for MD5.
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
    std::string hex;
    char two[3];
    for (unsigned int i = 0; i < length; ++i) {
        // Two lowercase hex digits per byte, so a byte of 0x0a adds "0a" and 16 bytes give 32
        // characters. The size of 3 leaves room for the terminating NUL.
        std::snprintf(two, sizeof two, "%02x", digest[i]);
        hex += two;
    }
    return hex;
}

}  // namespace updatetest
