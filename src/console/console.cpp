#include "console/console.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <ctime>
#include <future>
#include <random>
#include <set>
#include <stdexcept>

#include "base/log.h"
#include "base/secret_compare.h"
#include "base/text.h"
#include "console/http_listener.h"
#include "console/metrics.h"
#include "console/page.h"

namespace varlo::console {
namespace {

constexpr std::size_t kMessagesKept = 500;
// A health answer this fresh is given again instead of probing anew.
constexpr auto kHealthFresh = std::chrono::seconds(1);
// An event stream with nothing new sends a comment this often, so that a
// client that went away is noticed.
constexpr auto kEventKeepAlive = std::chrono::seconds(15);

// Set while ShowMessage writes its own text to the log, so that the log's
// copy does not list the message a second time.
thread_local bool tls_showing_message = false;

std::string NowText() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%d/%m/%Y %H:%M:%S", &tm);
  return text;
}

std::string RandomToken() {
  std::random_device rd;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  for (int i = 0; i < 4; ++i) {
    std::uint32_t v = rd();
    for (int j = 0; j < 8; ++j, v >>= 4) token += kHex[v & 0xF];
  }
  return token;
}

std::optional<std::string> Base64Decode(std::string_view text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::string out;
  std::uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    if (c == '=') break;
    const int v = value(c);
    if (v < 0) return std::nullopt;
    bits = (bits << 6) | static_cast<std::uint32_t>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  return out;
}

// A path the console may send the operator back to after a command.
bool IsReturnPath(std::string_view path) {
  if (!path.starts_with("/page/")) return false;
  return std::all_of(path.begin(), path.end(),
                     [](char c) {
                       return std::isalnum(static_cast<unsigned char>(c)) ||
                              std::string_view("-_/?=&%.").find(c) !=
                                  std::string_view::npos;
                     }) &&
         path.find("//") == std::string_view::npos;
}

HttpResponse Redirect(std::string location) {
  HttpResponse r;
  r.status = 303;
  r.location = std::move(location);
  return r;
}

HttpResponse Refused(int status, std::string_view caption,
                     std::string_view text) {
  HttpResponse r;
  r.status = status;
  r.body = RenderMessagePage(caption, text);
  return r;
}

HttpResponse Html(std::string body) {
  HttpResponse r;
  r.body = std::move(body);
  return r;
}

std::string FieldOr(const Fields& f, const std::string& key) {
  auto it = f.find(key);
  return it == f.end() ? std::string() : it->second;
}

std::string Seconds(std::chrono::steady_clock::duration d) {
  return std::to_string(
      std::chrono::duration_cast<std::chrono::seconds>(d).count());
}

}  // namespace

// The one answer of a request: whoever claims it first (the work, or its
// patience running out) gives it; the others learn that it went.
class Console::OnceReply {
 public:
  explicit OnceReply(Reply reply) : reply_(std::move(reply)) {}
  // True for the first caller only.
  bool Claim() {
    std::scoped_lock lock(mutex_);
    if (claimed_) return false;
    claimed_ = true;
    return true;
  }
  // REQUIRES: Claim() returned true to this caller.
  void Give(HttpResponse response) { reply_(std::move(response)); }
  void ClaimAndGive(HttpResponse response) {
    if (Claim()) Give(std::move(response));
  }

 private:
  std::mutex mutex_;
  bool claimed_ = false;
  Reply reply_;
};

// One probe of the database at a time, shared by every health request that
// comes while it runs.
struct Console::HealthProbe {
  std::mutex mutex;
  bool running = false;
  std::optional<std::string> last_failure;  // "" kept when it answered
  bool has_last = false;
  std::chrono::steady_clock::time_point last_at;
  // The requests waiting for it, each with whether it may hear why.
  std::vector<std::pair<std::shared_ptr<OnceReply>, bool>> waiting;
};

namespace {

HttpResponse HealthAnswer(const std::optional<std::string>& failure,
                          bool detailed) {
  if (!failure) return PlainTextResponse(200, "ok");
  return PlainTextResponse(503, detailed ? *failure : "indisponível");
}

}  // namespace

bool IsLoopbackAddress(std::string_view address) {
  std::string lower(address);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  if (lower == "localhost") return true;
  in_addr v4{};
  if (inet_pton(AF_INET, lower.c_str(), &v4) == 1)
    return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, lower.c_str(), &v6) == 1)
    return IN6_IS_ADDR_LOOPBACK(&v6);
  return false;
}

Fields ParseForm(std::string_view text) {
  Fields fields;
  while (!text.empty()) {
    const std::size_t amp = text.find('&');
    const std::string_view piece = text.substr(0, amp);
    if (!piece.empty()) {
      const std::size_t eq = piece.find('=');
      std::string name = base::PercentDecode(piece.substr(0, eq), true);
      std::string value = eq == std::string_view::npos
                              ? ""
                              : base::PercentDecode(piece.substr(eq + 1), true);
      fields.emplace(std::move(name), std::move(value));
    }
    if (amp == std::string_view::npos) break;
    text.remove_prefix(amp + 1);
  }
  return fields;
}

Console::Console(ConsoleOptions options)
    : options_(std::move(options)),
      login_required_(!IsLoopbackAddress(options_.address)),
      token_(RandomToken()),
      health_(std::make_unique<HealthProbe>()) {
  if (!options_.probe_database) database_state_.NoteNoDatabase();
  SetLogListener([this](const std::string& text) { OnLogLine(text); });
}

Console::~Console() {
  SetLogListener({});
  Stop();
  CancelQuestions();
}

void Console::AddCommand(Command command) {
  std::scoped_lock lock(mu_);
  commands_.push_back(std::move(command));
}

void Console::AddPage(Page page) {
  std::scoped_lock lock(mu_);
  pages_.push_back(std::move(page));
}

void Console::Start() {
  listener_ = std::make_unique<HttpListener>(
      options_.address, options_.port,
      [this](const HttpRequest& r, Reply reply) {
        HandleAsync(r, std::move(reply));
      });
  listener_->Start();
}

void Console::Stop() {
  if (listener_) listener_->Stop();
  lane_.Stop();
}

unsigned short Console::port() const {
  return listener_ ? listener_->port() : 0;
}

std::string Console::Url() const {
  const bool v6 = options_.address.find(':') != std::string::npos;
  return "http://" + (v6 ? "[" + options_.address + "]" : options_.address) +
         ":" + std::to_string(port()) + "/";
}

std::uint64_t Console::AddMessage(std::string text, bool dialog) {
  std::scoped_lock lock(mu_);
  const std::uint64_t seq = next_seq_++;
  messages_.push_front({seq, NowText(), std::move(text), dialog});
  if (messages_.size() > kMessagesKept) messages_.pop_back();
  return seq;
}

void Console::OnLogLine(const std::string& text) {
  if (!tls_showing_message) AddMessage(text, false);
}

std::uint64_t Console::Show(std::string text, bool dialog) {
  const std::uint64_t seq = AddMessage(text, dialog);
  tls_showing_message = true;
  LogLine(text);
  tls_showing_message = false;
  return seq;
}

std::uint64_t Console::ShowMessage(std::string text) {
  return Show(std::move(text), false);
}

std::uint64_t Console::Ask(std::string text,
                           std::function<void(bool)> on_answer) {
  std::uint64_t id;
  {
    std::scoped_lock lock(mu_);
    id = next_question_++;
    questions_.push_back({id, text, std::move(on_answer)});
  }
  LogLine(text);
  return id;
}

void Console::CancelQuestions() {
  std::vector<Question> pending;
  {
    std::scoped_lock lock(mu_);
    pending.swap(questions_);
  }
  for (Question& q : pending) q.on_answer(false);
}

ServerStatus Console::Status() const {
  return options_.server_status ? options_.server_status() : ServerStatus{};
}

void Console::InTurn(const std::function<void()>& fn) {
  if (options_.run_in_turn) {
    options_.run_in_turn(fn);
  } else {
    fn();
  }
}

void Console::Later(std::chrono::milliseconds delay, std::function<void()> fn) {
  if (listener_) listener_->RunAfter(delay, std::move(fn));
}

bool Console::Authorised(const HttpRequest& request,
                         std::chrono::milliseconds* delay) {
  constexpr std::string_view kBasic = "Basic ";
  const std::string_view header = request.authorization;
  if (!options_.verify_operator || !header.starts_with(kBasic)) return false;
  // Within the pause after a wrong login nothing is checked, so that
  // guesses sent side by side gain nothing.
  const auto wait = throttle_.Wait(request.remote_address);
  if (wait.count() > 0) {
    *delay = wait;
    return false;
  }
  const auto decoded = Base64Decode(header.substr(kBasic.size()));
  const std::size_t colon =
      decoded ? decoded->find(':') : std::string::npos;
  if (colon != std::string::npos &&
      options_.verify_operator(std::string_view(*decoded).substr(0, colon),
                               std::string_view(*decoded).substr(colon + 1))) {
    throttle_.NoteSuccess(request.remote_address);
    return true;
  }
  *delay = throttle_.NoteFailure(request.remote_address);
  LogLine("Console: login do operador recusado (" + request.remote_address +
          ")");
  return false;
}

bool Console::HostAllowed(const HttpRequest& request) const {
  // Bound to loopback, only loopback names may be used to reach the console:
  // a page of another site that renames itself to 127.0.0.1 cannot read it.
  if (login_required_ || request.host.empty()) return true;
  std::string_view host = request.host;
  if (host.starts_with("[")) {
    host = host.substr(1, host.find(']') - 1);
  } else {
    host = host.substr(0, host.find(':'));
  }
  return IsLoopbackAddress(host);
}

HttpResponse Console::Handle(const HttpRequest& request) {
  auto promise = std::make_shared<std::promise<HttpResponse>>();
  std::future<HttpResponse> future = promise->get_future();
  HandleAsync(request,
              [promise](HttpResponse r) { promise->set_value(std::move(r)); });
  return future.get();
}

void Console::HandleAsync(const HttpRequest& request, Reply reply) {
  auto once = std::make_shared<OnceReply>(std::move(reply));
  if (!HostAllowed(request)) {
    once->ClaimAndGive(
        Refused(403, options_.caption, "Endereço não permitido."));
    return;
  }
  const std::size_t q = request.target.find('?');
  const std::string path =
      base::PercentDecode(request.target.substr(0, q), true);
  std::chrono::milliseconds refusal_delay{0};
  const bool authorised =
      !login_required_ || Authorised(request, &refusal_delay);
  // A supervisor asks for health without a login; it then learns only
  // whether the server is healthy, not why.
  if (path == "/healthz" && request.method == "GET") {
    Health(authorised, once);
    return;
  }
  if (!authorised) {
    HttpResponse r = Refused(401, options_.caption,
                             "É preciso entrar com o usuário do operador.");
    r.www_authenticate = "Basic realm=\"VarloWebServer\", charset=\"UTF-8\"";
    r.delay = refusal_delay;
    once->ClaimAndGive(std::move(r));
    return;
  }
  const Fields query =
      q == std::string::npos
          ? Fields{}
          : ParseForm(std::string_view(request.target).substr(q + 1));
  const bool is_action = path.starts_with("/command/") || path == "/answer";

  if (request.method == "GET") {
    if (path == "/") return once->ClaimAndGive(MainPage(query));
    if (path.starts_with("/page/"))
      return ShowPage(path.substr(6), query, once);
    if (path == "/eventos") return once->ClaimAndGive(Events());
    if (path == "/metrics") return once->ClaimAndGive(Metrics());
    if (path == "/console.js") {
      HttpResponse r;
      r.content_type = "text/javascript; charset=utf-8";
      r.body = std::string(ConsoleScript());
      return once->ClaimAndGive(std::move(r));
    }
    if (is_action)
      return once->ClaimAndGive(
          Refused(405, options_.caption, "Use o botão da página."));
    return once->ClaimAndGive(
        Refused(404, options_.caption, "Página não encontrada."));
  }
  if (request.method != "POST" || !is_action)
    return once->ClaimAndGive(
        Refused(405, options_.caption, "Pedido não permitido."));

  const Fields form = ParseForm(request.body);
  if (!base::SameSecret(FieldOr(form, "token"), token_)) {
    return once->ClaimAndGive(
        Refused(403, options_.caption,
                "O formulário expirou. Abra a página do console de novo."));
  }
  if (path == "/answer") return once->ClaimAndGive(AnswerQuestion(form));
  RunCommand(path.substr(9), form, once);
}

std::string Console::BusyText() const {
  const DatabaseLane::State lane = lane_.state();
  if (lane.running.empty()) return "";
  std::string text =
      lane.running + " (há " +
      Seconds(std::chrono::steady_clock::now() - lane.running_since) + " s)";
  if (!lane.waiting_captions.empty()) {
    text += "; na fila: ";
    for (std::size_t i = 0; i < lane.waiting_captions.size(); ++i)
      text += (i == 0 ? "" : ", ") + lane.waiting_captions[i];
  }
  return text;
}

LiveView Console::Live() const {
  LiveView v;
  std::vector<Command> commands;
  {
    std::scoped_lock lock(mu_);
    commands = commands_;
    for (const StoredMessage& m : messages_) {
      if (v.messages.size() == kMessagesShown) break;
      v.messages.push_back({m.seq, m.time, m.text, m.dialog});
    }
    for (const Question& q : questions_) v.questions.push_back({q.id, q.text});
  }
  // Enabled states and the rest are read outside the lock: they call into
  // the program, which may write to the log meanwhile.
  for (const Command& c : commands)
    if (c.enabled) v.enabled[c.id] = c.enabled();
  const ServerStatus status = Status();
  v.server_active = status.active;
  v.port = status.port;
  if (options_.request_stats) {
    const server::RequestStats::Snapshot stats = options_.request_stats();
    v.served = stats.total;
    v.per_minute = stats.last_minute;
    v.recent = RecentRequests(stats.recent);
  }
  if (options_.queue_depth) v.queue = options_.queue_depth();
  const DatabaseState::View db = database_state_.Describe();
  v.database_ok = db.ok;
  v.database = db.text;
  if (options_.host_list) {
    const HostListView hosts = options_.host_list();
    v.hosts_known = true;
    v.hosts_on = hosts.on;
    v.hosts = hosts.lines;
  }
  v.busy = BusyText();
  return v;
}

HttpResponse Console::MainPage(const Fields& query) {
  MainPageView view;
  view.live = Live();
  const std::string wanted = FieldOr(query, "m");
  {
    std::scoped_lock lock(mu_);
    for (const StoredMessage& m : messages_) {
      if (!wanted.empty() && std::to_string(m.seq) == wanted)
        view.dialog = MessageView{m.seq, m.time, m.text, m.dialog};
    }
  }
  std::vector<Command> commands;
  std::vector<Page> pages;
  {
    std::scoped_lock lock(mu_);
    commands = commands_;
    pages = pages_;
  }
  view.layout = options_.layout;
  std::set<std::string> placed_commands, placed_pages;
  std::function<void(const std::vector<MenuItem>&)> note =
      [&](const std::vector<MenuItem>& items) {
        for (const MenuItem& item : items) {
          if (!item.command.empty()) placed_commands.insert(item.command);
          if (!item.page.empty()) placed_pages.insert(item.page);
          note(item.items);
        }
      };
  note(view.layout.buttons);
  note(view.layout.menus);
  for (const Command& c : commands) {
    const bool enabled =
        view.live.enabled.contains(c.id) ? view.live.enabled.at(c.id) : true;
    view.commands[c.id] = {.enabled = enabled, .new_tab = c.new_tab};
    if (c.on_main_page && !placed_commands.contains(c.id))
      view.buttons.push_back({c.id, c.caption, enabled, c.group, c.new_tab});
  }
  for (const Page& p : pages) {
    view.pages.insert(p.id);
    if (!placed_pages.contains(p.id))
      view.page_links.push_back({p.id, p.caption, p.group});
  }
  view.caption = options_.caption;
  view.maker_panel = options_.maker_panel;
  view.label = options_.label;
  view.token = token_;
  return Html(RenderMainPage(view));
}

void Console::ShowPage(const std::string& id, const Fields& query,
                       std::shared_ptr<OnceReply> reply) {
  std::optional<Page> page;
  {
    std::scoped_lock lock(mu_);
    for (const Page& p : pages_)
      if (p.id == id) page = p;
  }
  if (!page)
    return reply->ClaimAndGive(
        Refused(404, options_.caption, "Página não encontrada."));
  const std::string caption = options_.caption;
  auto framed = [this, caption, page_caption = page->caption](
                    const std::string& body) {
    return Html(RenderSubPage(caption, Status().active, page_caption, body));
  };
  auto render = [this, page, query, framed] {
    std::string body;
    try {
      if (page->uses_database) {
        InTurn([&] { body = page->renderer(query); });
      } else {
        body = page->renderer(query);
      }
    } catch (const std::exception& e) {
      body = "<p class=\"error\">" + TextToHtml(e.what()) + "</p>";
      LogLine(e.what());
    }
    return framed(body);
  };
  if (!page->uses_database) return reply->ClaimAndGive(render());

  const bool posted = lane_.Post(PlainCaption(page->caption), [reply, render] {
    // A page whose patience ran out is not shown any more.
    if (reply->Claim()) reply->Give(render());
  });
  if (!posted) {
    return reply->ClaimAndGive(framed(
        "<p class=\"error\">O console já tem operações do banco de dados na "
        "fila. Aguarde e tente de novo.</p>"));
  }
  const auto patience = options_.page_patience;
  Later(patience, [reply, framed, patience] {
    reply->ClaimAndGive(framed(
        "<p class=\"error\" id=\"no-answer\">O banco de dados não respondeu "
        "em " +
        std::to_string(patience.count() / 1000) +
        " s. A consulta continua na fila; tente de novo daqui a pouco.</p>"
        "<p><a href=\"/\">Voltar</a></p>"));
  });
}

void Console::RunCommand(const std::string& id, const Fields& form,
                         std::shared_ptr<OnceReply> reply) {
  std::optional<Command> command;
  {
    std::scoped_lock lock(mu_);
    for (const Command& c : commands_)
      if (c.id == id) command = c;
  }
  if (!command)
    return reply->ClaimAndGive(
        Refused(404, options_.caption, "Comando não encontrado."));
  if (command->enabled && !command->enabled())
    return reply->ClaimAndGive(Redirect("/"));
  if (!command->confirm_text.empty() && FieldOr(form, "confirmed") != "1") {
    return reply->ClaimAndGive(
        Html(RenderConfirmPage(options_.caption, Status().active, command->id,
                               command->confirm_text, token_)));
  }
  auto run = [command] (const Fields& f) {
    CommandResult result;
    try {
      if (command->run) {
        result = command->run(f);
      } else {
        result.message = command->handler(f);
      }
    } catch (const std::exception& e) {
      result.message = e.what();
    }
    return result;
  };
  if (!command->uses_database) {
    reply->ClaimAndGive(CommandAnswer(*command, run(form), form));
    if (command->after_answer) command->after_answer();
    return;
  }

  const bool posted =
      lane_.Post(PlainCaption(command->caption), [this, command, form, run,
                                                  reply] {
        CommandResult result;
        InTurn([&] { result = run(form); });
        if (reply->Claim()) {
          reply->Give(CommandAnswer(*command, result, form));
        } else if (!result.message.empty()) {
          // The button was answered long ago: the page shows the message as
          // a dialog when it arrives.
          Show(result.message, /*dialog=*/true);
        }
      });
  if (!posted) {
    const std::uint64_t seq = ShowMessage(
        "O console já tem operações do banco de dados na fila. Aguarde e "
        "tente de novo.");
    return reply->ClaimAndGive(Redirect("/?m=" + std::to_string(seq)));
  }
  // Past its patience the button is answered with the main page, which
  // shows the work in progress.
  Later(options_.command_patience,
        [reply] { reply->ClaimAndGive(Redirect("/")); });
}

HttpResponse Console::CommandAnswer(const Command& command,
                                    const CommandResult& result,
                                    const Fields& form) {
  // A command posted from a new tab leaves the main page where it was: its
  // message comes up there as a dialog through the event stream.
  const std::uint64_t seq =
      result.message.empty() ? 0 : Show(result.message, command.new_tab);
  if (command.ends_program)
    return Html(RenderMessagePage(options_.caption, result.message));
  if (command.new_tab) {
    if (!result.open_address.empty()) return Redirect(result.open_address);
    return Html(RenderMessagePage(options_.caption, result.message));
  }
  const std::string back = FieldOr(form, "return");
  if (IsReturnPath(back)) return Redirect(back);
  return Redirect(seq == 0 ? "/" : "/?m=" + std::to_string(seq));
}

HttpResponse Console::AnswerQuestion(const Fields& form) {
  const std::string id = FieldOr(form, "id");
  std::optional<Question> question;
  {
    std::scoped_lock lock(mu_);
    auto it = std::find_if(
        questions_.begin(), questions_.end(),
        [&](const Question& q) { return std::to_string(q.id) == id; });
    if (it != questions_.end()) {
      question = std::move(*it);
      questions_.erase(it);
    }
  }
  if (question) {
    const bool yes = FieldOr(form, "answer") == "sim";
    LogLine(std::string("Resposta do operador: ") + (yes ? "Sim" : "Não"));
    question->on_answer(yes);
  }
  return Redirect("/");
}

void Console::Health(bool detailed, std::shared_ptr<OnceReply> reply) {
  auto answer = [detailed](const std::optional<std::string>& failure) {
    return HealthAnswer(failure, detailed);
  };
  if (!Status().active)
    return reply->ClaimAndGive(answer("servidor HTTP desativado"));
  if (!options_.probe_database)
    return reply->ClaimAndGive(answer("sem banco de dados"));

  HealthProbe& h = *health_;
  bool start = false;
  {
    std::scoped_lock lock(h.mutex);
    if (!h.running && h.has_last && HealthNow() - h.last_at < kHealthFresh) {
      const std::optional<std::string> last = h.last_failure;
      reply->ClaimAndGive(answer(last));
      return;
    }
    h.waiting.emplace_back(reply, detailed);
    if (!h.running) start = h.running = true;
  }
  if (start && !lane_.Post("Verificação do banco de dados",
                           [this] { ProbeDatabase(); })) {
    std::vector<std::pair<std::shared_ptr<OnceReply>, bool>> waiting;
    {
      std::scoped_lock lock(h.mutex);
      h.running = false;
      waiting.swap(h.waiting);
    }
    for (auto& [w, may_hear] : waiting)
      w->ClaimAndGive(HealthAnswer(
          "o console está ocupado com o banco de dados", may_hear));
    return;
  }
  const auto patience = options_.health_patience;
  Later(patience, [reply, answer, patience] {
    reply->ClaimAndGive(answer(
        "o banco de dados não respondeu em " +
        std::to_string(std::max<long long>(1, patience.count() / 1000)) +
        " s"));
  });
}

std::chrono::steady_clock::time_point Console::HealthNow() const {
  return options_.health_clock ? options_.health_clock()
                               : std::chrono::steady_clock::now();
}

void Console::ProbeDatabase() {
  std::optional<std::string> failure;
  database_state_.NoteProbeStarted();
  try {
    InTurn(options_.probe_database);
  } catch (const std::exception& e) {
    failure = std::string("banco de dados: ") + e.what();
  }
  database_state_.NoteProbeEnded(!failure, failure.value_or(""));
  HealthProbe& h = *health_;
  std::vector<std::pair<std::shared_ptr<OnceReply>, bool>> waiting;
  {
    std::scoped_lock lock(h.mutex);
    h.running = false;
    h.has_last = true;
    h.last_failure = failure;
    h.last_at = HealthNow();
    waiting.swap(h.waiting);
  }
  // The server may have been stopped while the probe waited.
  if (!failure && !Status().active) failure = "servidor HTTP desativado";
  for (auto& [w, may_hear] : waiting)
    w->ClaimAndGive(HealthAnswer(failure, may_hear));
}

HttpResponse Console::Metrics() const {
  MetricsView v;
  if (options_.request_stats) v.requests = options_.request_stats();
  if (options_.queue_depth) v.queue_depth = options_.queue_depth();
  if (options_.event_counts) {
    const EventCounts counts = options_.event_counts();
    v.database_reconnects = counts.database_reconnects;
    v.schema_batches_failed = counts.schema_batches_failed;
    v.orders_written = counts.orders_written;
  }
  v.server_active = Status().active;
  v.database_up = database_state_.Describe().ok;
  HttpResponse r;
  r.content_type = kMetricsContentType;
  r.body = RenderMetrics(v);
  return r;
}

HttpResponse Console::Events() {
  if (event_streams_->fetch_add(1) >= kMaxEventStreams) {
    event_streams_->fetch_sub(1);
    return PlainTextResponse(503, "Há páginas demais abertas no console.");
  }
  // Counts the stream while its source lives, that is while it is open.
  class Slot {
   public:
    explicit Slot(std::shared_ptr<std::atomic<int>> count)
        : count_(std::move(count)) {}
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;
    ~Slot() { count_->fetch_sub(1); }

   private:
    std::shared_ptr<std::atomic<int>> count_;
  };
  auto slot = std::make_shared<Slot>(event_streams_);
  HttpResponse r;
  r.content_type = "text/event-stream; charset=utf-8";
  r.events = [this, slot, last = std::string(),
              last_sent = std::chrono::steady_clock::time_point()]() mutable
      -> std::optional<std::string> {
    const auto now = std::chrono::steady_clock::now();
    std::string json = LiveJson(Live());
    if (json != last) {
      last = json;
      last_sent = now;
      return "data: " + json + "\n\n";
    }
    if (now - last_sent >= kEventKeepAlive) {
      last_sent = now;
      return std::string(":\n\n");
    }
    return std::string();
  };
  return r;
}

}  // namespace varlo::console
