#!/usr/bin/python3
"""Reads a file we wrote with readers we did not write and prints what they saw as JSON.

  readback.py xlrd FILE [ROW ...]   sheets through xlrd: name, size, and the cells of the
                                    given rows (all rows when none is given); every cell
                                    as [type, value, number format]
  readback.py ssconvert FILE        every sheet through gnumeric's ssconvert, as text rows
  readback.py csv FILE              UTF-16 text with ";" through the csv module
  readback.py html FILE             the table rows through html.parser: [[tag, text], ...]
  readback.py jsonl FILE            JSON lines through the json module: every line (each ended
                                    by a line break) one object
"""
import csv
import glob
import json
import os
import subprocess
import sys
import tempfile
from html.parser import HTMLParser


def read_xlrd(path, rows):
    import xlrd
    book = xlrd.open_workbook(path, formatting_info=True)
    out = {"sheets": []}
    for sh in book.sheets():
        wanted = rows if rows else range(sh.nrows)
        cells = {}
        for r in wanted:
            if r < 0 or r >= sh.nrows:
                continue
            line = []
            for c in range(sh.ncols):
                cell = sh.cell(r, c)
                fmt = ""
                if cell.ctype in (xlrd.XL_CELL_NUMBER, xlrd.XL_CELL_DATE):
                    xf = book.xf_list[cell.xf_index]
                    fmt = book.format_map[xf.format_key].format_str
                bold = bool(book.font_list[book.xf_list[cell.xf_index].font_index].bold)
                line.append([xlrd.sheet.ctype_text.get(cell.ctype, str(cell.ctype)), cell.value, fmt, bold])
            cells[str(r)] = line
        widths = [sh.colinfo_map[c].width if c in sh.colinfo_map else None for c in range(sh.ncols)]
        out["sheets"].append({"name": sh.name, "nrows": sh.nrows, "ncols": sh.ncols,
                              "rows": cells, "widths": widths})
    return out


def read_ssconvert(path):
    with tempfile.TemporaryDirectory() as tmp:
        target = os.path.join(tmp, "sheet_%n.csv")
        run = subprocess.run(["ssconvert", "-S", "--export-type=Gnumeric_stf:stf_csv", path, target],
                             capture_output=True, text=True)
        if run.returncode != 0 or run.stderr.strip():
            raise SystemExit("ssconvert complained: " + run.stderr)
        sheets = []
        for name in sorted(glob.glob(os.path.join(tmp, "sheet_*.csv")),
                           key=lambda n: int(n.rsplit("_", 1)[1].split(".")[0])):
            with open(name, newline="", encoding="utf-8") as f:
                sheets.append(list(csv.reader(f)))
        return {"sheets": sheets, "stderr": run.stderr}


def read_csv(path):
    with open(path, "rb") as f:
        raw = f.read()
    if not raw.startswith(b"\xff\xfe"):
        raise SystemExit("no UTF-16LE byte-order mark")
    text = raw[2:].decode("utf-16-le")
    lines_crlf = text.count("\r\n")
    rows = list(csv.reader(text.splitlines(keepends=True), delimiter=";"))
    return {"rows": rows, "crlf": lines_crlf}


class TableParser(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.rows, self.cell, self.tag, self.charset = [], None, None, None

    def handle_starttag(self, tag, attrs):
        if tag == "meta":
            for k, v in attrs:
                if k == "charset":
                    self.charset = v
        if tag == "tr":
            self.rows.append([])
        elif tag in ("td", "th"):
            self.cell, self.tag = [], tag
        elif tag == "br" and self.cell is not None:
            self.cell.append("\n")

    def handle_endtag(self, tag):
        if tag in ("td", "th") and self.cell is not None:
            self.rows[-1].append([self.tag, "".join(self.cell)])
            self.cell = None

    def handle_data(self, data):
        if self.cell is not None:
            self.cell.append(data)


def read_html(path):
    with open(path, encoding="utf-8") as f:
        p = TableParser()
        p.feed(f.read())
    return {"rows": p.rows, "charset": p.charset}


def read_jsonl(path):
    with open(path, "rb") as f:
        raw = f.read()
    text = raw.decode("utf-8")
    if text and not text.endswith("\n"):
        raise SystemExit("the last line has no line break: " + repr(text.rsplit("\n", 1)[-1]))
    lines = []
    for number, line in enumerate(text.split("\n")[:-1], 1):
        try:
            value = json.loads(line)
        except ValueError as e:
            raise SystemExit("line %d is not JSON (%s): %r" % (number, e, line))
        if not isinstance(value, dict):
            raise SystemExit("line %d is not an object: %r" % (number, line))
        lines.append(value)
    return {"lines": lines}


def main():
    mode, path = sys.argv[1], sys.argv[2]
    if mode == "xlrd":
        out = read_xlrd(path, [int(a) for a in sys.argv[3:]])
    elif mode == "ssconvert":
        out = read_ssconvert(path)
    elif mode == "csv":
        out = read_csv(path)
    elif mode == "html":
        out = read_html(path)
    elif mode == "jsonl":
        out = read_jsonl(path)
    else:
        raise SystemExit("unknown mode " + mode)
    json.dump(out, sys.stdout)


if __name__ == "__main__":
    main()
