#!/usr/bin/python3
"""Helpers for make-corpus: terminal text, the page server that reads back
the visible words of a page, the Qt dialogs, the pages of our own and the
subtitled photo frames.

Only the standard library and Debian's python3-* packages are used; run it
with /usr/bin/python3 (python3-pil, python3-pyqt5)."""

import http.server
import json
import os
import re
import subprocess
import sys
import time
import urllib.parse

# --------------------------------------------------------------------------
# Terminal text

CSI = re.compile(r"\x1b\[[0-9;?]*[ -/]*[@-~]")


def overstrike_to_sgr(text):
    """man's bold (X\\bX) and underline (_\\bX) as terminal attributes, the
    way less shows them."""
    text = re.sub(r"(.)\x08\1", lambda m: "\x1b[1m" + m.group(1) + "\x1b[22m", text)
    text = re.sub(r"_\x08(.)", lambda m: "\x1b[4m" + m.group(1) + "\x1b[24m", text)
    return text


def plain(text):
    """Text as it is drawn: no colour codes, overstrikes resolved, no
    trailing blanks or empty lines at the end."""
    text = CSI.sub("", text)
    text = re.sub(r"_\x08(.)", r"\1", text)
    text = re.sub(r"(.)\x08\1", r"\1", text)
    text = re.sub(r".\x08", "", text)
    lines = [line.rstrip() for line in text.expandtabs().split("\n")]
    while lines and not lines[-1]:
        lines.pop()
    return "\n".join(lines) + "\n"


def cmd_term_show(args):
    """Runs inside the terminal: draws the file without a cursor, then asks
    the terminal to print its screen (media copy) and waits to be killed."""
    path = args[0]
    with open(path, encoding="utf-8") as f:
        text = overstrike_to_sgr(f.read()).rstrip("\n")
    out = sys.stdout
    out.write("\x1b[?25l\x1b[H\x1b[2J")
    out.write(text.replace("\n", "\r\n"))
    out.write("\x1b[i")
    out.flush()
    while True:
        time.sleep(3600)


def cmd_plain(args):
    with open(args[0], encoding="utf-8", errors="replace") as f:
        sys.stdout.write(plain(f.read()))


def cmd_same_words(args):
    """Exit 0 when both files hold the same words in the same order."""
    def words(p):
        with open(p, encoding="utf-8", errors="replace") as f:
            return plain(f.read()).split()
    a, b = words(args[0]), words(args[1])
    if a == b:
        return 0
    for i, (x, y) in enumerate(zip(a, b)):
        if x != y:
            sys.stderr.write("word %d: %r != %r\n" % (i, x, y))
            break
    else:
        sys.stderr.write("%d words != %d words\n" % (len(a), len(b)))
    return 1


# --------------------------------------------------------------------------
# Pages: a server on 127.0.0.1 that adds a script to every HTML page; the
# script measures which words the browser has laid out inside the viewport
# and posts them back.

VISIBLE_TEXT_JS = r"""
<script>
(function () {
  const shot = new URLSearchParams(location.search).get('shot');
  if (!shot) return;

  function effectivelyVisible(el) {
    for (let e = el; e && e.nodeType === 1; e = e.parentElement) {
      const cs = getComputedStyle(e);
      if (cs.display === 'none' || parseFloat(cs.opacity) === 0) return false;
    }
    const cs = getComputedStyle(el);
    if (cs.visibility !== 'visible') return false;
    const m = cs.color.match(/rgba?\(([^)]*)\)/);
    if (m && m[1].split(',').length === 4 && parseFloat(m[1].split(',')[3]) === 0) return false;
    return true;
  }

  // The area of the viewport an element's content can be seen through:
  // the viewport cut by every ancestor that clips its overflow.
  function clipBox(el, vw, vh) {
    let box = {l: 0, t: 0, r: vw, b: vh};
    for (let e = el.parentElement; e && e !== document.documentElement; e = e.parentElement) {
      const cs = getComputedStyle(e);
      if (cs.overflowX !== 'visible' || cs.overflowY !== 'visible') {
        const r = e.getBoundingClientRect();
        const l = r.left + e.clientLeft, t = r.top + e.clientTop;
        box = {l: Math.max(box.l, l), t: Math.max(box.t, t),
               r: Math.min(box.r, l + e.clientWidth), b: Math.min(box.b, t + e.clientHeight)};
      }
      if (cs.position === 'fixed') break;
    }
    return box;
  }

  function transform(word, cs) {
    if (cs.textTransform === 'uppercase') return word.toUpperCase();
    if (cs.textTransform === 'lowercase') return word.toLowerCase();
    if (cs.textTransform === 'capitalize') return word.charAt(0).toUpperCase() + word.slice(1);
    return word;
  }

  function generated(el, which) {
    const c = getComputedStyle(el, which).content;
    const m = c && c.match(/^"(.*)"$/);
    return m ? m[1] : '';
  }

  function hitsOwnText(el, x, y) {
    const hit = document.elementFromPoint(x, y);
    return !!hit && (hit === el || el.contains(hit) || hit.contains(el));
  }

  // Text an element draws that is no text node: buttons and fields of a
  // form, and the chosen item of a closed drop-down.
  function controlText(el) {
    if (el.tagName === 'INPUT') {
      const type = (el.type || 'text').toLowerCase();
      if (/^(submit|button|reset)$/.test(type)) return el.value || (type === 'reset' ? 'Reset' : type === 'submit' ? 'Submit' : '');
      if (/^(text|search|email|url|tel|number)$/.test(type)) return el.value || el.placeholder || '';
      return '';
    }
    if (el.tagName === 'SELECT' && el.selectedIndex >= 0 && !el.multiple) return el.options[el.selectedIndex].text;
    if (el.tagName === 'TEXTAREA') return el.value || el.placeholder || '';
    return '';
  }

  function visibleWords() {
    // The viewport as far as it is on the screen.
    const vw = Math.min(document.documentElement.clientWidth, screen.width);
    const vh = Math.min(document.documentElement.clientHeight, screen.height);
    const words = [];
    const range = document.createRange();
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT | NodeFilter.SHOW_ELEMENT);
    const seenBefore = new Set();

    function keep(el, r) {
      const clip = clipBox(el, vw, vh);
      if (r.left < clip.l - 0.5 || r.top < clip.t - 0.5 || r.right > clip.r + 0.5 || r.bottom > clip.b + 0.5) return false;
      const cy = r.top + r.height / 2;
      return hitsOwnText(el, r.left + Math.min(2, r.width / 2), cy) &&
             hitsOwnText(el, r.left + r.width / 2, cy) &&
             hitsOwnText(el, r.right - Math.min(2, r.width / 2), cy);
    }

    for (let n = walker.nextNode(); n; n = walker.nextNode()) {
      if (n.nodeType === 1) {
        const text = controlText(n);
        if (!/\S/.test(text) || !effectivelyVisible(n)) continue;
        // The words of a control, centred or not, are measured as one piece.
        const r = n.getBoundingClientRect();
        if (r.width === 0 || !keep(n, r)) continue;
        words.push({text: text.trim().split(/\s+/).join(' '), el: n,
                    top: r.top, bottom: r.bottom, left: r.left, right: r.right, lead: true, trail: true});
        continue;
      }
      const el = n.parentElement;
      if (!el || /^(SCRIPT|STYLE|NOSCRIPT|TEMPLATE|TEXTAREA|OPTION|SELECT|TITLE)$/.test(el.tagName)) continue;
      if (!/\S/.test(n.data)) continue;
      range.selectNodeContents(n);
      const all = range.getBoundingClientRect();
      if (all.width === 0 || all.bottom <= 0 || all.top >= vh || all.right <= 0 || all.left >= vw) continue;
      if (!effectivelyVisible(el)) continue;
      const cs = getComputedStyle(el);
      const re = /\S+/g;
      let m, first = true;
      while ((m = re.exec(n.data))) {
        range.setStart(n, m.index);
        range.setEnd(n, m.index + m[0].length);
        const rects = Array.from(range.getClientRects()).filter(r => r.width > 0 && r.height > 0);
        if (!rects.length || !rects.every(r => keep(el, r))) continue;
        // A word broken across lines (after a hyphen) is a piece on each.
        const pieces = [];
        if (rects.length === 1) {
          pieces.push([m.index, m.index + m[0].length, rects[0]]);
        } else {
          let start = m.index, top = null;
          for (let i = m.index; i < m.index + m[0].length; i++) {
            range.setStart(n, i);
            range.setEnd(n, i + 1);
            const cr = range.getBoundingClientRect();
            if (top !== null && Math.abs(cr.top - top) > cr.height / 2) {
              pieces.push([start, i, null]);
              start = i;
            }
            top = cr.top;
          }
          pieces.push([start, m.index + m[0].length, null]);
          for (const p of pieces) {
            range.setStart(n, p[0]);
            range.setEnd(n, p[1]);
            p[2] = range.getBoundingClientRect();
          }
        }
        for (const [from, to, r] of pieces) {
          let text = transform(n.data.slice(from, to), cs);
          if (first && !seenBefore.has(el) && from === n.data.search(/\S/)) {
            seenBefore.add(el);
            text = generated(el, '::before') + text;
          }
          first = false;
          words.push({text, el, top: r.top, bottom: r.bottom, left: r.left, right: r.right,
                      lead: from > 0 && /\s/.test(n.data[from - 1]), trail: to < n.data.length && /\s/.test(n.data[to])});
        }
      }
    }
    // ::after text of an element goes after its last visible word.
    for (let i = 0; i < words.length; i++) {
      for (let e = words[i].el; e && e !== document.body; e = e.parentElement) {
        if (words.slice(i + 1).some(w => e.contains(w.el))) break;
        const after = generated(e, '::after');
        if (after) words[i].text += after;
      }
    }
    // One line per run of words on the same line box, in document order;
    // pieces of text that touch with no space between them make one word.
    const lines = [];
    let cur = null, prev = null;
    for (const w of words) {
      const cy = (w.top + w.bottom) / 2;
      if (!prev || cy < prev.top || cy > prev.bottom || w.left < prev.right - 2) {
        cur = [w.text];
        lines.push(cur);
      } else if (!prev.trail && !w.lead && w.left - prev.right < 1.5) {
        cur[cur.length - 1] += w.text;
      } else {
        cur.push(w.text);
      }
      prev = w;
    }
    return lines.map(l => l.join(' ').trim()).filter(Boolean).join('\n');
  }

  function report() {
    const body = JSON.stringify({
      shot, text: visibleWords(),
      viewport: [Math.min(document.documentElement.clientWidth, screen.width),
                 Math.min(document.documentElement.clientHeight, screen.height)],
      scroll: [scrollX, scrollY]});
    fetch('/truth', {method: 'POST', headers: {'Content-Type': 'application/json'}, body});
  }

  window.addEventListener('load', () => {
    document.fonts.ready.then(() => setTimeout(() =>
      requestAnimationFrame(() => requestAnimationFrame(report)), 1500));
  });
})();
</script>
"""


class PageHandler(http.server.SimpleHTTPRequestHandler):
    mounts = {}
    truth_dir = "."

    def log_message(self, fmt, *args):
        pass

    def translate_path(self, path):
        path = urllib.parse.unquote(urllib.parse.urlsplit(path).path)
        for prefix, root in sorted(self.mounts.items(), key=lambda kv: -len(kv[0])):
            if path == prefix or path.startswith(prefix + "/"):
                rel = os.path.normpath(path[len(prefix):].lstrip("/"))
                if rel.startswith(".."):
                    break
                return os.path.join(root, rel)
        return "/nonexistent"

    def send_head(self):
        path = self.translate_path(self.path)
        if path.endswith(".html") and os.path.isfile(path):
            with open(path, "rb") as f:
                data = f.read()
            low = data.lower()
            at = low.rfind(b"</body>")
            if at < 0:
                at = len(data)
            data = data[:at] + VISIBLE_TEXT_JS.encode() + data[at:]
            self.send_response(200)
            self.send_header("Content-Type", "text/html; charset=utf-8")
            self.send_header("Content-Length", str(len(data)))
            self.send_header("Cache-Control", "no-store")
            self.end_headers()
            import io
            return io.BytesIO(data)
        return super().send_head()

    def do_POST(self):
        if self.path != "/truth":
            self.send_error(404)
            return
        body = json.loads(self.rfile.read(int(self.headers["Content-Length"])))
        shot = re.sub(r"[^A-Za-z0-9_.-]", "_", body["shot"])
        with open(os.path.join(self.truth_dir, shot + ".json"), "w", encoding="utf-8") as f:
            json.dump(body, f, ensure_ascii=False, indent=1)
        self.send_response(204)
        self.end_headers()


def cmd_serve(args):
    """serve PORTFILE TRUTHDIR /prefix=DIR ...: serves on a free port of
    127.0.0.1 and writes the port to PORTFILE."""
    portfile, truth_dir = args[0], args[1]
    PageHandler.truth_dir = truth_dir
    PageHandler.mounts = dict(m.split("=", 1) for m in args[2:])
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), PageHandler)
    with open(portfile + ".tmp", "w") as f:
        f.write(str(server.server_address[1]))
    os.rename(portfile + ".tmp", portfile)
    server.serve_forever()


def cmd_page_truth(args):
    """page-truth JSON TXT: the words the page reported, one line per line
    of text on screen."""
    with open(args[0], encoding="utf-8") as f:
        body = json.load(f)
    with open(args[1], "w", encoding="utf-8") as f:
        f.write(body["text"].strip() + "\n")
    print("viewport %dx%d scroll %d,%d" % (tuple(body["viewport"]) + tuple(body["scroll"])))


# --------------------------------------------------------------------------
# Pages of our own: the widgets and backgrounds the documentation pages
# don't have.

OWN_STYLE = """
body { margin: 0; font-family: 'DejaVu Sans', sans-serif; color: #222; background: #fff; }
header.bar { display: flex; align-items: center; gap: 24px; padding: 14px 32px;
  background: #f3f4f6; border-bottom: 1px solid #d0d4da; }
header.bar .logo { font-weight: bold; font-size: 20px; color: #1b4f9c; }
header.bar nav a { margin-right: 18px; color: #333; text-decoration: none; font-size: 15px; }
main { padding: 20px 40px; }
h1 { font-size: 28px; margin: 10px 0; }
h2 { font-size: 20px; margin: 18px 0 8px; }
p { font-size: 15px; line-height: 1.5; max-width: 760px; margin: 8px 0; }
.btn { display: inline-block; padding: 10px 22px; border-radius: 22px; font-size: 15px;
  border: none; margin: 6px 10px 6px 0; font-family: inherit; }
.primary { background: #2563eb; color: #fff; }
.ok { background: #16a34a; color: #fff; }
.danger { background: #dc2626; color: #fff; }
.ghost { background: #fff; color: #2563eb; border: 2px solid #2563eb; }
.soft { background: #e5e7eb; color: #111; border-radius: 8px; }
footer { background: #1f2937; color: #e5e7eb; padding: 18px 40px; font-size: 14px; }
footer a { color: #93c5fd; margin-right: 18px; }
"""

OWN_PAGES = {
"buttons.html": """<!doctype html><html><head><meta charset="utf-8"><title>Account settings</title>
<style>%(style)s
.card { border: 1px solid #d8dce3; border-radius: 12px; padding: 16px 22px; margin: 14px 0; max-width: 820px; }
label { display: block; font-size: 14px; color: #555; margin-top: 8px; }
.field { font-size: 15px; padding: 8px 10px; border: 1px solid #bbb; border-radius: 6px; width: 360px; margin-top: 4px; }
</style></head><body>
<header class="bar"><span class="logo">Northwind Mail</span>
<nav><a href="#">Inbox</a><a href="#">Contacts</a><a href="#">Calendar</a><a href="#">Settings</a></nav></header>
<main>
<h1>Account settings</h1>
<p>Change how your name appears on outgoing messages and choose when the app checks for new mail.</p>
<div class="card"><h2>Profile</h2>
<label>Display name</label><div class="field">Maria Jensen</div>
<label>Email address</label><div class="field">maria.jensen@example.org</div>
<div><button class="btn primary">Save changes</button><button class="btn ghost">Cancel</button></div></div>
<div class="card"><h2>Danger zone</h2>
<p>Deleting your account removes all messages, folders and contacts. This cannot be undone.</p>
<button class="btn danger">Delete account</button><button class="btn soft">Export my data</button>
<button class="btn ok">Keep account</button></div>
</main></body></html>""",

"menu.html": """<!doctype html><html><head><meta charset="utf-8"><title>Report editor</title>
<style>%(style)s
.menubar { display: flex; background: #fafafa; border-bottom: 1px solid #ccc; padding: 0 16px; font-size: 15px; }
.menubar > div { padding: 9px 14px; position: relative; }
.menubar > div.open { background: #dbe4f3; }
.dropdown { position: absolute; top: 38px; left: 0; width: 230px; background: #fff; border: 1px solid #9aa3b0;
  box-shadow: 0 4px 12px rgba(0,0,0,.25); padding: 4px 0; z-index: 5; }
.dropdown div { padding: 7px 16px; display: flex; justify-content: space-between; }
.dropdown div.hl { background: #1d5fc9; color: #fff; }
.dropdown span.key { color: #777; font-size: 13px; }
.dropdown div.hl span.key { color: #fff; }
.dropdown hr { border: none; border-top: 1px solid #ddd; margin: 4px 0; }
.doc { padding: 30px 60px; }
</style></head><body>
<div class="menubar">
<div>File</div><div class="open">Edit<div class="dropdown">
<div><span>Undo</span><span class="key">Ctrl+Z</span></div>
<div><span>Redo</span><span class="key">Ctrl+Y</span></div><hr>
<div><span>Cut</span><span class="key">Ctrl+X</span></div>
<div class="hl"><span>Copy</span><span class="key">Ctrl+C</span></div>
<div><span>Paste</span><span class="key">Ctrl+V</span></div><hr>
<div><span>Find and replace</span><span class="key">Ctrl+H</span></div>
<div><span>Select all</span><span class="key">Ctrl+A</span></div>
</div></div><div>View</div><div>Insert</div><div>Format</div><div>Tools</div><div>Help</div></div>
<div class="doc">
<h1>Quarterly sales report</h1>
<p>Sales in the northern region grew by twelve percent compared with the same quarter last year.
Most of the growth came from the new stores that opened in the spring, while online orders stayed
about the same. The southern region had a weaker quarter because two large customers delayed their
orders until the autumn.</p>
<p>We expect the delayed orders to arrive in the next quarter. The team will also review prices for
the spring collection and prepare a plan for the holiday season before the end of September.</p>
<h2>Next steps</h2>
<p>Please send your comments on this draft to the finance team by Friday.</p>
</div></body></html>""",

"banner.html": """<!doctype html><html><head><meta charset="utf-8"><title>Summer festival</title>
<style>%(style)s
.banner { background: linear-gradient(110deg, #7c3aed 0%%, #db2777 55%%, #f59e0b 100%%); color: #fff;
  padding: 46px 60px; }
.banner h1 { font-size: 40px; margin: 0 0 10px; }
.banner p { font-size: 19px; max-width: 700px; }
.banner .btn { background: #fff; color: #7c3aed; font-weight: bold; }
.cards { display: flex; gap: 20px; padding: 22px 40px; }
.cards div { flex: 1; border-radius: 10px; background: #f5f3ff; padding: 12px 18px; }
.cards h2 { font-size: 18px; margin: 6px 0; }
.cards p { font-size: 14px; }
footer { position: fixed; bottom: 0; left: 0; right: 0; }
</style></head><body>
<div class="banner"><h1>Riverside Summer Festival</h1>
<p>Three days of music, food and films by the river. Entry is free for children under twelve.</p>
<button class="btn">Get your tickets</button></div>
<div class="cards">
<div><h2>Friday evening</h2><p>Local bands play on the main stage from six until midnight.</p></div>
<div><h2>Saturday market</h2><p>More than forty stalls with fresh bread, cheese, fruit and crafts.</p></div>
<div><h2>Sunday cinema</h2><p>Watch classic films under the stars. Bring a blanket and a warm jacket.</p></div>
</div>
<footer><p>Riverside Festival Office, 14 Mill Street. Open Monday to Friday, nine to five.</p>
<a href="#">Contact us</a><a href="#">Privacy</a><a href="#">Volunteer</a></footer>
</body></html>""",

"photo.html": """<!doctype html><html><head><meta charset="utf-8"><title>Holidays with your dog</title>
<style>%(style)s
.hero { height: 470px; background: url('/photos/%(photo)s') center 40%% / cover; position: relative; }
.hero .text { position: absolute; left: 60px; bottom: 50px; color: #fff; text-shadow: 0 2px 6px rgba(0,0,0,.7); }
.hero h1 { font-size: 44px; margin: 0; }
.hero p { font-size: 20px; max-width: 640px; }
.hero .tag { position: absolute; right: 40px; top: 30px; background: rgba(0,0,0,.55); color: #fff;
  padding: 8px 16px; border-radius: 18px; font-size: 15px; }
.info { padding: 14px 60px; }
</style></head><body>
<div class="hero"><span class="tag">Dogs stay free in May</span>
<div class="text"><h1>Holidays with your dog</h1>
<p>Cottages by the sea and in the hills where dogs are always welcome, with walks right from the door.</p></div></div>
<div class="info"><h2>Before you book</h2>
<p>Tell us the size of your dog and bring its bed, bowl and lead. Most cottages have a garden with a fence.</p>
<button class="btn primary">Find a cottage</button><button class="btn ghost">Read the house rules</button></div>
</body></html>""",
}


def cmd_own_pages(args):
    """own-pages DIR PHOTO-NAME: writes the pages of our own into DIR."""
    out, photo = args[0], args[1]
    os.makedirs(out, exist_ok=True)
    for name, html in OWN_PAGES.items():
        with open(os.path.join(out, name), "w", encoding="utf-8") as f:
            f.write(html % {"style": OWN_STYLE, "photo": photo})


# --------------------------------------------------------------------------
# Qt dialogs; the truth is read from the widgets once they are shown.

def qt_visible_texts(top):
    from PyQt5.QtWidgets import QAbstractButton, QLabel, QLineEdit, QWidget
    items = []
    for w in [top] + top.findChildren(QWidget):
        if not w.isVisible():
            continue
        text = ""
        if isinstance(w, QLabel) and w.pixmap() is None:
            text = w.text()
            if "<" in text:
                from PyQt5.QtGui import QTextDocument
                doc = QTextDocument()
                doc.setHtml(text)
                text = doc.toPlainText()
        elif isinstance(w, QAbstractButton):
            text = re.sub(r"&(.)", r"\1", w.text())
        elif isinstance(w, QLineEdit) and w.echoMode() == QLineEdit.Normal:
            text = w.text()
        if text.strip():
            pos = w.mapTo(top, w.rect().topLeft()) if w is not top else w.rect().topLeft()
            items.append((pos.y(), pos.x(), w.height(), " ".join(text.split())))
    # Rows of widgets that share a line, top to bottom, left to right.
    items.sort()
    rows = []
    for y, x, h, text in items:
        if rows and abs(rows[-1][0] - y) < h / 2:
            rows[-1][1].append((x, text))
        else:
            rows.append((y, [(x, text)]))
    return "\n".join(" ".join(t for _, t in sorted(r)) for _, r in rows) + "\n"


def cmd_qt_dialog(args):
    """qt-dialog KIND TRUTH-FILE: shows one of our Qt dialogs at the top
    left corner and writes the texts drawn on it to TRUTH-FILE."""
    from PyQt5.QtCore import QTimer
    from PyQt5.QtWidgets import (QApplication, QCheckBox, QDialog, QDialogButtonBox,
                                 QFormLayout, QLabel, QLineEdit, QMessageBox, QVBoxLayout)
    kind, truth = args[0], args[1]
    app = QApplication(["korvex-corpus"])
    app.setStyle("Fusion")
    if kind == "save-changes":
        dlg = QMessageBox(QMessageBox.Warning, "Report editor",
                          "The document \u201cQuarterly report\u201d has been modified.",
                          QMessageBox.Save | QMessageBox.Discard | QMessageBox.Cancel)
        dlg.setInformativeText("Do you want to save your changes before closing it?")
        dlg.setDefaultButton(QMessageBox.Save)
    elif kind == "connect":
        dlg = QDialog()
        dlg.setWindowTitle("Connect to server")
        lay = QVBoxLayout(dlg)
        lay.addWidget(QLabel("Enter the address of the file server and your user name."))
        form = QFormLayout()
        form.addRow("Server:", QLineEdit("files.example.org"))
        form.addRow("Port:", QLineEdit("2222"))
        form.addRow("User name:", QLineEdit("maria"))
        pw = QLineEdit("secret")
        pw.setEchoMode(QLineEdit.Password)
        form.addRow("Password:", pw)
        lay.addLayout(form)
        lay.addWidget(QCheckBox("Remember this server"))
        box = QDialogButtonBox()
        box.addButton("Connect", QDialogButtonBox.AcceptRole)
        box.addButton(QDialogButtonBox.Cancel)
        lay.addWidget(box)
        dlg.resize(460, 0)
    else:
        raise SystemExit("unknown dialog " + kind)
    dlg.move(0, 0)
    dlg.show()

    def done():
        for w in dlg.findChildren(QLineEdit):
            w.deselect()
            w.clearFocus()
        app.processEvents()
        with open(truth, "w", encoding="utf-8") as f:
            f.write(qt_visible_texts(dlg))
    QTimer.singleShot(1500, done)
    app.exec_()


# --------------------------------------------------------------------------
# Subtitled photo frames

def font_file(pattern):
    return subprocess.run(["fc-match", "-f", "%{file}", pattern], check=True,
                          capture_output=True, text=True).stdout


def cmd_subtitle(args):
    """subtitle PHOTO OUT.jpg TRUTH.txt FONT SIZE STYLE COLOUR LINE [LINE]:
    the photo cut to 1280x720 with the lines near the bottom centre.
    STYLE is outline or shadow."""
    from PIL import Image, ImageDraw, ImageFilter, ImageFont
    photo, out, truth, font, size, style, colour = args[:7]
    lines = args[7:]
    size = int(size)
    img = Image.open(photo).convert("RGB")
    scale = max(1280 / img.width, 720 / img.height)
    img = img.resize((round(img.width * scale), round(img.height * scale)), Image.LANCZOS)
    left, top = (img.width - 1280) // 2, (img.height - 720) // 2
    img = img.crop((left, top, left + 1280, top + 720))

    face = ImageFont.truetype(font_file(font), size)
    stroke = max(1, round(size / 10)) if style == "outline" else 0
    gap = round(size * 0.35)
    heights = [face.getbbox(l, stroke_width=stroke)[3] for l in lines]
    y = 720 - round(720 * 0.07) - sum(heights) - gap * (len(lines) - 1)
    places = []
    for line, h in zip(lines, heights):
        x0, _, x1, _ = face.getbbox(line, stroke_width=stroke)
        places.append(((1280 - (x1 - x0)) // 2 - x0, y))
        y += h + gap

    if style == "shadow":
        shade = Image.new("L", img.size, 0)
        d = ImageDraw.Draw(shade)
        off = max(2, size // 12)
        for line, (x, y) in zip(lines, places):
            d.text((x + off, y + off), line, font=face, fill=220)
        shade = shade.filter(ImageFilter.GaussianBlur(max(1, size / 14)))
        img.paste(Image.new("RGB", img.size, (0, 0, 0)), mask=shade)
    d = ImageDraw.Draw(img)
    for line, (x, y) in zip(lines, places):
        d.text((x, y), line, font=face, fill=colour, stroke_width=stroke, stroke_fill="black")
    img.save(out, "JPEG", quality=92)
    with open(truth, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


COMMANDS = {
    "term-show": cmd_term_show,
    "plain": cmd_plain,
    "same-words": cmd_same_words,
    "serve": cmd_serve,
    "page-truth": cmd_page_truth,
    "own-pages": cmd_own_pages,
    "qt-dialog": cmd_qt_dialog,
    "subtitle": cmd_subtitle,
}

if __name__ == "__main__":
    if len(sys.argv) < 2 or sys.argv[1] not in COMMANDS:
        sys.exit("usage: corpus_tools.py {%s} ..." % ",".join(COMMANDS))
    sys.exit(COMMANDS[sys.argv[1]](sys.argv[2:]) or 0)
