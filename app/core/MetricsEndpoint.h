// The metrics endpoint as the program core sees it. The core serves `[System]` "Metrics
// address" through it and hands it the channels' state; the HTTP server and its pages are
// the service's (app/service/MetricsServer.h, MetricsPages.h), so the core is given a maker
// by whoever builds the front end.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ChannelStatus.h"

namespace quillon {

class MetricsEndpoint {
public:
    virtual ~MetricsEndpoint() = default;

    // Serves on `address`. False with `error` set when the address is not understood or
    // cannot be taken.
    virtual bool Start(const std::string& address, std::string& error) = 0;
    // Ends serving; requests in flight are refused.
    virtual void Stop() = 0;
    virtual bool Serving() const = 0;
    // The configured address, as Start was given it.
    virtual const std::string& Address() const = 0;
    // Where it serves, for people ("http://host:port").
    virtual const std::string& Url() const = 0;
};

// The channels' state, read on the main thread whenever a page is asked for.
using ChannelStates = std::function<std::vector<ChannelStatus>()>;
// Makes an endpoint (not serving yet) whose pages show `states`.
using MetricsEndpointMaker = std::function<std::unique_ptr<MetricsEndpoint>(ChannelStates states)>;

}  // namespace quillon
