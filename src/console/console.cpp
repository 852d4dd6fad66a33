#include "console/console.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <ctime>
#include <random>
#include <stdexcept>

#include "base/log.h"
#include "base/text.h"
#include "console/http_listener.h"
#include "console/page.h"

namespace varlo::console {
namespace {

constexpr std::size_t kMessagesKept = 500;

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

// Compares without stopping at the first difference, so the time taken does
// not tell how much of a guessed token was right.
bool SameSecret(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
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

std::string FieldOr(const Fields& f, const std::string& key) {
  auto it = f.find(key);
  return it == f.end() ? std::string() : it->second;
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
      token_(RandomToken()) {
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
      [this](const HttpRequest& r) { return Handle(r); });
  listener_->Start();
}

void Console::Stop() {
  if (listener_) listener_->Stop();
}

unsigned short Console::port() const {
  return listener_ ? listener_->port() : 0;
}

std::string Console::Url() const {
  const bool v6 = options_.address.find(':') != std::string::npos;
  return "http://" + (v6 ? "[" + options_.address + "]" : options_.address) +
         ":" + std::to_string(port()) + "/";
}

std::uint64_t Console::AddMessage(std::string text) {
  std::scoped_lock lock(mu_);
  const std::uint64_t seq = next_seq_++;
  messages_.push_front({seq, NowText(), std::move(text)});
  if (messages_.size() > kMessagesKept) messages_.pop_back();
  return seq;
}

void Console::OnLogLine(const std::string& text) {
  if (!tls_showing_message) AddMessage(text);
}

std::uint64_t Console::ShowMessage(std::string text) {
  const std::uint64_t seq = AddMessage(text);
  tls_showing_message = true;
  LogLine(text);
  tls_showing_message = false;
  return seq;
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

void Console::InTurn(bool uses_database, const std::function<void()>& fn) {
  if (uses_database && options_.run_in_turn) {
    options_.run_in_turn(fn);
  } else {
    fn();
  }
}

bool Console::Authorised(const HttpRequest& request) const {
  constexpr std::string_view kBasic = "Basic ";
  const std::string_view header = request.authorization;
  if (!options_.verify_operator || !header.starts_with(kBasic)) return false;
  const auto decoded = Base64Decode(header.substr(kBasic.size()));
  if (!decoded) return false;
  const std::size_t colon = decoded->find(':');
  if (colon == std::string::npos) return false;
  return options_.verify_operator(std::string_view(*decoded).substr(0, colon),
                                  std::string_view(*decoded).substr(colon + 1));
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
  if (!HostAllowed(request))
    return Refused(403, options_.caption, "Endereço não permitido.");
  if (login_required_ && !Authorised(request)) {
    HttpResponse r = Refused(401, options_.caption,
                             "É preciso entrar com o usuário do operador.");
    r.www_authenticate = "Basic realm=\"VarloWebServer\", charset=\"UTF-8\"";
    return r;
  }
  const std::size_t q = request.target.find('?');
  const std::string path = base::PercentDecode(request.target.substr(0, q), true);
  const Fields query =
      q == std::string::npos
          ? Fields{}
          : ParseForm(std::string_view(request.target).substr(q + 1));
  const bool is_action = path.starts_with("/command/") || path == "/answer";

  if (request.method == "GET") {
    if (path == "/") return MainPage(query);
    if (path.starts_with("/page/")) return ShowPage(path.substr(6), query);
    if (is_action)
      return Refused(405, options_.caption, "Use o botão da página.");
    return Refused(404, options_.caption, "Página não encontrada.");
  }
  if (request.method != "POST" || !is_action)
    return Refused(405, options_.caption, "Pedido não permitido.");

  const Fields form = ParseForm(request.body);
  if (!SameSecret(FieldOr(form, "token"), token_)) {
    return Refused(403, options_.caption,
                   "O formulário expirou. Abra a página do console de novo.");
  }
  if (path == "/answer") return AnswerQuestion(form);
  return RunCommand(path.substr(9), form);
}

HttpResponse Console::MainPage(const Fields& query) {
  MainPageView view;
  std::vector<Command> commands;
  {
    std::scoped_lock lock(mu_);
    commands = commands_;
    for (const Page& p : pages_)
      view.pages.push_back({p.id, p.caption, p.group});
    for (const Question& q : questions_)
      view.questions.push_back({q.id, q.text});
    const std::string wanted = FieldOr(query, "m");
    for (const StoredMessage& m : messages_) {
      view.messages.push_back({m.seq, m.time, m.text});
      if (!wanted.empty() && std::to_string(m.seq) == wanted)
        view.dialog = view.messages.back();
    }
  }
  // Enabled states and the server's status are read outside the lock: they
  // call into the program, which may write to the log meanwhile.
  for (const Command& c : commands) {
    if (!c.on_main_page) continue;
    view.buttons.push_back(
        {c.id, c.caption, !c.enabled || c.enabled(), c.group});
  }
  const ServerStatus status = Status();
  view.caption = options_.caption;
  view.server_active = status.active;
  view.server_port = status.port;
  view.maker_panel = options_.maker_panel;
  view.label = options_.label;
  view.token = token_;
  HttpResponse r;
  r.body = RenderMainPage(view);
  return r;
}

HttpResponse Console::ShowPage(const std::string& id, const Fields& query) {
  std::optional<Page> page;
  {
    std::scoped_lock lock(mu_);
    for (const Page& p : pages_)
      if (p.id == id) page = p;
  }
  if (!page) return Refused(404, options_.caption, "Página não encontrada.");
  std::string body;
  try {
    InTurn(page->uses_database, [&] { body = page->renderer(query); });
  } catch (const std::exception& e) {
    body = "<p class=\"error\">" + TextToHtml(e.what()) + "</p>";
    LogLine(e.what());
  }
  HttpResponse r;
  r.body =
      RenderSubPage(options_.caption, Status().active, page->caption, body);
  return r;
}

HttpResponse Console::RunCommand(const std::string& id, const Fields& form) {
  std::optional<Command> command;
  {
    std::scoped_lock lock(mu_);
    for (const Command& c : commands_)
      if (c.id == id) command = c;
  }
  if (!command)
    return Refused(404, options_.caption, "Comando não encontrado.");
  if (command->enabled && !command->enabled()) return Redirect("/");
  if (!command->confirm_text.empty() && FieldOr(form, "confirmed") != "1") {
    HttpResponse r;
    r.body = RenderConfirmPage(options_.caption, Status().active, command->id,
                               command->confirm_text, token_);
    return r;
  }
  std::string message;
  try {
    InTurn(command->uses_database, [&] { message = command->handler(form); });
  } catch (const std::exception& e) {
    message = e.what();
  }
  const std::uint64_t seq = message.empty() ? 0 : ShowMessage(message);
  if (command->ends_program) {
    HttpResponse r;
    r.body = RenderMessagePage(options_.caption, message);
    return r;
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

}  // namespace varlo::console
