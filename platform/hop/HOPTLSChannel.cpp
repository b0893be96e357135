/*
 * Runs TLS 1.3 over a non-blocking socket and gives its callers blocking reads and writes with
 * deadlines. connect and accept build the SSL in sslOn, wrap it in a channel and pass it to
 * handshake, which records the peer's fingerprint and server name before the channel is returned.
 * Later calls try OpenSSL under the mutex and, when it needs the socket, release the mutex before
 * they poll, so an idle reader does not hold up a writer. The caller has to compare
 * peerFingerprint() itself before it exchanges data.
 */
#include "platform/hop/HOPTLSChannel.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>

namespace platform::hop {

static constexpr const char* kTLSErrorDomain = "com.velbin.hop.tls";
static constexpr size_t kReadAheadBytes = 64 * 1024;

// Reports the earliest queued OpenSSL error and drops the rest. The queue belongs to the thread,
// and an entry left behind could make a later SSL_get_error blame an unrelated call.
static Error tlsError(const std::string& what) {
    char detail[256] = {};
    if (unsigned long e = ERR_get_error())
        ERR_error_string_n(e, detail, sizeof detail);
    ERR_clear_error();
    return Error::withDescription(kTLSErrorDomain, 1,
                                  detail[0] ? what + " (" + detail + ")" : what);
}

// The socket's bytes through send and recv, so that a peer gone away is an error to the
// writer rather than a SIGPIPE that ends the process.
static int socketWrite(BIO* bio, const char* data, int size) {
    BIO_clear_retry_flags(bio);
    ssize_t n = ::send(int(BIO_get_fd(bio, nullptr)), data, size_t(size), MSG_NOSIGNAL);
    // The retry flag becomes SSL_ERROR_WANT_WRITE, on which callers poll and try again. Without it
    // a full send buffer would look like a broken connection.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        BIO_set_retry_write(bio);
    return int(n);
}

static int socketRead(BIO* bio, char* data, int size) {
    BIO_clear_retry_flags(bio);
    ssize_t n = ::recv(int(BIO_get_fd(bio, nullptr)), data, size_t(size), 0);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        BIO_set_retry_read(bio);
    return int(n);
}

// Built once, on first use, and kept for the life of the process. Only reading and writing are
// replaced; the control, create and destroy functions are those of the stock socket BIO, so
// BIO_set_fd and BIO_get_fd work as usual.
static const BIO_METHOD* socketMethod() {
    static BIO_METHOD* method = [] {
        BIO_METHOD* m = BIO_meth_new(
            BIO_get_new_index() | BIO_TYPE_SOURCE_SINK | BIO_TYPE_DESCRIPTOR, "hop link socket");
        const BIO_METHOD* plain = BIO_s_socket();
        BIO_meth_set_write(m, socketWrite);
        BIO_meth_set_read(m, socketRead);
        BIO_meth_set_ctrl(m, BIO_meth_get_ctrl(plain));
        BIO_meth_set_create(m, BIO_meth_get_create(plain));
        BIO_meth_set_destroy(m, BIO_meth_get_destroy(plain));
        return m;
    }();
    return method;
}

// Any certificate passes the handshake: the pin is checked by fingerprint afterwards.
static int acceptAnyCertificate(int, X509_STORE_CTX*) {
    return 1;
}

static SSL_CTX* contextFor(const HOPIdentity& identity, bool client) {
    SSL_CTX* ctx = SSL_CTX_new(client ? TLS_client_method() : TLS_server_method());
    if (!ctx)
        return nullptr;
    SSL_CTX_set_min_proto_version(ctx, TLS1_3_VERSION);
    SSL_CTX_set_max_proto_version(ctx, TLS1_3_VERSION);
    // SSL_VERIFY_PEER makes the server ask for a certificate, but a client that sends none would
    // still get through; the second flag makes the handshake fail then.
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT,
                       acceptAnyCertificate);
    // With partial writes a call may succeed after part of the buffer, which lets writeAll advance
    // and release the mutex in between.
    SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    // Whatever the socket holds comes in one read, not a header's and then a record's: a
    // frame and the ack behind it cost one system call. Every reader asks the channel before
    // it polls, so nothing waits unseen in its buffer.
    SSL_CTX_set_read_ahead(ctx, 1);
    SSL_CTX_set_default_read_buffer_len(ctx, kReadAheadBytes);
    // Without tickets or a cache no session is resumed, so both certificates are presented afresh
    // on each connection.
    SSL_CTX_set_num_tickets(ctx, 0);
    SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_OFF);
    if (SSL_CTX_use_certificate(ctx, identity.certificate()) != 1 ||
        SSL_CTX_use_PrivateKey(ctx, identity.key()) != 1) {
        SSL_CTX_free(ctx);
        return nullptr;
    }
    return ctx;
}

HOPTLSChannel::HOPTLSChannel(FileDescriptor socket, SSL* ssl)
    : socket_(std::move(socket)), ssl_(ssl) {}

HOPTLSChannel::~HOPTLSChannel() {
    SSL_free(ssl_);
}

static Result<SSL*> sslOn(int fd, const HOPIdentity& identity, bool client) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    SSL_CTX* ctx = contextFor(identity, client);
    if (!ctx)
        return tlsError("cannot set up TLS");
    SSL* ssl = SSL_new(ctx);
    SSL_CTX_free(ctx); // the SSL holds its own reference
    BIO* bio = BIO_new(socketMethod());
    if (!ssl || !bio) {
        SSL_free(ssl);
        BIO_free(bio);
        return tlsError("cannot set up TLS");
    }
    // BIO_NOCLOSE leaves closing to the channel's FileDescriptor. If both closed it, the second
    // close could hit a number already reused elsewhere.
    BIO_set_fd(bio, fd, BIO_NOCLOSE);
    // The SSL takes over the one BIO reference for both directions, and SSL_free releases it.
    SSL_set_bio(ssl, bio, bio);
    return ssl;
}

Result<std::unique_ptr<HOPTLSChannel>> HOPTLSChannel::connect(FileDescriptor socket,
                                                              const HOPIdentity& identity,
                                                              const std::string& serverName,
                                                              Deadline by) {
    auto ssl = sslOn(socket.get(), identity, true);
    if (!ssl.ok())
        return ssl.error();
    // The name travels in the client's first message, so it has to be set before the handshake
    // starts.
    if (!serverName.empty())
        SSL_set_tlsext_host_name(*ssl, serverName.c_str());
    return handshake(std::unique_ptr<HOPTLSChannel>(new HOPTLSChannel(std::move(socket), *ssl)),
                     true, by);
}

Result<std::unique_ptr<HOPTLSChannel>>
HOPTLSChannel::accept(FileDescriptor socket, const HOPIdentity& identity, Deadline by) {
    auto ssl = sslOn(socket.get(), identity, false);
    if (!ssl.ok())
        return ssl.error();
    return handshake(std::unique_ptr<HOPTLSChannel>(new HOPTLSChannel(std::move(socket), *ssl)),
                     false, by);
}

// Takes no lock, since nobody else has the channel until it is returned. On an error the channel
// is destroyed here, and the SSL and socket go with it.
Result<std::unique_ptr<HOPTLSChannel>>
HOPTLSChannel::handshake(std::unique_ptr<HOPTLSChannel> channel, bool client, Deadline by) {
    SSL* ssl = channel->ssl_;
    for (;;) {
        const int r = client ? SSL_connect(ssl) : SSL_accept(ssl);
        if (r == 1)
            break;
        const int e = SSL_get_error(ssl, r);
        if ((e != SSL_ERROR_WANT_READ && e != SSL_ERROR_WANT_WRITE) ||
            !channel->wait(e == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, by))
            return tlsError(e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE
                                ? "the TLS handshake took too long"
                                : "the TLS handshake failed");
    }
    if (SSL_version(ssl) != TLS1_3_VERSION)
        return tlsError("the peer did not speak TLS 1.3");
    X509* peer = SSL_get1_peer_certificate(ssl);
    channel->peerFingerprint_ = HOPIdentity::fingerprintOf(peer);
    X509_free(peer);
    if (channel->peerFingerprint_.empty())
        return tlsError("the peer showed no certificate");
    if (const char* name = SSL_get_servername(ssl, TLSEXT_NAMETYPE_host_name))
        channel->serverName_ = name;
    return channel;
}

bool HOPTLSChannel::wait(short events, std::optional<Deadline> by) const {
    for (;;) {
        int timeout = -1;
        if (by) {
            // Rounded up, so that a wait that gives up has reached `by`.
            auto left = std::chrono::ceil<std::chrono::milliseconds>(
                *by - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            // poll takes an int of milliseconds, so one wait is capped at 2^30, about 12 days; a
            // later deadline just goes round the loop again with the time left recomputed.
            timeout = int(std::min<int64_t>(left.count(), 1 << 30));
        }
        pollfd p{socket_.get(), events, 0};
        int ready = ::poll(&p, 1, timeout);
        // A hang-up or socket error also counts as ready; the next OpenSSL call finds out which it
        // was.
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return false;
    }
}

ssize_t HOPTLSChannel::readNow(uint8_t* buffer, size_t size, short& events) {
    int e;
    {
        std::lock_guard lock(mutex_);
        size_t n = 0;
        if (SSL_read_ex(ssl_, buffer, size, &n) == 1)
            return ssize_t(n);
        // Has to be asked under the same lock as the read, because a write by the other thread
        // would change the state it looks at.
        e = SSL_get_error(ssl_, 0);
        ERR_clear_error();
    }
    events = e == SSL_ERROR_WANT_READ ? POLLIN : e == SSL_ERROR_WANT_WRITE ? POLLOUT : 0;
    // Only the peer's close_notify gives 0. A connection that drops without one gives -1, so a
    // cut-off stream is not taken for a complete one.
    return e == SSL_ERROR_ZERO_RETURN ? 0 : -1;
}

ssize_t HOPTLSChannel::read(uint8_t* buffer, size_t size, std::optional<Deadline> by) {
    for (;;) {
        short events = 0;
        ssize_t n = readNow(buffer, size, events);
        if (n >= 0 || events == 0)
            return n;
        if (!wait(events, by))
            return -1;
    }
}

// Goes on from `at` after each partial success: 40000 bytes in full records of 16384 move it to
// 16384, 32768 and 40000. `by` is one deadline for the whole span and is looked at when the socket
// makes it wait. Empty input returns true at once.
bool HOPTLSChannel::writeAll(std::span<const uint8_t> bytes, Deadline by) {
    for (size_t at = 0; at < bytes.size();) {
        int e;
        {
            std::lock_guard lock(mutex_);
            size_t n = 0;
            if (SSL_write_ex(ssl_, bytes.data() + at, bytes.size() - at, &n) == 1) {
                at += n;
                continue;
            }
            e = SSL_get_error(ssl_, 0);
            ERR_clear_error();
        }
        if ((e != SSL_ERROR_WANT_READ && e != SSL_ERROR_WANT_WRITE) ||
            !wait(e == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, by))
            return false;
    }
    return true;
}

// Calls SSL_shutdown once, which sends close_notify without waiting for the peer's own.
void HOPTLSChannel::finishWriting() {
    std::lock_guard lock(mutex_);
    SSL_shutdown(ssl_);
    ERR_clear_error();
}

// Takes no lock, so it can be called while another thread reads or writes; a reader waiting in
// poll wakes and its next attempt fails.
void HOPTLSChannel::abort() {
    ::shutdown(socket_.get(), SHUT_RDWR);
}

} // namespace platform::hop
