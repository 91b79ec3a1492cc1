#!/usr/bin/python3
"""The baseline of the XLS export benchmark: python3-xlwt writing the same table
(65,536 rows of 18 columns: numbers, dates and text) to a file. Prints the seconds the
writing took (building the values is not counted)."""
import datetime
import sys
import time

import xlwt

path, n = sys.argv[1], int(sys.argv[2])
status = ["runnable", "sleeping", "suspended", "background", "pending"]
logins = ["dom\\user%d" % i for i in range(997)]
hosts = ["HOST%d" % i for i in range(31)]
blk = ["  .  "] + [str(50 + i).ljust(5) for i in range(50)]
dbs = ["base%d" % i for i in range(7)]
commands = ["SELECT", "UPDATE", "INSERT", "DELETE", "AWAITING COMMAND", "EXECUTE", "BACKUP"]
programs = ["Programa %d" % i for i in range(13)]
statements = ["update conta set saldo = saldo - %d where id = %d" % (i, i * 7) for i in range(1009)]
base = datetime.datetime(2024, 12, 11, 8, 0, 0)
rows = []
for i in range(n):
    spid = 50 + i
    rows.append([spid, status[i % 5], logins[(i * 7919) % 997], hosts[i % 31], blk[i % 51], dbs[i % 7],
                 commands[i % 7], (i * 13) % 5000, (i * 17) % 9000, base + datetime.timedelta(seconds=i % 3600),
                 programs[i % 13], spid, 0, (i % 1000) * 0.125, statements[i % 1009], logins[(i * 31) % 997],
                 hosts[(i * 3) % 31], programs[(i * 5) % 13]])

start = time.perf_counter()
book = xlwt.Workbook(encoding="utf-8")
sheet = book.add_sheet("Planilha1")
date_style = xlwt.easyxf(num_format_str="dd/mm/yyyy hh:mm")
money_style = xlwt.easyxf(num_format_str="#,##0.000")
for r, row in enumerate(rows):
    write = sheet.row(r).write
    for c, v in enumerate(row):
        if c == 9:
            write(c, v, date_style)
        elif c == 13:
            write(c, v, money_style)
        else:
            write(c, v)
book.save(path)
print("%.6f" % (time.perf_counter() - start))
