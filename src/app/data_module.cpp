#include "app/data_module.h"

#include "app/command_line.h"
#include "app/restart.h"
#include "base/log.h"
#include "database/funcoes2.h"
#include "database/process_flags.h"

namespace varlo::app {
namespace {

std::optional<std::string> OptionValue(const std::vector<std::string>& args,
                                       std::string_view name) {
  std::optional<std::string> value;
  for (const std::string& arg : args) {
    if (arg.size() >= name.size() &&
        db::SameTextNoCase(std::string_view(arg).substr(0, name.size()), name))
      value = std::string(
          db::TrimBlanks(std::string_view(arg).substr(name.size())));
  }
  return value;
}

}  // namespace

std::optional<DataModule> CreateDataModule(const std::vector<std::string>& args,
                                           const ShellSettings& settings) {
  db::SetRestartCount(DataModuleRestartCount(args));
  DataModule dm;
  if (const auto user = OptionValue(args, "/U:")) {
    dm.user = *user;
    dm.password = OptionValue(args, "/P:").value_or("");
  } else {
    dm.user = settings.operator_user;
    dm.password = settings.operator_password;
  }
  if (settings.connection_string.empty()) {
    LogLine(
        "System.ini: [ADOConnection] ConnectionString vazio; o servidor "
        "funciona sem banco de dados.");
    return dm;
  }
  try {
    dm.connection = std::make_unique<db::Connection>(
        db::ResolveConnectionString(settings.connection_string));
    dm.connection->Exec("SET search_path TO dbo, public");
  } catch (const std::exception& e) {
    if (db::RestartCount() != 0)
      RestartAfterConnectionLoss(dm.user, dm.password);
    LogLine(
        std::string("ERRO DE CONEXÃO COM O BANCO...\r\n\r\n"
                    "A conexão com o banco de dados não foi bem sucedida, "
                    "e a aplicação foi encerrada.\r\n\r\nTexto do Erro:\r\n") +
        e.what());
    return std::nullopt;
  }
  return dm;
}

}  // namespace varlo::app
