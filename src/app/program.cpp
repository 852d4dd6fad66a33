#include "app/program.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <locale>
#include <optional>
#include <thread>

#include "app/build_settings.h"
#include "app/command_line.h"
#include "app/instance_lock.h"
#include "app/main_controller.h"
#include "app/message_loop.h"
#include "app/restart.h"
#include "app/service_notify.h"
#include "app/service_watchdog.h"
#include "app/settings.h"
#include "app/open_main_session.h"
#include "autoconfig/host_auto_config.h"
#include "base/counters.h"
#include "base/desktop.h"
#include "base/files.h"
#include "base/ini_file.h"
#include "base/log.h"
#include "base/process_flags.h"
#include "base/restart_option.h"
#include "command/status_page.h"
#include "command_table/command_reference.h"
#include "files/pictures.h"

namespace varlo::app {
namespace {

namespace fs = std::filesystem;

// Ends the host auto-configuration when the run ends, whichever way.
struct CloseAtExit {
  autoconfig::HostAutoConfig& feature;
  ~CloseAtExit() { feature.Close(); }
};

fs::path OwnExecutable() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path("varlo-webserver") : exe;
}

std::string PolicyText(AnswerPolicy p) {
  switch (p) {
    case AnswerPolicy::kYes:
      return "yes";
    case AnswerPolicy::kNo:
      return "no";
    case AnswerPolicy::kAsk:
      break;
  }
  return "ask";
}

// The options a restarted copy needs to find the same program folder and to
// answer start-up questions the same way. The password goes apart.
std::vector<std::string> RestartExtraArgs(const CommandLine& line,
                                          const fs::path& folder) {
  std::vector<std::string> extra;
  if (line.home) {
    extra.push_back("--home");
    extra.push_back(folder.string());
  }
  if (line.schema_update_given)
    extra.push_back("--schema-update=" + PolicyText(line.schema_update));
  return extra;
}

// The pause before a restart's new image. SIGTERM and SIGINT during it end
// the program instead (false): a supervisor stopping it must not wait up to
// a minute. The signal only sets the loop's flag, so the flag is looked at
// every tenth of a second.
bool PauseUnlessEnding(const MessageLoop& loop,
                       std::chrono::milliseconds pause) {
  using namespace std::chrono;
  const auto until = steady_clock::now() + pause;
  while (!loop.QuitRequested()) {
    const auto left = until - steady_clock::now();
    if (left <= steady_clock::duration::zero()) return true;
    std::this_thread::sleep_for(
        std::min<steady_clock::duration>(left, milliseconds(100)));
  }
  return false;
}

// The state the console shows, for the service manager's status line.
std::string ServiceStatus(MainController& controller, unsigned short port) {
  return ServiceStatusText(controller.IsActive(), port,
                           controller.console().database_state().Describe().text,
                           controller.frame().Waiting());
}

// The service manager's watchdog, fed from now on; null without a manager.
std::unique_ptr<ServiceWatchdog> StartServiceWatchdog() {
  if (!ServiceManagerListens()) return nullptr;
  NotifyStatus("Iniciando o VarloWebServer");
  return std::make_unique<ServiceWatchdog>(ServiceWatchdog::Options{
      .interval = WatchdogInterval(), .ping = NotifyWatchdog});
}

// The program serves: READY=1; from now on the keep-alives follow the
// request order and the status line the console's state, until a restart
// in place (`restarting`) shows its own.
void NoteServing(ServiceWatchdog& watchdog, MainController& controller,
                 unsigned short port, const std::atomic<bool>& restarting) {
  watchdog.WatchOrder(
      [&controller](std::function<void()> fn) {
        controller.frame().RunInTurn(std::move(fn));
      },
      [&controller, &restarting, port, shown = std::string()]() mutable {
        if (restarting) return;
        std::string status = ServiceStatus(controller, port);
        if (status != shown) NotifyStatus(shown = std::move(status));
      });
  NotifyReady(ServiceStatus(controller, port));
}

}  // namespace

void FixProcessFormats() {
  std::setlocale(LC_ALL, "C");
  std::locale::global(std::locale::classic());
}

std::string MakerPanel() {
  const command::MakerFooter footer;
  return std::string(kMakerName) + " - " + footer.site + " - " + footer.phones;
}

int RunProgram(int argc, char** argv) {
  FixProcessFormats();
  CommandLine line;
  try {
    line = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    ReadPasswordHandOver(line);
  } catch (const std::exception& e) {
    LogError(e.what());
    return kExitUsage;
  }
  if (line.print_commands) {
    const std::string reference = command_table::CommandReference();
    std::fwrite(reference.data(), 1, reference.size(), stdout);
    return std::fflush(stdout) == 0 ? kExitOk : kExitFailed;
  }
  const base::RestartOption restart_option = base::ReadRestartOption(line.args);
  base::SetRestartCount(restart_option.count);
  const bool restarted = restart_option.marker;

  std::error_code ec;
  const fs::path folder =
      fs::absolute(line.home ? *line.home : OwnExecutable().parent_path(), ec);
  if (ec || !fs::is_directory(folder)) {
    LogError("A pasta do programa não existe: " + folder.string());
    return kExitFailed;
  }
  base::SetProgramFolder(folder);
  // Pictures are dropped there by the operator; a folder that cannot be
  // created only means no pictures.
  files::CreatePictureFolders(folder);

  // A restarted copy takes the lock too (the image it replaced released it
  // at the exec) so that it stays the folder's one copy, but goes on without
  // it: it may also have been started by hand while another copy runs.
  std::optional<InstanceLock> lock;
  try {
    lock = InstanceLock::TryAcquire(folder);
  } catch (const std::exception& e) {
    LogError(e.what());
    if (!restarted) return kExitFailed;
  }
  if (!lock && !restarted) {
    LogError(kAlreadyRunningMessage);
    return kExitFailed;
  }

  MessageLoop loop;
  InstallExitSignals(loop);
  ShellSettings settings;
  base::IniFile system_ini;
  RestartTiming restart_timing;
  try {
    system_ini = base::IniFile::Load(folder / kSystemIni);
    settings = ReadShellSettings(system_ini);
    restart_timing = ReadRestartTiming(system_ini);
  } catch (const std::exception& e) {
    LogError(e.what());
    return kExitFailed;
  }

  // The host auto-configuration reads its address and the operator's choice
  // before the main window exists; its settings file is in the current
  // folder.
  autoconfig::HostAutoConfig auto_config(
      autoconfig::ReadAutoConfigOptions(system_ini, fs::current_path(ec)));
  // However the run ends, the operator's choice is kept for the next run.
  const CloseAtExit close_auto_config{auto_config};

  std::unique_ptr<MainController> controller;
  // Under a service manager: the restart in place is a reload to it, and
  // the status it shows is the restart's until the new image serves.
  std::atomic<bool> restarting{false};
  RestartSetup restart;
  restart.program_name = OwnExecutable().string();
  restart.extra_args = RestartExtraArgs(line, folder);
  restart.company = kMakerName;
  restart.folder = fs::current_path(ec);
  restart.open_notice = [](const fs::path& file) {
    base::OpenWithShell(file.string());
  };
  restart.timing = restart_timing;
  restart.release = [&controller, &auto_config, &restarting] {
    restarting = true;
    NotifyReloading("Conexão com o banco de dados perdida: reiniciando");
    if (controller) controller->Shutdown();
    // The new copy binds the same port.
    auto_config.Close();
  };
  restart.wait = [&loop](std::chrono::milliseconds pause) {
    NotifyStatus("Conexão com o banco de dados perdida: nova tentativa em " +
                 std::to_string(pause.count()) + " ms");
    return PauseUnlessEnding(loop, pause);
  };
  restart.start = ExecNewCopy;
  InstallRestartSetup(std::move(restart));

  // After the controller, so that it ends first.
  const std::unique_ptr<ServiceWatchdog> watchdog = StartServiceWatchdog();

  std::unique_ptr<db::MainSession> main_session = OpenMainSession(line.args);
  if (!main_session) return kExitFailed;
  // A copy started by the restart after a lost connection has just
  // connected again.
  if (restarted) base::DatabaseReconnects().Add();

  ControllerSetup setup;
  setup.program_folder = folder;
  setup.settings = settings;
  setup.main_session = main_session.get();
  setup.loop = &loop;
  setup.start_up_answers = line.schema_update;
  setup.terminal = isatty(STDIN_FILENO) == 1;
  setup.maker_panel = MakerPanel();
  setup.auto_config = &auto_config;
  try {
    controller = std::make_unique<MainController>(std::move(setup));
    if (!controller->Start()) {
      controller->Shutdown();
      return kExitFailed;
    }
    auto_config.CreateWindow();
    NoteServiceStarted();
    if (watchdog) NoteServing(*watchdog, *controller, settings.port, restarting);
  } catch (const std::exception& e) {
    LogError(e.what());
    if (controller) controller->Shutdown();
    return kExitFailed;
  }

  if (!loop.QuitRequested()) loop.Run();
  LogLine("Encerrando o VarloWebServer.");
  NotifyStopping("Encerrando o VarloWebServer.");
  if (watchdog) watchdog->Stop();
  controller->Shutdown();
  controller.reset();
  main_session.reset();
  return kExitOk;
}

}  // namespace varlo::app
