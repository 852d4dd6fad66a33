#include "console/live_view.h"

#include <cstdio>
#include <ctime>

#include "encoding/json_writer.h"

namespace varlo::console {
namespace {

void Key(std::string_view name, std::string* out) {
  encoding::AppendListJsonString(name, out);
  *out += ':';
}

void String(std::string_view name, std::string_view value, std::string* out) {
  Key(name, out);
  encoding::AppendListJsonString(value, out);
  *out += ',';
}

void Number(std::string_view name, std::uint64_t value, std::string* out) {
  Key(name, out);
  *out += std::to_string(value) + ',';
}

void Bool(std::string_view name, bool value, std::string* out) {
  Key(name, out);
  *out += value ? "true," : "false,";
}

void CloseObject(std::string* out) {
  if (out->back() == ',') out->pop_back();
  *out += '}';
}

void CloseArray(std::string* out) {
  if (out->back() == ',') out->pop_back();
  *out += "],";
}

std::string ClockText(std::chrono::system_clock::time_point at) {
  const std::time_t t = std::chrono::system_clock::to_time_t(at);
  std::tm tm{};
  localtime_r(&t, &tm);
  char text[16];
  std::strftime(text, sizeof text, "%H:%M:%S", &tm);
  return text;
}

// A document as sent may hold any byte; the list shows it on one line.
std::string OneLine(std::string_view text) {
  std::string out(text.substr(0, 200));
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return out;
}

}  // namespace

std::string TookText(std::chrono::nanoseconds duration) {
  const double ms = std::chrono::duration<double, std::milli>(duration).count();
  char text[32];
  if (ms >= 100) {
    std::snprintf(text, sizeof text, "%.0f ms", ms);
  } else {
    std::snprintf(text, sizeof text, "%.1f ms", ms);
  }
  std::string out = text;
  for (char& c : out)
    if (c == '.') c = ',';
  return out;
}

std::vector<RecentRequestView> RecentRequests(
    const std::vector<server::FinishedRequest>& recent) {
  std::vector<RecentRequestView> out;
  for (const server::FinishedRequest& r : recent) {
    out.push_back({ClockText(r.finished_at), OneLine(r.document), r.row,
                   std::string(server::OutcomeName(r.outcome)),
                   TookText(r.duration)});
  }
  return out;
}

std::string LiveJson(const LiveView& v) {
  std::string out = "{";
  Bool("serverActive", v.server_active, &out);
  Number("port", v.port, &out);
  Number("served", v.served, &out);
  Number("perMinute", v.per_minute, &out);
  Number("queue", v.queue, &out);
  Key("recent", &out);
  out += '[';
  for (const RecentRequestView& r : v.recent) {
    out += '{';
    String("time", r.time, &out);
    String("document", r.document, &out);
    Number("row", static_cast<std::uint64_t>(r.row), &out);
    String("outcome", r.outcome, &out);
    String("took", r.took, &out);
    CloseObject(&out);
    out += ',';
  }
  CloseArray(&out);
  Bool("databaseOk", v.database_ok, &out);
  String("database", v.database, &out);
  Bool("hostsKnown", v.hosts_known, &out);
  Bool("hostsOn", v.hosts_on, &out);
  Key("hosts", &out);
  out += '[';
  for (const std::string& h : v.hosts) {
    encoding::AppendListJsonString(h, &out);
    out += ',';
  }
  CloseArray(&out);
  String("busy", v.busy, &out);
  Key("enabled", &out);
  out += '{';
  for (const auto& [id, on] : v.enabled) Bool(id, on, &out);
  CloseObject(&out);
  out += ',';
  Key("messages", &out);
  out += '[';
  for (const MessageView& m : v.messages) {
    out += '{';
    Number("seq", m.seq, &out);
    String("time", m.time, &out);
    String("text", m.text, &out);
    Bool("dialog", m.dialog, &out);
    CloseObject(&out);
    out += ',';
  }
  CloseArray(&out);
  Key("questions", &out);
  out += '[';
  for (const QuestionView& q : v.questions) {
    out += '{';
    Number("id", q.id, &out);
    String("text", q.text, &out);
    CloseObject(&out);
    out += ',';
  }
  CloseArray(&out);
  CloseObject(&out);
  return out;
}

}  // namespace varlo::console
