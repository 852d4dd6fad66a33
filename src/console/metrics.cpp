#include "console/metrics.h"

#include <charconv>

namespace varlo::console {
namespace {

// Shortest text that reads back as the same number, "." as decimal point
// whatever the locale.
std::string Number(double value) {
  char text[64];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
  return ec == std::errc() ? std::string(text, end) : "NaN";
}

void Family(std::string& out, std::string_view name, std::string_view type,
            std::string_view help) {
  out += "# HELP ";
  out += name;
  out += ' ';
  out += help;
  out += "\n# TYPE ";
  out += name;
  out += ' ';
  out += type;
  out += '\n';
}

void Sample(std::string& out, std::string_view name, std::string_view labels,
            const std::string& value) {
  out += name;
  if (!labels.empty()) {
    out += '{';
    out += labels;
    out += '}';
  }
  out += ' ' + value + '\n';
}

void Single(std::string& out, std::string_view name, std::string_view type,
            std::string_view help, std::uint64_t value) {
  Family(out, name, type, help);
  Sample(out, name, "", std::to_string(value));
}

}  // namespace

std::string RenderMetrics(const MetricsView& v) {
  std::string out;
  Family(out, "varlo_requests_total", "counter",
         "Requests the server finished, by command table row (0: none "
         "applied) and outcome.");
  for (const auto& [key, count] : v.requests.by_row) {
    Sample(out, "varlo_requests_total",
           "row=\"" + std::to_string(key.first) + "\",outcome=\"" +
               std::string(server::OutcomeName(key.second)) + "\"",
           std::to_string(count));
  }

  constexpr std::string_view kDuration = "varlo_request_duration_seconds";
  Family(out, kDuration, "histogram",
         "Time from a request joining the request order until its answer "
         "was ready.");
  std::uint64_t cumulative = 0;
  const auto& bounds = server::RequestStats::kLatencyBounds;
  for (std::size_t i = 0; i < bounds.size(); ++i) {
    cumulative += v.requests.buckets[i];
    Sample(out, std::string(kDuration) + "_bucket",
           "le=\"" + Number(bounds[i]) + "\"", std::to_string(cumulative));
  }
  cumulative += v.requests.buckets.back();
  Sample(out, std::string(kDuration) + "_bucket", "le=\"+Inf\"",
         std::to_string(cumulative));
  Sample(out, std::string(kDuration) + "_sum", "",
         Number(v.requests.duration_sum_seconds));
  Sample(out, std::string(kDuration) + "_count", "", std::to_string(cumulative));

  Single(out, "varlo_request_queue_depth", "gauge",
         "Requests and operator work waiting in the request order or "
         "running.",
         v.queue_depth);
  Single(out, "varlo_database_reconnects_total", "counter",
         "Connections to the database opened again after one was lost.",
         v.database_reconnects);
  Single(out, "varlo_schema_batches_failed_total", "counter",
         "Batches of the schema script that failed.", v.schema_batches_failed);
  Single(out, "varlo_orders_written_total", "counter",
         "Orders written to the point-of-sale queue.", v.orders_written);
  Single(out, "varlo_http_server_active", "gauge",
         "1 while the handhelds' HTTP server listens.", v.server_active ? 1 : 0);
  Single(out, "varlo_database_up", "gauge",
         "1 when the database answered the last probe.", v.database_up ? 1 : 0);
  return out;
}

}  // namespace varlo::console
