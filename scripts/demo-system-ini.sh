#!/usr/bin/env bash
# Prints the System.ini of a program folder that serves the demo restaurant
# (or a data set loaded like it): handhelds on PORT, the operator console on
# 127.0.0.1:CONSOLE_PORT, announcements to loopback only, unit 1 with the
# SALÃO price list, and the operator ADMIN with SENHA, the password in the
# form the program keeps it. CONNINFO names the server's own role
# (varlo_servidor); CONSULTAS_CONNINFO, when given, the ad-hoc queries' role
# (varlo_consulta), whose password the server cannot set itself.
#
#   scripts/demo-system-ini.sh CONNINFO PORT CONSOLE_PORT SENHA [CONSULTAS_CONNINFO] > System.ini
set -euo pipefail
if [[ $# -ne 4 && $# -ne 5 ]]; then
  echo "usage: $0 CONNINFO PORT CONSOLE_PORT SENHA [CONSULTAS_CONNINFO]" >&2
  exit 2
fi
cat <<INI
[ADOConnection]
ConnectionString=$1
[Servidor]
Porta=$2
PortaConsole=$3
EnderecoConsole=127.0.0.1
[ConfigAuto]
EnderecoLocal=127.0.0.1
[ConexoesRemotas]
Unidade=1
PrecoNome=SALÃO
[Operador]
Usuario=ADMIN
Senha=$4
INI
if [[ -n "${5:-}" ]]; then
  printf '[ConsultasAdHoc]\nConnectionString=%s\n' "$5"
fi
