#!/usr/bin/python3
# The loading script a user would write instead of a loader (the yardstick of
# bench_e2e --compare): read each file, convert its lines as the demo rule does, send them
# with pymysql's executemany and commit once per file. Prints the seconds the loading
# took (connecting left out, as the loader's start is).
#   executemany.py HOST PORT USER PASSWORD SCHEMA TABLE FILE...
import sys
import time

import pymysql

PREFIXES = {'G': 1e9, 'M': 1e6, 'k': 1e3, 'c': 1e-2, 'm': 1e-3, 'u': 1e-6, 'n': 1e-9}


def number(text):  # 5.8GHz, -39dBm, 11.8 V, as the demo rule's ParseToFloat reads them
    t = text.strip().replace('Hz', '').replace('dB', '').rstrip('V').strip()
    scale = PREFIXES.get(t[-1:], 1)
    return float(t[:-1] if t[-1:] in PREFIXES else t) * scale


host, port, user, password, schema, table = sys.argv[1:7]
conn = pymysql.connect(host=host, port=int(port), user=user, password=password, database=schema,
                       charset='latin1', autocommit=False)
sql = f'INSERT INTO {table} (MEASURED_AT, CHANNEL, FREQUENCY_HZ, LEVEL_DBM, SUPPLY_V) VALUES (%s, %s, %s, %s, %s)'
start = time.perf_counter()
for path in sys.argv[7:]:
    rows = []
    with open(path, encoding='latin-1') as f:
        for line in f:
            if line.strip():
                at, channel, frequency, level, supply = line.rstrip('\r\n').split(';')
                rows.append((at.strip(), channel.strip(), number(frequency), number(level), number(supply)))
    with conn.cursor() as cursor:
        cursor.executemany(sql, rows)
    conn.commit()
print(f'{time.perf_counter() - start:.6f}')
conn.close()
