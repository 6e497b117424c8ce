"""Reads memorybook through AT-SPI, as a screen reader does, and fails on any control without a name.

    walk_names.py PID [DUMP_FILE]

The program (process PID) runs in a real X display with accessibility on, in the same D-Bus session, with the sample
book as its book. Every window is opened from the menus with the keyboard alone (Alt and the menu's access key, the
arrow keys, Return) and closed with the keyboard (Escape for a dialog or a message box, Ctrl+W (the platform's Close key) for a child window).
In each, every showing control that takes input or shows data must have an accessible name; the photo frame of a
record view must be named after the person whose record is shown, and follow the record when it moves.
DUMP_FILE receives what a screen reader finds in the classmate view. Exit status 0 when all holds, 1 otherwise.
"""
import os
import re
import subprocess
import sys
import time

import pyatspi

WINDOW_ROLES = ("frame", "dialog", "alert", "internal frame", "window", "file chooser")
# Roles of controls that take input or show data: each needs a name a screen reader can say.
NAMED_ROLES = ("text", "entry", "password text", "combo box", "spin button", "check box", "radio button",
               "list", "table", "tree", "tree table", "image", "slider")


def children(o):
    try:
        n = o.childCount
    except Exception:
        return []
    out = []
    for i in range(n):
        try:
            c = o.getChildAtIndex(i)
        except Exception:
            c = None
        if c is not None:
            out.append(c)
    return out


def role(o):
    try:
        return o.getRoleName()
    except Exception:
        return ""


def name(o):
    try:
        return o.name or ""
    except Exception:
        return ""


def has_state(o, state):
    try:
        return o.getState().contains(state)
    except Exception:
        return False


def showing(o):
    return has_state(o, pyatspi.STATE_SHOWING)


def walk(root, depth=0):
    """The showing tree, depth first; hidden subtrees (closed menus, hidden bars) are left out."""
    if root is None or depth > 40:
        return
    yield root
    for c in children(root):
        if showing(c):
            yield from walk(c, depth + 1)


def find(root, roles=None, name_=None):
    roles = (roles,) if isinstance(roles, str) else roles
    for o in walk(root):
        if o is not root and (not roles or role(o) in roles) and (name_ is None or name(o) == name_):
            return o
    return None


def text_of(o):
    try:
        return o.queryText().getText(0, -1)
    except Exception:
        return None


def until(fn, seconds=8.0, step=0.1):
    end = time.time() + seconds
    while True:
        v = fn()
        if v or time.time() >= end:
            return v
        time.sleep(step)


def keys(*ks):
    subprocess.run(["xdotool", "key", "--delay", "120", *ks], check=True)
    time.sleep(0.25)


def labelled(o):
    try:
        return any(r.getRelationType() == pyatspi.RELATION_LABELLED_BY for r in o.getRelationSet())
    except Exception:
        return False


def said_for(o):
    """Whether a screen reader can say what the control is. A combo box's name is its current text (empty when
    nothing is chosen): what it is for comes from its label, or from its description where no label stands."""
    if role(o) == "combo box":
        try:
            described = bool((o.description or "").strip())
        except Exception:
            described = False
        return labelled(o) or described
    return bool(name(o).strip())


def extents(o):
    try:
        e = o.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return e.x, e.y, e.width, e.height
    except Exception:
        return None


def beside(o, scope):
    """Where a person sees the control: the caption to its left on the same line, else its place on the screen."""
    at = extents(o)
    if at is None:
        return ""
    x, y, w, h = at
    best = None
    for lab in walk(scope):
        if role(lab) != "label" or not name(lab).strip():
            continue
        le = extents(lab)
        if le is None:
            continue
        lx, ly, lw, lh = le
        # Captions stand level with their field's first line: the one whose top is nearest the field's.
        if lx + lw <= x + 4 and ly < y + h and ly + lh > y and x - (lx + lw) < 160:
            if best is None or abs(ly - y) < best[0]:
                best = (abs(ly - y), name(lab))
    return f" beside {best[1]!r}" if best else f" at {x},{y} {w}x{h}"


def path_of(o):
    parts = []
    while o is not None and role(o) != "application":
        if role(o) in WINDOW_ROLES:
            parts.append(f"{role(o)} {name(o)!r}")
        try:
            o = o.parent
        except Exception:
            break
    return " in ".join(parts) or "the program"


class Program:
    def __init__(self, pid):
        self.pid = pid
        self.failures = []

    def root(self):
        for a in children(pyatspi.Registry.getDesktop(0)):
            try:
                if a.get_process_id() == self.pid:
                    return a
            except Exception:
                pass
        return None

    def fail(self, what):
        print("FAIL:", what)
        self.failures.append(what)

    def window(self, title):
        r = self.root()
        return find(r, WINDOW_ROLES, title) if r is not None else None

    def top_windows(self):
        r = self.root()
        return [w for w in children(r) if showing(w)] if r is not None else []

    def modal(self):
        """A dialog or message box standing above the main window."""
        for w in self.top_windows():
            if role(w) in ("dialog", "alert", "file chooser"):
                return w
        return None

    # -- menus, with the keyboard only
    def menu_bar(self):
        return find(self.root(), "menu bar")

    def focused_menu_item(self):
        for o in walk(self.root()):
            if role(o) == "menu item" and has_state(o, pyatspi.STATE_FOCUSED) and role(o.parent) == "popup menu":
                return o
        return None

    def open_keys(self, top):
        """Alt with the menu's access key; a menu without one is reached from the first menu with Right."""
        names = [name(o) for o in children(self.menu_bar()) if role(o) == "menu item"]
        idx = next((i for i, n in enumerate(names) if re.sub(r"\(&?.\)$", "", n) == top), None)
        if idx is None:
            raise LookupError(f"no menu {top!r} among {names}")
        key = re.search(r"\((.)\)$", names[idx])
        if key:
            return ["alt+" + key.group(1).lower()]
        first = next(i for i, n in enumerate(names) if re.search(r"\((.)\)$", n))
        return ["alt+" + re.search(r"\((.)\)$", names[first]).group(1).lower()] + ["Right"] * (idx - first)

    def focus_main(self):
        """Without a window manager nobody gives the main window the keyboard back when a dialog closes: a person's
        desktop does, so the check does it by hand."""
        win = os.environ.get("MAIN_WINDOW")
        if win:
            subprocess.run(["xdotool", "windowfocus", win], check=False)
            time.sleep(0.2)

    def focus_window(self, title):
        """A window that has just opened gets the keyboard, as a window manager gives it."""
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.pid), "--name",
                                "^" + re.escape(title) + "$"], capture_output=True, text=True).stdout.split()
        if found:
            subprocess.run(["xdotool", "windowfocus", found[-1]], check=False)
            time.sleep(0.2)

    def menu(self, top, item):
        # A window that has just opened may not take the keys yet: a second try after a pause.
        current = None
        for _ in range(3):
            self.focus_main()
            keys(*self.open_keys(top))
            current = until(self.focused_menu_item, 3)
            if current is not None:
                break
            keys("Escape", "Escape")
            time.sleep(1)
        for _ in range(30):
            if current is None:
                break
            if name(current) == item:
                keys("Return")
                return True
            keys("Down")
            nxt = until(self.focused_menu_item, 2)
            if nxt is None or name(nxt) == name(current):
                break
            current = nxt
        keys("Escape", "Escape")
        self.fail(f"menu {top} → {item} cannot be reached with the keyboard")
        return False

    # -- the check itself
    def unnamed_in(self, scope, where):
        found = []
        for o in walk(scope):
            if role(o) not in NAMED_ROLES or said_for(o):
                continue
            found.append(f"{role(o)}{beside(o, scope)} in {path_of(o)}")
        for f in found:
            self.fail(f"{where}: {f} has no accessible name")
        return len(found)

    def check_window(self, title, where):
        w = until(lambda: self.window(title))
        if w is None:
            self.fail(f"{where}: no window titled {title!r} opened")
            return None
        time.sleep(0.4)  # let the window lay out and fill its controls
        # A command may open a file dialog of the same title over its own window: both are read.
        same = [t for t in self.top_windows() if name(t) == title] or [w]
        inputs = 0
        for t in same:
            inputs += sum(1 for o in walk(t) if role(o) in NAMED_ROLES)
            self.unnamed_in(t, where)
        return w, inputs

    def close_with_escape(self, title, where):
        """Escape on each window the command opened, the topmost first."""
        for _ in range(4):
            if self.modal() is None:
                return True
            self.focus_window(title)
            keys("Escape")
            until(lambda: self.modal() is None, 2)
        if self.modal() is not None:
            self.fail(f"{where}: Escape does not close {title!r}")
            return False
        return True


def dump(o, out, depth=0):
    t = text_of(o) if role(o) in ("text", "entry", "password text") else None
    try:
        d = o.description or ""
    except Exception:
        d = ""
    out.write("  " * depth + f"[{role(o)}] {name(o)!r}" + (f" text={t!r}" if t else "") +
              (f" description={d!r}" if d else "") + (" labelled-by" if labelled(o) else "") + "\n")
    for c in children(o):
        if showing(c):
            dump(c, out, depth + 1)


def column_headers(window):
    """The column headers a screen reader announces with each cell of the window's table."""
    table = find(window, "table")
    if table is None:
        return []
    try:
        t = table.queryTable()
        return [t.getColumnDescription(c) or "" for c in range(t.nColumns)]
    except Exception:
        return []


def field_text(view, label):
    f = find(view, ("text",), label)
    return (text_of(f) or "").strip() if f is not None else None


def photo_name(view):
    img = find(view, "image")
    return name(img) if img is not None else None


def main(argv):
    p = Program(int(argv[1]))
    dump_file = argv[2] if len(argv) > 2 else None
    if until(p.root, 30, 0.25) is None:
        print("FAIL: the program never showed on the accessibility bus")
        return 1
    # Ready when the menu bar shows its menus.
    until(lambda: p.menu_bar() is not None and any(role(o) == "menu item" and showing(o)
                                                   for o in children(p.menu_bar())), 20)
    time.sleep(0.5)
    checked = []

    # The main window before any child: its menu bar and tool bar only.
    main_window = p.top_windows()[0]
    p.unnamed_in(main_window, "main window")

    # Record views, the intro editor and the directory are child windows of the main window.
    for top, item, title in [("文件", "学校班级简介", "学校简介"), ("文件", "教师资料", "恩师资料"),
                             ("文件", "校园一角", "校园一角"), ("工具", "通讯录", "通讯录"),
                             ("文件", "学生资料", "同学资料")]:
        if not p.menu(top, item):
            continue
        got = p.check_window(title, f"{top} → {item}")
        if got is None:
            continue
        checked.append(f"{title} ({got[1]} controls)")
        if title == "通讯录":
            headers = column_headers(got[0])
            if not headers or not all(h.strip() for h in headers):
                p.fail(f"the directory's table tells its columns as {headers!r}")
            else:
                checked.append("通讯录 columns " + "/".join(headers))
        if title != "同学资料":
            keys("ctrl+w")
            if until(lambda: p.window(title) is None, 4) is False:
                p.fail(f"{title} does not close with Ctrl+W")

    view = p.window("同学资料")
    if view is not None:
        # The query bar, shown from the options menu, reads each box by its caption.
        if p.menu("选项", "查询栏"):
            bar = until(lambda: find(p.root(), "push button", "查询"))
            if bar is None:
                p.fail("the query bar did not show")
            else:
                boxes = [o for o in walk(bar.parent) if role(o) == "text"]
                if len(boxes) != 5:
                    p.fail(f"the query bar shows {len(boxes)} boxes, not 5")
                p.unnamed_in(bar.parent, "query bar")
                checked.append(f"query bar ({len(boxes)} boxes)")
        # Whose photo: the frame follows the name, here and after a move to the next record.
        for step in range(2):
            person = until(lambda: field_text(p.window("同学资料"), "姓名"), 4)
            expected = f"照片：{person}" if person else "照片：无"
            got = until(lambda: (lambda n: n if n and n.startswith("照片") and (not person or person in n) else None)(
                photo_name(p.window("同学资料"))), 4) or photo_name(p.window("同学资料"))
            if not person:
                p.fail(f"record {step + 1} of the classmate view: the field 姓名 is not found by its name")
            elif got != expected:
                p.fail(f"record {step + 1}: the photo frame is called {got!r}, not {expected!r}")
            if step == 0:
                if dump_file:
                    with open(dump_file, "w", encoding="utf-8") as out:
                        dump(p.window("同学资料"), out)
                p.menu("记录", "下一个")
                # the next record has another name
                until(lambda: field_text(p.window("同学资料"), "姓名") not in (None, person), 4)
        keys("ctrl+w")

    # Every tools dialog: opened from the menu, checked, answered with Escape.
    for item, title in [("导出纪念册 (PDF)…", "导出纪念册 (PDF)"), ("打印纪念册…", "打印纪念册"),
                        ("导入名单…", "导入名单"), ("导出通讯录…", "导出通讯录"), ("备份…", "备份"),
                        ("恢复…", "恢复"), ("设置密码…", "设置密码"), ("邀请同学填写…", "邀请同学填写")]:
        if not p.menu("工具", item):
            continue
        got = p.check_window(title, f"工具 → {item}")
        if got is not None:
            checked.append(f"{title} ({got[1]} controls)")
        p.close_with_escape(title, f"工具 → {item}")

    # A message box: its text must be readable, not only its title.
    if p.menu("工具", "检查数据…"):
        box = until(p.modal, 30)
        if box is None:
            p.fail("工具 → 检查数据…: no message box")
        else:
            texts = [name(o) or (text_of(o) or "") for o in walk(box) if role(o) in ("label", "text")]
            if not any(t.strip() for t in texts):
                p.fail("the message box of 检查数据 shows no readable text")
            p.unnamed_in(box, "检查数据 message box")
            checked.append("检查数据 message box")
            keys("Escape")
            if until(lambda: p.modal() is None, 4) is False:
                p.fail("the message box of 检查数据 does not close with Escape")

    print("checked:", "; ".join(checked))
    if p.failures:
        print(f"{len(p.failures)} finding(s)")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
