// The main page's script (see page.h, ConsoleScript). It writes every text
// from the server as text, never as markup.
#include "console/page.h"

namespace varlo::console {

// ConsoleScript returns a view of a static constant, so each call gives the same text without
// allocating, and the view stays valid for the whole program. The script reads the form token from
// the body's data-token attribute and the last message number already shown from the messages
// list's data-last-seq attribute. Without these, the token posted with answers is "" and every
// dialog message in the first event counts as new. Each answer to a question posts the token, the
// question's id and "sim" or "nao" to "/answer".
std::string_view ConsoleScript() {
  // When the page has an element "live" and the browser has EventSource, the script listens on
  // "/eventos". Each event carries the whole state as JSON, and update redraws every panel from
  // it; a button whose data-command matches a key of state.enabled is disabled when that value is
  // false. Questions and messages are rebuilt only when their JSON text changes. A message opens a
  // dialog only if it is flagged dialog and its seq is above lastSeq, and the one dialog box is
  // reused. With lastSeq 40 and dialogs 41 and 42 in one event, both show in turn, the last one
  // shown stays, lastSeq becomes 42, and neither comes back.
  static constexpr std::string_view kScript = R"JS("use strict";
(function () {
  var token = document.body.dataset.token || "";
  var list = document.getElementById("messages");
  var lastSeq = list ? Number(list.dataset.lastSeq || 0) : 0;
  var shownMessages = "";
  var shownQuestions = "";

  function setText(id, value) {
    var e = document.getElementById(id);
    if (e && e.textContent !== String(value)) e.textContent = String(value);
    return e;
  }

  // Lines become line breaks and web addresses links, as on the server.
  function appendText(parent, text) {
    String(text).split(/\r\n|\n|\r/).forEach(function (line, i) {
      if (i > 0) parent.appendChild(document.createElement("br"));
      line.split(/(https?:\/\/[^\s<>"]+)/).forEach(function (part, j) {
        if (j % 2 === 1) {
          var a = document.createElement("a");
          a.href = part;
          a.target = "_blank";
          a.rel = "noopener";
          a.textContent = part;
          parent.appendChild(a);
        } else if (part) {
          parent.appendChild(document.createTextNode(part));
        }
      });
    });
  }

  function showDialog(text) {
    var d = document.getElementById("dialog");
    if (!d) {
      d = document.createElement("div");
      d.className = "dialog";
      d.id = "dialog";
      var main = document.querySelector("main");
      main.insertBefore(d, main.firstChild);
    }
    d.textContent = "";
    var p = document.createElement("p");
    appendText(p, text);
    d.appendChild(p);
    var ok = document.createElement("a");
    ok.href = "/";
    ok.textContent = "OK";
    ok.addEventListener("click", function (e) {
      e.preventDefault();
      d.remove();
    });
    d.appendChild(ok);
  }

  function hidden(name, value) {
    var i = document.createElement("input");
    i.type = "hidden";
    i.name = name;
    i.value = value;
    return i;
  }

  function renderQuestions(questions) {
    var key = JSON.stringify(questions);
    if (key === shownQuestions) return;
    shownQuestions = key;
    var box = document.getElementById("questions");
    if (!box) return;
    box.textContent = "";
    questions.forEach(function (q) {
      var div = document.createElement("div");
      div.className = "question";
      div.id = "question-" + q.id;
      var p = document.createElement("p");
      appendText(p, q.text);
      div.appendChild(p);
      [["sim", "Sim"], ["nao", "N\u00e3o"]].forEach(function (choice) {
        var f = document.createElement("form");
        f.className = "inline";
        f.method = "post";
        f.action = "/answer";
        f.appendChild(hidden("token", token));
        f.appendChild(hidden("id", String(q.id)));
        f.appendChild(hidden("answer", choice[0]));
        var b = document.createElement("button");
        b.type = "submit";
        b.textContent = choice[1];
        f.appendChild(b);
        div.appendChild(f);
      });
      box.appendChild(div);
    });
  }

  function renderMessages(messages) {
    var key = JSON.stringify(messages);
    if (key === shownMessages || !list) return;
    shownMessages = key;
    list.textContent = "";
    messages.forEach(function (m) {
      var li = document.createElement("li");
      var t = document.createElement("span");
      t.className = "time";
      t.textContent = m.time;
      li.appendChild(t);
      appendText(li, m.text);
      list.appendChild(li);
    });
    // Results of commands that ended after their button was answered come
    // up as dialogs, oldest first.
    messages.slice().reverse().forEach(function (m) {
      if (m.seq > lastSeq && m.dialog) showDialog(m.text);
    });
    messages.forEach(function (m) {
      if (m.seq > lastSeq) lastSeq = m.seq;
    });
  }

  function renderRecent(recent) {
    var table = document.getElementById("live-recent");
    if (!table) return;
    var body = table.tBodies[0];
    body.textContent = "";
    recent.forEach(function (r) {
      var tr = document.createElement("tr");
      [r.time, r.document, String(r.row), r.outcome, r.took].forEach(
          function (value) {
            var td = document.createElement("td");
            td.textContent = value;
            tr.appendChild(td);
          });
      body.appendChild(tr);
    });
  }

  function renderHosts(state) {
    var ul = document.getElementById("live-hosts");
    if (!ul || !state.hostsKnown) return;
    ul.style.backgroundColor = state.hostsOn ? "#E6FFE6" : "maroon";
    var key = JSON.stringify(state.hosts);
    if (ul.dataset.shown === key) return;
    ul.dataset.shown = key;
    ul.textContent = "";
    state.hosts.forEach(function (h) {
      var li = document.createElement("li");
      li.textContent = h;
      ul.appendChild(li);
    });
  }

  function update(state) {
    var status = state.serverActive ? "Status: Ligado" : "Status: Desligado";
    document.body.style.backgroundColor =
        state.serverActive ? "#BEDAF8" : "silver";
    setText("panel0", status);
    setText("panel1", "Porta " + state.port);
    setText("live-server", status);
    setText("live-served", state.served);
    setText("live-per-minute", state.perMinute);
    setText("live-queue", state.queue);
    var db = setText("live-database", state.database);
    if (db) db.className = state.databaseOk ? "ok" : "bad";
    setText("live-busy", state.busy);
    Object.keys(state.enabled).forEach(function (id) {
      document.querySelectorAll("[data-command=\"" + id + "\"]")
          .forEach(function (b) { b.disabled = !state.enabled[id]; });
    });
    renderRecent(state.recent);
    renderHosts(state);
    renderQuestions(state.questions);
    renderMessages(state.messages);
    document.body.dataset.live = String(state.served);
  }

  if (window.EventSource && document.getElementById("live")) {
    var source = new EventSource("/eventos");
    source.onmessage = function (e) {
      try {
        update(JSON.parse(e.data));
      } catch (err) {
        // A broken event is skipped; the next one carries the whole state.
      }
    };
  }

  var bar = document.querySelectorAll("nav.menubar > details");
  bar.forEach(function (menu) {
    menu.addEventListener("toggle", function () {
      if (!menu.open) return;
      bar.forEach(function (other) {
        if (other !== menu) other.open = false;
      });
    });
  });

  // Inside an open menu a letter picks the entry that underlines it.
  document.addEventListener("keydown", function (e) {
    if (e.altKey || e.ctrlKey || e.metaKey) return;
    var open = document.querySelectorAll("details.menu[open]");
    if (open.length === 0) return;
    var menu = open[open.length - 1];
    if (e.key === "Escape") {
      menu.open = false;
      return;
    }
    var key = String(e.key).toLowerCase();
    var items = menu.querySelector(".items");
    var entries = items.querySelectorAll("[data-key]");
    for (var i = 0; i < entries.length; ++i) {
      var entry = entries[i];
      if (entry.dataset.key !== key) continue;
      if (entry.closest(".items") !== items) continue;
      e.preventDefault();
      if (entry.tagName === "SUMMARY") {
        entry.parentElement.open = true;
      } else {
        entry.click();
      }
      return;
    }
  });
})();
)JS";
  // Besides the live updates, the script ties the menubar together: opening one top menu closes
  // the others, and Escape closes the last open menu in document order. A letter typed without
  // Alt, Ctrl or Meta acts on the first entry of that menu's own item list whose data-key equals
  // the lowercased key; entries of nested lists are skipped. A summary entry is opened as a
  // submenu, and any other entry is clicked.
  return kScript;
}

}  // namespace varlo::console
