#!/usr/bin/python3
"""The cells of a file as a real program reads them, with their types; and
tables made with python3-dbf. For the interchange tests (tests/interop:
real_programs.cpp runs ssconvert and soffice and hands their files here).

usage: /usr/bin/python3 cells.py READER FILE
       /usr/bin/python3 cells.py pydbf-make OUT.dbf SPEC CODEPAGE < ROWS
       /usr/bin/python3 cells.py pydbf-append FILE < ROWS

READER (the file is only read):
  gnumeric  gnumeric's own file (what ssconvert writes as .gnumeric)
  fods      LibreOffice's flat ODS (what soffice --convert-to fods writes)
  wks2csv   libwps-tools' wks2csv run on FILE (texts only)
  dbfread   python3-dbfread
  pydbf     python3-dbf
Prints one line per non-empty cell: ROW<TAB>COLUMN<TAB>TYPE<TAB>VALUE, from 0,
TYPE n number, s text, b logical (TRUE/FALSE), d date (YYYY-MM-DD), with the
backslash, tab, CR and LF of a value written \\ \t \r \n. The dBASE readers
give one row per record (no row of names). Exit 1 when the program read
nothing or failed (its message on standard error).

ROWS: one record per line, fields separated by tabs, for the fields of SPEC
(python3-dbf's "NAME C(20); AMT N(10,2); OK L; DAY D"): N numbers, L one of
TFYN? (empty: none), D YYYY-MM-DD (empty: none).
Run with Debian's /usr/bin/python3, which sees the Debian packages.
"""
import datetime
import gzip
import subprocess
import sys
import xml.etree.ElementTree as ET

TIMEOUT = 120


def fail(text):
    sys.stderr.write('cells.py: %s\n' % text)
    sys.exit(1)


def gnumeric(path):
    root = ET.fromstring(gzip.open(path).read())
    ns = {'gnm': 'http://www.gnumeric.org/v10.dtd'}
    for c in root.find('.//gnm:Sheet', ns).iterfind('.//gnm:Cell', ns):
        kind = {'20': 'b', '30': 'n', '40': 'n', '60': 's'}.get(c.get('ValueType'), '?')
        text = c.text or ''
        yield int(c.get('Row')), int(c.get('Col')), kind, text.upper() if kind == 'b' else text


def paragraph(p, X):
    out = [p.text or '']
    for ch in p:
        tag = ch.tag.split('}')[1]
        if tag == 's':
            out.append(' ' * int(ch.get('{%s}c' % X, '1')))
        elif tag == 'line-break':
            out.append('\n')
        else:
            out.append(paragraph(ch, X))
        out.append(ch.tail or '')
    return ''.join(out)


def fods(path):
    root = ET.parse(path).getroot()
    T = 'urn:oasis:names:tc:opendocument:xmlns:table:1.0'
    O = 'urn:oasis:names:tc:opendocument:xmlns:office:1.0'
    X = 'urn:oasis:names:tc:opendocument:xmlns:text:1.0'
    r = 0
    for row in root.find('.//{%s}table' % T).iter('{%s}table-row' % T):
        rows = int(row.get('{%s}number-rows-repeated' % T, '1'))
        c = 0
        for cell in row:
            if cell.tag not in ('{%s}table-cell' % T, '{%s}covered-table-cell' % T):
                continue
            columns = int(cell.get('{%s}number-columns-repeated' % T, '1'))
            vt = cell.get('{%s}value-type' % O)
            if vt and rows == 1 and columns == 1:
                if vt in ('float', 'percentage', 'currency'):
                    yield r, c, 'n', cell.get('{%s}value' % O)
                elif vt == 'date':
                    yield r, c, 'd', cell.get('{%s}date-value' % O)[:10]
                elif vt == 'boolean':
                    yield r, c, 'b', cell.get('{%s}boolean-value' % O).upper()
                else:
                    yield r, c, 's', '\n'.join(paragraph(p, X) for p in cell.iter('{%s}p' % X))
            c += columns
        r += rows


def wks2csv(path):
    import csv
    import io
    r = subprocess.run(['wks2csv', path], capture_output=True, timeout=TIMEOUT)
    if r.returncode != 0:
        fail('wks2csv failed: %s' % r.stderr.decode(errors='replace'))
    rows = list(csv.reader(io.StringIO(r.stdout.decode('utf-8'))))[1:]  # a line of column names first
    for i, row in enumerate(rows):
        for j, v in enumerate(row):
            if v != '':
                yield i, j, 's', v


def typed(value):
    if value is None or value == '':
        return None
    if isinstance(value, bool):
        return 'b', 'TRUE' if value else 'FALSE'
    if isinstance(value, (int, float)) or type(value).__name__ == 'Decimal':
        return 'n', repr(float(value))
    if isinstance(value, (datetime.date, datetime.datetime)):
        return 'd', value.strftime('%Y-%m-%d')
    text = str(value).rstrip()
    return ('s', text) if text else None


def dbfread_cells(path):
    import dbfread
    for i, record in enumerate(dbfread.DBF(path, load=True)):
        for j, value in enumerate(record.values()):
            t = typed(value)
            if t:
                yield (i, j) + t


def pydbf_cells(path):
    import dbf
    table = dbf.Table(path)
    table.open(mode=dbf.READ_ONLY)
    try:
        for i, record in enumerate(table):
            for j, name in enumerate(table.field_names):
                t = typed(record[name])
                if t:
                    yield (i, j) + t
    finally:
        table.close()


def records_of(table, lines):
    import dbf
    kinds = []
    for name in table.field_names:
        kind = table.field_info(name).field_type
        kinds.append(chr(kind) if isinstance(kind, int) else str(kind)[-1])
    for line in lines:
        fields = line.rstrip('\n').split('\t')
        values = []
        for kind, text in zip(kinds, fields):
            if kind in 'NF':
                values.append(None if text == '' else (float(text) if '.' in text else int(text)))
            elif kind == 'L':
                values.append(None if text in ('', '?') else text[0] in 'TtYy')
            elif kind == 'D':
                values.append(None if text == '' else datetime.date.fromisoformat(text))
            else:
                values.append(text)
        yield tuple(values)


def pydbf_make(out, spec, codepage):
    import dbf
    table = dbf.Table(out, spec, dbf_type='db3', codepage=codepage)
    table.open(mode=dbf.READ_WRITE)
    for values in records_of(table, sys.stdin):
        table.append(values)
    table.close()


def pydbf_append(path):
    import dbf
    table = dbf.Table(path)
    table.open(mode=dbf.READ_WRITE)
    for values in records_of(table, sys.stdin):
        table.append(values)
    table.close()


READERS = {'gnumeric': gnumeric, 'fods': fods, 'wks2csv': wks2csv, 'dbfread': dbfread_cells,
           'pydbf': pydbf_cells}


def escape(v):
    return v.replace('\\', '\\\\').replace('\t', '\\t').replace('\r', '\\r').replace('\n', '\\n')


def main():
    a = sys.argv[1:]
    if len(a) == 4 and a[0] == 'pydbf-make':
        return pydbf_make(a[1], a[2], a[3])
    if len(a) == 2 and a[0] == 'pydbf-append':
        return pydbf_append(a[1])
    if len(a) != 2 or a[0] not in READERS:
        sys.stderr.write(__doc__)
        sys.exit(2)
    try:
        cells = list(READERS[a[0]](a[1]))
    except subprocess.TimeoutExpired:
        fail('%s timed out' % a[0])
    except Exception as e:  # the reader refused the file
        fail('%s: %s: %s' % (a[0], type(e).__name__, e))
    for r, c, t, v in sorted(cells):
        print('%d\t%d\t%s\t%s' % (r, c, t, escape(v)))


if __name__ == '__main__':
    main()
