#include "autoconfig/socket_errors.h"

#include <cerrno>
#include <utility>

namespace varlo::autoconfig {
namespace {

struct CodeText {
  int code;
  const char* text;
};

constexpr CodeText kTexts[] = {
    {10004, "chamada de sistema interrompida"},
    {10009, "número de arquivo ruim"},
    {10013, "permissão negada"},
    {10014, "endereço incorreto"},
    {10022, "argumento inválido"},
    {10024, "muitos arquivos abertos"},
    {10035, "Operação poderia bloquear"},
    {10036, "a operação está em progresso"},
    {10037, "operação já está em progresso"},
    {10038, "operação de socket em um não socket"},
    {10039, "endereço de destino necessário"},
    {10040, "mensagem muito longa"},
    {10041, "tipo de protocolo incorreto para utilização com sockets"},
    {10042, "protocolo não disponível"},
    {10043, "protocolo não suportado"},
    {10044, "tipo de socket não suportado"},
    {10045, "operação não suportada por sockets"},
    {10046, "família de protocolo não suportada"},
    {10047, "família de endereço não suportada pela família de protocolo"},
    {10048, "o endereço já está em uso"},
    {10049, "Não é possível atribuir o endereço solicitado"},
    {10050, "a rede está fora"},
    {10051, "rede impossível de ser encontrada"},
    {10052, "perda das definições da rede no reset"},
    {10053, "o software causou a anulação da conexão"},
    {10054, "conexão recusada pela outra ponta"},
    {10055, "não há mais espaço no buffer"},
    {10056, "o socket já está conectado"},
    {10057, "o socket não está conectado"},
    {10058, "não é possível enviar dados com o socket desligado"},
    {10059, "muitas referências: não pode juntar"},
    {10060, "a conexão expirou"},
    {10061, "a conexão foi recusada"},
    {10062, "muitos níveis de links simbólicos"},
    {10063, "nome de arquivo muito extenso"},
    {10064, "o equipamento/host está fora da rede ou desligado"},
    {10065, "sem rota para o equipamento/host"},
    {10066, "a pasta não está vazia"},
    {10067, "muitos processos"},
    {10068, "muitos usuários"},
    {10069, "quota de disco excedida"},
    {10070, "Handle de arquivo obsoleto NFS"},
    {10071, "Muitos níveis de controle remoto no caminho"},
    {10091, "o subsistema da rede está inutilizável"},
    {10092, "a aplicação não suporta WinSock DLL"},
    {10093, "WinSock não inicializado"},
    {11001, "equipamento/host não encontrado"},
    {11002, "equipament/host não oficial não foi encontrado"},
    {11003, "erro irreparável"},
    {11004, "não há dados"},
};

// The Windows codes are the BSD error numbers plus 10000; Linux numbers the
// same conditions differently.
constexpr std::pair<int, int> kErrnoCodes[] = {
    {EINTR, 10004},           {EBADF, 10009},           {EACCES, 10013},
    {EPERM, 10013},           {EFAULT, 10014},          {EINVAL, 10022},
    {EMFILE, 10024},          {EWOULDBLOCK, 10035},     {EINPROGRESS, 10036},
    {EALREADY, 10037},        {ENOTSOCK, 10038},        {EDESTADDRREQ, 10039},
    {EMSGSIZE, 10040},        {EPROTOTYPE, 10041},      {ENOPROTOOPT, 10042},
    {EPROTONOSUPPORT, 10043}, {ESOCKTNOSUPPORT, 10044}, {EOPNOTSUPP, 10045},
    {EPFNOSUPPORT, 10046},    {EAFNOSUPPORT, 10047},    {EADDRINUSE, 10048},
    {EADDRNOTAVAIL, 10049},   {ENETDOWN, 10050},        {ENETUNREACH, 10051},
    {ENETRESET, 10052},       {ECONNABORTED, 10053},    {ECONNRESET, 10054},
    {ENOBUFS, 10055},         {EISCONN, 10056},         {ENOTCONN, 10057},
    {ESHUTDOWN, 10058},       {ETOOMANYREFS, 10059},    {ETIMEDOUT, 10060},
    {ECONNREFUSED, 10061},    {ELOOP, 10062},           {ENAMETOOLONG, 10063},
    {EHOSTDOWN, 10064},       {EHOSTUNREACH, 10065},    {ENOTEMPTY, 10066},
    {EUSERS, 10068},          {EDQUOT, 10069},          {ESTALE, 10070},
    {EREMOTE, 10071},
};

}  // namespace

std::string SocketErrorText(int code) {
  for (const CodeText& c : kTexts)
    if (c.code == code) return c.text;
  return "não é um erro no WinSock.";
}

int SocketErrorCode(int errno_value) {
  for (const auto& [number, code] : kErrnoCodes)
    if (number == errno_value) return code;
  return errno_value;
}

}  // namespace varlo::autoconfig
