// The HTTP endpoint of `[System]` "Metrics address": GET /metrics (Prometheus text format)
// and GET /health, served by libmicrohttpd on a thread of its own.
//
// Why libmicrohttpd: a small C library of the GNU project that Debian ships and keeps up
// to date (libmicrohttpd12), made to be embedded, with its own threads and no HTTP parsing
// left to us; the monitoring side needs nothing more than two GET pages.
//
// The pages are made on the main thread (the channels' lists and flags are the main
// thread's): the server's thread hands each request over and waits for it, at most
// kAnswerWaitMs; a busy main thread (a stop waiting for a worker) gets a 503.
#pragma once

#include <QObject>
#include <atomic>
#include <functional>
#include <string>

#include "MetricsEndpoint.h"

struct MHD_Daemon;

namespace quillon {

class MetricsServer : public QObject, public MetricsEndpoint {
    Q_OBJECT

public:
    static constexpr int kAnswerWaitMs = 5000;

    struct Page {
        int status = 404;
        std::string contentType = "text/plain; charset=utf-8";
        std::string body;
    };
    // Makes the page of a path ("/metrics", "/health" ...); run on the main thread.
    using Pages = std::function<Page(const std::string& path)>;

    explicit MetricsServer(Pages pages, QObject* parent = nullptr);
    // Stop().
    ~MetricsServer() override;

    // Serves on `address` ("host:port", "[v6]:port", or a bare port: loopback). False
    // with `error` set when the address is not understood or cannot be taken.
    bool Start(const std::string& address, std::string& error) override;
    // Ends the server; requests in flight are answered 503.
    void Stop() override;
    bool Serving() const override { return daemon_ != nullptr; }
    // The configured address, as Start was given it.
    const std::string& Address() const override { return address_; }
    // Where it serves, for people: "http://host:port" ("[v6]" in brackets; a bare port's
    // host is 127.0.0.1).
    const std::string& Url() const override { return url_; }

    // libmicrohttpd's request handler (C linkage needs a plain function).
    Page Answer(const std::string& method, const std::string& path);

private:
    Pages pages_;
    MHD_Daemon* daemon_ = nullptr;
    std::string address_;
    std::string url_;
    std::atomic<bool> stopping_{false};
};

}  // namespace quillon
