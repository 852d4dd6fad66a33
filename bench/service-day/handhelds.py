"""A busy night's handhelds, for locust (run.sh drives it).

Each simulated handheld logs in and loads its data at the start of the
shift, then works in cycles of CYCLE seconds (20: a night at ten times its
pace): an order pack on one of its two tables (the pack the server did not
answer "ok" is sent again first, as the app does), the table check, the
bill, the table board; every fifth cycle a line moved to its other table,
every fourth a balance check and part of the bill paid by card, every sixth
a bill print request. The first two handhelds also keep the waiting list
(reservations added, listed, confirmed or cancelled).

Every request is written to requests.csv (moment, command, milliseconds,
outcome) and every pack to packs.jsonl (what it carried and how it was
answered) in the folder SERVICE_DAY_OUT, for check.py.
"""

import csv
import itertools
import json
import os
import random
import time
import urllib.parse
import uuid

from locust import HttpUser, constant, events, task

OUT = os.environ.get("SERVICE_DAY_OUT", ".")
CYCLE = float(os.environ.get("SERVICE_DAY_CYCLE", "20"))

# Waiters of the demo restaurant by unit: (user id, login, password).
WAITERS = {
    1: [(11, "JOAO", "1111"), (12, "MARIA", "2222"), (15, "CARLOS", "5555"),
        (16, "JULIANA", "6666")],
    2: [(13, "PEDRO", "3333"), (14, "ANA", "4444")],
}
# Tables that take orders without a check-in (table 8 of unit 1 is blocked).
TABLES = {1: [t for t in range(1, 19) if t != 8], 2: list(range(1, 9))}
# Products sold in both units, and a pizza of two flavours.
PRODUCTS = [101, 104, 202, 302, 401, 503, 601, 705, 706, 801, 803, 912, 1001,
            1101]
HALF_PIZZA = (612, [602, 605])
# Answers of the server's checks, which refuse a request without an error.
REFUSALS = ("Informe um atendimento", "bloqueado", "ainda não foi aberto",
            "Impossível transferir", "Por favor, informe um plano")

_numbers = itertools.count()
_requests = open(os.path.join(OUT, "requests.csv"), "a", newline="",
                 encoding="utf-8")
_request_log = csv.writer(_requests)
_packs = open(os.path.join(OUT, "packs.jsonl"), "a", encoding="utf-8")


@events.request.add_listener
def _log_request(request_type, name, response_time, response_length,
                 exception, start_time=None, **_):
    _request_log.writerow([f"{start_time or time.time():.3f}", name,
                           f"{response_time:.2f}",
                           "ok" if exception is None else "error",
                           "" if exception is None else str(exception)[:200]])


@events.quitting.add_listener
def _close(**_):
    _requests.flush()
    _packs.flush()


def _log_pack(kind, record):
    record = dict(record, kind=kind, t=round(time.time(), 3))
    _packs.write(json.dumps(record, ensure_ascii=False) + "\n")
    _packs.flush()


def _pack(records):
    return json.dumps({"DataSetName": "Handheld_DataSet",
                       "DataSetCount": len(records),
                       "DataFieldList": records}, ensure_ascii=False)


def _is_page(text):
    # The server's default answer (a failed command) is an HTML page.
    return "<html" in text[:400].lower()


class Handheld(HttpUser):
    wait_time = constant(0)

    def on_start(self):
        self.number = next(_numbers)
        self.unit = 2 if self.number % 3 == 2 else 1
        waiters = WAITERS[self.unit]
        self.waiter, login, password = waiters[self.number % len(waiters)]
        pool = TABLES[self.unit]
        first = pool[self.number % len(pool)]
        second = pool[(self.number * 7 + 3) % len(pool)]
        if second == first:
            second = pool[(pool.index(first) + 1) % len(pool)]
        self.tables = [first, second]
        self.device = f"TAB-{self.number:02d}"
        self.cycle = 0
        self.pending = None  # the order pack not yet answered "ok"
        self.reservations = []
        self.random = random.Random(self.number)
        # Start of the shift: log-in and every load set.
        self.expect("GET", f"/auth2.asp?user={login}&pass={password}",
                    "/auth2.asp", lambda t: '"IsUser":"S"' in t)
        for c in range(1, 19):
            self.expect("GET", f"/cg.asp?c={c}", "/cg.asp",
                        lambda t: not _is_page(t))
        # The handhelds do not start their rounds all at once.
        time.sleep(self.random.uniform(0, CYCLE))

    # One request; `good` tells a proper answer from a failure. Answers the
    # text ("" on failure).
    def expect(self, method, url, name, good, body=None):
        headers = None
        if body is not None:
            body = urllib.parse.quote(body, safe="")
            headers = {"Content-Type": "application/x-www-form-urlencoded"}
        try:
            with self.client.request(method, url, name=name, data=body,
                                     headers=headers, timeout=15,
                                     catch_response=True) as r:
                # No answer at all (the server does not listen, the
                # connection broke): no content, and the error says why.
                text = (r.content or b"").decode("cp1252", errors="replace")
                if r.status_code == 200 and good(text):
                    r.success()
                    return text
                r.failure(f"{r.status_code}: {r.error or repr(text[:120])}")
                return ""
        except Exception as e:  # a failure locust did not count
            _request_log.writerow([f"{time.time():.3f}", name, "0", "error",
                                   repr(e)[:200]])
            return ""

    def pause(self, seconds):
        time.sleep(seconds)

    @task
    def round(self):
        start = time.time()
        n = self.cycle
        self.cycle += 1
        table = self.tables[n % 2]
        self.order(table)
        self.pause(2)
        self.expect("GET", f"/atend_check_itens.asp?u={self.unit}&a={table}",
                    "/atend_check_itens.asp", lambda t: not _is_page(t))
        self.pause(2)
        self.expect("GET", f"/conta_json.html?u={self.unit}&a={table}",
                    "/conta_json.html", lambda t: '"DataSetName"' in t)
        self.pause(2)
        self.expect("GET", f"/atendimentosposicao.asp?u={self.unit}",
                    "/atendimentosposicao.asp",
                    lambda t: '"AtendimentosPosicao_DataSet"' in t)
        if n % 5 == 3:
            self.pause(1)
            self.transfer(table, self.tables[(n + 1) % 2])
        if n % 4 == 1:
            self.pause(1)
            self.payment(table)
        if n % 6 == 5:
            self.pause(1)
            self.expect("GET", f"/conta_env.asp?u={self.unit}&a={table}",
                        "/conta_env.asp",
                        lambda t: len(t) == 100 and t[1] == "#")
        if self.number < 2:
            self.pause(1)
            self.keep_waiting_list()
        self.pause(max(0.0, CYCLE - (time.time() - start)))

    def order(self, table):
        if self.pending is None:
            lines = []
            for _ in range(self.random.randint(1, 4)):
                line = {"UniqueID": str(uuid.uuid4()), "Unidade": str(self.unit),
                        "Atendimento": str(table), "Garcon": str(self.waiter),
                        "Quantidade": str(self.random.choice([1, 1, 1, 2, 3])),
                        "Observacoes": self.random.choice(["", "", "SEM GELO"]),
                        "Localizacao": "", "Cliente": "",
                        "DeviceID": self.device, "Itens": []}
                if self.random.random() < 0.1:
                    line["Produto"] = str(HALF_PIZZA[0])
                    line["Quantidade"] = "1"
                    line["Itens"] = [{"ProdutoID": str(f), "Quantidade": "0.5",
                                      "Tipo": "S"} for f in HALF_PIZZA[1]]
                else:
                    line["Produto"] = str(self.random.choice(PRODUCTS))
                lines.append(line)
            self.pending = {"pack": f"{self.device}-{self.cycle:04d}",
                            "ids": [l["UniqueID"] for l in lines],
                            "text": _pack(lines)}
        sent = self.pending
        answer = self.expect("POST", "/pedi_json.asp", "/pedi_json.asp",
                             lambda t: t == "ok", body=sent["text"])
        _log_pack("order", {"pack": sent["pack"], "ids": sent["ids"],
                            "answer": answer})
        if answer == "ok":
            self.pending = None

    def transfer(self, origin, destination):
        listing = self.expect(
            "GET", f"/pedidos.asp?u={self.unit}&a={origin}", "/pedidos.asp",
            lambda t: '"DataSetName"' in t)
        try:
            lines = [r for r in json.loads(listing)["DataFieldList"]
                     if r.get("Tipo") == "P"]
        except (ValueError, KeyError):
            lines = []
        if not lines:
            return
        line = self.random.choice(lines)
        request = str(uuid.uuid4())
        record = {"UniqueID": request, "Unidade": str(self.unit),
                  "Atendimento": str(origin),
                  "AtendimentoDestino": str(destination),
                  "Usuario": str(self.waiter), "PedidoID": "",
                  "Imprimir": False, "PedidosID": [{"Id": int(line["Pedido"])}],
                  "PedidoProdutosID": [{"Id": int(line["Codigo"]),
                                        "Quantidade": 1}]}
        answer = self.expect(
            "POST", "/transferir.asp", "/transferir.asp",
            lambda t: '"Result":true' in t or any(m in t for m in REFUSALS),
            body=_pack([record]))
        _log_pack("transfer", {"id": request, "answer": answer})

    def payment(self, table):
        balance = self.expect(
            "POST", "/valida_saldo_atendimento.asp",
            "/valida_saldo_atendimento.asp", lambda t: '"Saldo"' in t,
            body=_pack([{"Unidade": str(self.unit), "Atendimento": str(table),
                         "ValorAPagar": "1"}]))
        try:
            saldo = float(json.loads(balance)["Saldo"])
        except (ValueError, KeyError):
            return
        if saldo < 2:
            return
        value = round(max(1.0, saldo / 3), 2)
        transaction = f"H{self.number:02d}C{self.cycle:05d}"
        record = {"Unidade": str(self.unit), "Atendimento": str(table),
                  "TipoIntegradora": "STONE", "CodTipoFormaPagamento": "1",
                  "NumParcelas": "1", "ValorPago": value, "Bandeira": "VISA",
                  "Nsu": f"{self.random.randrange(10**6):06d}",
                  "MaskNumCartao": "4111****1111",
                  "PagamentoTransId": transaction}
        answer = self.expect(
            "POST", "/pagamento.asp", "/pagamento.asp",
            lambda t: '"Result":true' in t or any(m in t for m in REFUSALS),
            body=_pack([record]))
        _log_pack("payment", {"id": transaction, "answer": answer})

    def keep_waiting_list(self):
        guest = f"CLIENTE {self.number}-{self.cycle}"
        answer = self.expect(
            "GET", f"/reservas/adicionar?u={self.waiter}&un={self.unit}"
                   f"&n={urllib.parse.quote(guest)}&t=11999{self.cycle:05d}"
                   f"&p={self.random.randint(2, 6)}&pr=N",
            "/reservas/adicionar", lambda t: t.strip().lstrip("-").isdigit()
            and t.strip() != "-1")
        if answer.strip().isdigit() and int(answer) > 0:
            self.reservations.append(int(answer))
        self.expect("GET", "/reservas/listar?u=0", "/reservas/listar",
                    lambda t: '"Reservas_DataSet"' in t)
        if len(self.reservations) > 2:
            reservation = self.reservations.pop(0)
            if self.random.random() < 0.7:
                self.expect("GET", f"/reservas/confirmar?id={reservation}"
                                   f"&m={self.random.choice(self.tables)}",
                            "/reservas/confirmar",
                            lambda t: t in ("true", "false"))
            else:
                self.expect("GET", f"/reservas/cancelar?id={reservation}",
                            "/reservas/cancelar",
                            lambda t: t in ("true", "false"))
