#!/usr/bin/python3
"""Times python3-xlrd reading a workbook's first sheet, every cell's value taken.

Usage: xlrd_time.py FILE READS. Prints the median time of one read in seconds; exit code 2
when xlrd is missing.
"""
import sys
import time

try:
    import xlrd
except ImportError:
    sys.exit(2)

path, reads = sys.argv[1], int(sys.argv[2])
times = []
for _ in range(reads):
    start = time.perf_counter()
    sheet = xlrd.open_workbook(path).sheet_by_index(0)
    for r in range(sheet.nrows):
        sheet.row_values(r)
    times.append(time.perf_counter() - start)
print(sorted(times)[len(times) // 2])
