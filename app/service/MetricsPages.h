// The pages of the metrics endpoint (MetricsServer.h), made from the channels' state.
#pragma once

#include <string>
#include <vector>

#include "ChannelStatus.h"
#include "MetricsServer.h"

namespace quillon {

// The Prometheus text format: per channel (label `channel`) quillon_files_total,
// quillon_lines_total, quillon_rows_total, quillon_failed_files_total,
// quillon_waiting_files, quillon_channel_up and quillon_last_file_timestamp_seconds; then
// the process's process_start_time_seconds, process_resident_memory_bytes and
// process_cpu_seconds_total.
std::string MetricsText(const std::vector<ChannelStatus>& channels);

// /health: true while every enabled channel runs; otherwise `reasons` holds one line per
// enabled channel that does not.
bool Healthy(const std::vector<ChannelStatus>& channels, std::string& reasons);

// The page of `path` from `channels`: /metrics, /health (503 with the reasons when not
// healthy), 404 for anything else.
MetricsServer::Page MetricsPage(const std::string& path, const std::vector<ChannelStatus>& channels);

// The program core's metrics server (MetricsEndpoint.h): the pages above of `states`.
std::unique_ptr<MetricsEndpoint> MakeMetricsServer(ChannelStates states);

}  // namespace quillon
