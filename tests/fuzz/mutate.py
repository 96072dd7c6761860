"""Mutations of the fuzzer: text files (bytes, lines, numbers, long lines and
words, odd bytes, line ends, sections) and unformatted sequential record files
(single 32-bit and 64-bit values, truncation, record markers, whole records).

Every mutation takes a random.Random and the file's bytes and returns the new
bytes and a one-line description, so that a case is reproducible from its
random seed and readable in a failure report.
"""

import array
import re
import struct
import sys

# Number tokens not glued to a preceding letter or digit (so "H2", "ip24" and
# "O1" keep their digits).
NUMBER = re.compile(rb"(?<![A-Za-z0-9_.])[-+]?(?:\d+\.?\d*|\.\d+)(?:[eEdD][-+]?\d+)?")
# The value after "key=".
VALUE = re.compile(rb"=([^\s,=&$]*)")
WORD = re.compile(rb"[^\s]+")

# Numbers that sit at or beyond the limits of the types they are read into.
NUMBERS = [
    b"1e400", b"-1e400", b"1d400", b"-1", b"0", b"-0", b"2147483648", b"2147483647", b"-2147483648",
    b"-2147483649", b"4294967296", b"9223372036854775808", b"1e-300", b"1e-400", b"5e-324", b"1e308",
    b"nan", b"NaN", b"-nan", b"inf", b"-Infinity", b"1.e+99999", b"9" * 30, b"1" * 400, b"0." + b"0" * 300 + b"1",
    b"1" * 20 + b"." + b"9" * 20, b"+", b"-", b".", b"e5", b"1e", b"0x10", b"1,5", b"3.", b"-.5", b"1.5.5",
    b"100", b"101", b"501", b"20001", b"65536", b"999999", b"1e9", b"2.5", b"-2.5",
    b"5", b"6", b"12", b"23", b"50", b"81",
]
# Lengths around the fixed text and word sizes of the readers.
LENGTHS = [7, 8, 9, 72, 79, 80, 81, 127, 128, 255, 256, 257, 499, 500, 501, 1023, 1024, 1025, 4096, 65536]
LONG_LINES = [81, 257, 501, 1025, 4097, 65537, 1 << 20, 1 << 22]
WORD_COUNTS = [39, 40, 41, 80, 255, 256, 257, 1000, 20000]
ODD_BYTES = [b"\x00", b"\xff", b"\x80", b"\xc3\x28", b"\xe2\x82", b"\xf0\x9f\x98\x80", b"\xc3\xa9",
             b"\xef\xbb\xbf", b"\xfe\xff", b"\x1a", b"\x0c", b"\x0b", b"\t", b"\x7f", b"\x00" * 80, b"\x1b[2J"]
DELIMS = [b"&", b"$end", b"$", b"&end", b"$END", b"& &", b"&&", b"$$", b"&gen", b"&zmat", b"$gen", b"&&gen"]
# A mutation adds at most this many bytes (a seed may hold a file of many MB).
MAX_GROWTH = 8 << 20
BYTES = b"\x00\xff\x80&$=,;:-+.eEdD09 \t\n\r'\"!?*/\\()@#"


def pick(rng, seq):
    return seq[rng.randrange(len(seq))]


def _lines(data):
    return data.split(b"\n")


def _join(lines):
    return b"\n".join(lines)


# ---------------------------------------------------------------------------
# Bytes

def m_flip(rng, d):
    if not d:
        return None
    i = rng.randrange(len(d))
    b = 1 << rng.randrange(8)
    return d[:i] + bytes([d[i] ^ b]) + d[i + 1:], f"flip bit {b:#04x} of byte {i}"


def m_set_byte(rng, d):
    if not d:
        return None
    i = rng.randrange(len(d))
    v = pick(rng, BYTES) if rng.random() < 0.7 else rng.randrange(256)
    return d[:i] + bytes([v]) + d[i + 1:], f"byte {i} set to {v:#04x}"


def m_insert_bytes(rng, d):
    i = rng.randrange(len(d) + 1)
    junk = bytes(rng.randrange(256) for _ in range(rng.randint(1, 8)))
    return d[:i] + junk + d[i:], f"insert {junk!r} at byte {i}"


def m_delete_bytes(rng, d):
    if not d:
        return None
    i = rng.randrange(len(d))
    n = rng.randint(1, 16) if rng.random() < 0.8 else rng.randint(1, max(1, len(d) // 4))
    return d[:i] + d[i + n:], f"delete {n} bytes at byte {i}"


def m_truncate(rng, d):
    if not d:
        return None
    i = rng.choice([0, rng.randrange(len(d))])
    return d[:i], f"truncate to {i} bytes"


def m_junk_tail(rng, d):
    tail = pick(rng, [b"\n" * 1000, b"xyz", b"&", b"\x00", b" " * 5000, b"\n&gen\n"])
    if d.endswith(b"\n") and rng.random() < 0.5:
        return d[:-1], "final newline removed"
    return d + tail, f"append {tail[:20]!r}{'...' if len(tail) > 20 else ''} ({len(tail)} bytes)"


# ---------------------------------------------------------------------------
# Lines

def m_dup_line(rng, d):
    ls = _lines(d)
    i = rng.randrange(len(ls))
    n = pick(rng, [1, 1, 1, 2, 100, 10000])
    if (len(ls[i]) + 1) * n > MAX_GROWTH:
        return None
    return _join(ls[:i + 1] + [ls[i]] * n + ls[i + 1:]), f"line {i + 1} repeated {n} more times"


def m_del_line(rng, d):
    ls = _lines(d)
    if len(ls) < 2:
        return None
    i = rng.randrange(len(ls))
    return _join(ls[:i] + ls[i + 1:]), f"line {i + 1} deleted ({ls[i][:40]!r})"


def m_swap_lines(rng, d):
    ls = _lines(d)
    if len(ls) < 2:
        return None
    i, j = rng.sample(range(len(ls)), 2)
    ls[i], ls[j] = ls[j], ls[i]
    return _join(ls), f"lines {i + 1} and {j + 1} swapped"


def m_splice_line(rng, d, corpus):
    if not corpus.lines:
        return None
    ls = _lines(d)
    secs = sections(ls)
    # Mostly into a section's body, where the section's reader sees it.
    i = pick(rng, secs)[0] + 1 if secs and rng.random() < 0.6 else rng.randrange(len(ls) + 1)
    new = pick(rng, corpus.lines)
    return _join(ls[:i] + [new] + ls[i:]), f"line {new[:60]!r} inserted before line {i + 1}"


def m_blank_lines(rng, d):
    ls = _lines(d)
    i = rng.randrange(len(ls) + 1)
    new = pick(rng, [b"", b" ", b"\t", b"   \t  ", b"#", b"!", b"*"])
    return _join(ls[:i] + [new] * rng.randint(1, 3) + ls[i:]), f"blank-ish line {new!r} before line {i + 1}"


# ---------------------------------------------------------------------------
# Numbers and values

def m_number(rng, d):
    hits = list(NUMBER.finditer(d))
    if not hits:
        return None
    new = pick(rng, NUMBERS)
    if rng.random() < 0.15 and len(hits) * len(new) <= MAX_GROWTH:
        return NUMBER.sub(new, d), f"every number set to {new[:40]!r}"
    m = pick(rng, hits)
    return (d[:m.start()] + new + d[m.end():],
            f"number {m.group()!r} at byte {m.start()} set to {new[:40]!r}{'...' if len(new) > 40 else ''}")


def m_value(rng, d):
    hits = list(VALUE.finditer(d))
    if not hits:
        return None
    m = pick(rng, hits)
    new = pick(rng, NUMBERS + [b"", b"x", b"?", b"yes", b"=", b"a" * pick(rng, LENGTHS)])
    return (d[:m.start(1)] + new + d[m.end(1):],
            f"value {m.group(1)!r} at byte {m.start(1)} set to {new[:40]!r} ({len(new)} bytes)")


# Keywords that carry an index in their name (ip5, iopt411, cut20, gconv3).
INDEXED = re.compile(rb"(?i)(?<![a-z])(ip|iopt|opt|cut|gconv)(\d+)")


def m_index(rng, d):
    hits = list(INDEXED.finditer(d))
    if not hits:
        return None
    m = pick(rng, hits)
    new = pick(rng, [b"0", b"00", b"499", b"500", b"501", b"1000", b"-1", b"2147483648", b"9" * 20, b""])
    return (d[:m.start(2)] + new + d[m.end(2):],
            f"index of {m.group()!r} at byte {m.start()} set to {new!r}")


# ---------------------------------------------------------------------------
# Long lines and words

def m_long_line(rng, d):
    ls = _lines(d)
    i = rng.randrange(len(ls) + 1)
    n = pick(rng, LONG_LINES)
    unit = pick(rng, [b"x", b" ", b"9", b"ip1=1 ", b"a,", b"&", b"JOB: "])
    line = (unit * (n // len(unit) + 1))[:n]
    if rng.random() < 0.5 and i < len(ls):
        ls[i] = ls[i] + line
        return _join(ls), f"line {i + 1} extended by {n} bytes of {unit!r}"
    return _join(ls[:i] + [line] + ls[i:]), f"line of {n} bytes of {unit!r} before line {i + 1}"


def m_long_word(rng, d):
    hits = list(WORD.finditer(d))
    if not hits:
        return None
    m = pick(rng, hits)
    n = pick(rng, LENGTHS)
    w = m.group()
    new = (w * (n // len(w) + 1))[:n] if rng.random() < 0.5 else w + b"z" * max(0, n - len(w))
    return d[:m.start()] + new + d[m.end():], f"word {w[:30]!r} at byte {m.start()} grown to {len(new)} bytes"


def m_many_words(rng, d):
    ls = _lines(d)
    i = rng.randrange(len(ls))
    n = pick(rng, WORD_COUNTS)
    w = pick(rng, [b"a", b"1", b"O1", b"x=1", b"&", b","])
    ls[i] = ls[i] + b" " + b" ".join([w] * n)
    return _join(ls), f"line {i + 1} gets {n} more words {w!r}"


# ---------------------------------------------------------------------------
# Odd bytes and line ends

def m_odd_bytes(rng, d):
    b = pick(rng, ODD_BYTES)
    if rng.random() < 0.2:
        return b + d, f"{b!r} at the start"
    i = rng.randrange(len(d) + 1)
    return d[:i] + b + d[i:], f"{b!r} inserted at byte {i}"


def m_line_ends(rng, d):
    k = rng.randrange(5) if d.count(b"\n") <= MAX_GROWTH else 4
    if k == 0:
        return d.replace(b"\n", b"\r\n"), "every line ended by CRLF"
    if k == 1:
        return d.replace(b"\n", b"\r"), "every line ended by CR alone"
    if k == 2:
        return d.replace(b"\n", b"\n\r"), "every line ended by LF CR"
    ls = _lines(d)
    i = rng.randrange(len(ls))
    ls[i] += pick(rng, [b"\r", b"\r\r", b"\r\x00"])
    return _join(ls), f"line {i + 1} ends in CR"


# ---------------------------------------------------------------------------
# Sections

def _delim_line(line):
    s = line.strip()
    return s[:1] in (b"&", b"$")


def sections(ls):
    """(first, last) line indices of the blocks from an opening word to the
    next delimiter word (the same line when it holds two)."""
    out = []
    i = 0
    while i < len(ls):
        words = ls[i].split()
        opens = [w for w in words if w[:1] in (b"&", b"$")]
        if opens and len(opens[0]) > 1 and opens[0][1:].lower() != b"end":
            if len(opens) >= 2:
                out.append((i, i))
                i += 1
                continue
            j = i + 1
            while j < len(ls) and not any(w[:1] in (b"&", b"$") for w in ls[j].split()):
                j += 1
            if j < len(ls):
                out.append((i, j))
            i = j + 1
        else:
            i += 1
    return out


def m_section(rng, d, corpus):
    ls = _lines(d)
    secs = sections(ls)
    k = rng.randrange(9)
    if k == 0 and secs:
        a, b = pick(rng, secs)
        at = pick(rng, [b + 1, len(ls), 0])
        return _join(ls[:at] + ls[a:b + 1] + ls[at:]), f"section at lines {a + 1}-{b + 1} repeated before line {at + 1}"
    if k == 1 and secs:
        a, b = pick(rng, secs)
        return _join(ls[:a] + ls[b + 1:]), f"section at lines {a + 1}-{b + 1} removed"
    if k == 2 and secs:
        a, b = pick(rng, [s for s in secs if s[0] != s[1]] or secs)
        which = pick(rng, [a, b])
        return _join(ls[:which] + ls[which + 1:]), f"delimiter line {which + 1} ({ls[which][:30]!r}) removed"
    if k == 3:
        i = rng.randrange(len(ls) + 1)
        new = pick(rng, DELIMS)
        return _join(ls[:i] + [new] + ls[i:]), f"line {new!r} inserted before line {i + 1}"
    if k == 4:
        i = rng.randrange(len(ls) + 1)
        name = pick(rng, [b"xyzzy", b"", b"g", b"genx", b"GEN", b"zmat2", b"nbo", b"a" * pick(rng, LENGTHS)])
        return _join(ls[:i] + [b"&" + name, b"&"] + ls[i:]), f"section &{name[:30].decode('latin-1')} ({len(name)} bytes) before line {i + 1}"
    if k == 5 and corpus.sections:
        block = pick(rng, corpus.sections)
        i = rng.randrange(len(ls) + 1)
        return _join(ls[:i] + block + ls[i:]), f"section {block[0][:30]!r} ({len(block)} lines) from the job cases before line {i + 1}"
    if k == 6:
        out = [re.sub(rb"&(\S+)", rb"$\1", l) for l in ls]
        out = [b"$end" if l.strip() == b"&" else l for l in out]
        return _join(out), "delimiters written with '$' (&name -> $name, & -> $end)"
    if k == 7 and secs:
        a, b = pick(rng, secs)
        if b > a + 1:
            return _join(ls[:a + 1] + ls[b:]), f"body of the section at lines {a + 1}-{b + 1} emptied"
    if k == 8 and secs:
        a, b = pick(rng, secs)
        at = rng.randint(a + 1, max(a + 1, b))
        new = pick(rng, [b"&gen", b"&zmat", b"$gen", b"&" + ls[a].split()[0][1:]])
        return _join(ls[:at] + [new] + ls[at:]), f"opening {new!r} inside the section at lines {a + 1}-{b + 1}"
    if corpus.sections:
        blocks = rng.sample(corpus.sections, min(len(corpus.sections), rng.randint(2, 12)))
        return _join(ls + [l for bl in blocks for l in bl]), f"{len(blocks)} sections from the job cases appended"
    return None


# ---------------------------------------------------------------------------
# Text: one or a few mutations stacked

TEXT = [
    (4, lambda r, d, c: m_flip(r, d)), (4, lambda r, d, c: m_set_byte(r, d)),
    (3, lambda r, d, c: m_insert_bytes(r, d)), (3, lambda r, d, c: m_delete_bytes(r, d)),
    (2, lambda r, d, c: m_truncate(r, d)), (1, lambda r, d, c: m_junk_tail(r, d)),
    (3, lambda r, d, c: m_dup_line(r, d)), (3, lambda r, d, c: m_del_line(r, d)),
    (3, lambda r, d, c: m_swap_lines(r, d)), (3, m_splice_line), (1, lambda r, d, c: m_blank_lines(r, d)),
    (8, lambda r, d, c: m_number(r, d)), (5, lambda r, d, c: m_value(r, d)), (3, lambda r, d, c: m_index(r, d)),
    (3, lambda r, d, c: m_long_line(r, d)), (3, lambda r, d, c: m_long_word(r, d)),
    (2, lambda r, d, c: m_many_words(r, d)), (3, lambda r, d, c: m_odd_bytes(r, d)),
    (2, lambda r, d, c: m_line_ends(r, d)), (8, m_section),
]


def weighted(rng, table):
    total = sum(w for w, _ in table)
    x = rng.uniform(0, total)
    for w, f in table:
        x -= w
        if x <= 0:
            return f
    return table[-1][1]


def stack_count(rng):
    x = rng.random()
    return 1 if x < 0.6 else 2 if x < 0.85 else 3 if x < 0.95 else 5


def mutate_text(rng, data, corpus):
    notes = []
    for _ in range(stack_count(rng)):
        for _try in range(10):
            got = weighted(rng, TEXT)(rng, data, corpus)
            if got is not None:
                data, note = got
                notes.append(note)
                break
    return data, notes


# ---------------------------------------------------------------------------
# Unformatted sequential record files: 4-byte little-endian length markers
# before and after each record.

def records(d):
    """(start of the leading marker, payload length) of each record, or None
    when the markers do not frame the whole file."""
    out = []
    p = 0
    while p < len(d):
        if p + 4 > len(d):
            return None
        (n,) = struct.unpack_from("<i", d, p)
        if n < 0 or p + 8 + n > len(d) or struct.unpack_from("<i", d, p + 4 + n)[0] != n:
            return None
        out.append((p, n))
        p += 8 + n
    return out


# Counts at and beyond their limits, and the unit numbers of the programs'
# own files (a restored unit number must not make a run write into them).
INT_VALUES = [0, -1, 2**31 - 1, -2**31, 1, 2, 3, 7, 101, 1001, 100000, 1 << 24, 1 << 30,
              5, 6, 12, 23, 50, 22, 70, 81, 89]
REAL_VALUES = [float("nan"), float("inf"), float("-inf"), 1e308, -1e308, 5e-324, 2.0**31, 2.0**63, 1e10, -1.0, 0.0]


def _choose_record(rng, recs):
    # Half the time a short record: the counts and switches live there.
    small = [k for k, (_, n) in enumerate(recs) if 0 < n <= 64]
    if small and rng.random() < 0.5:
        return pick(rng, small)
    if rng.random() < 0.2:
        return rng.randrange(min(12, len(recs)))
    return rng.randrange(len(recs))


def _set_words(d, recs):
    """(record, offset) of the 32-bit words of records up to 16 KB that hold
    1 to 100000: counts, switches and unit numbers, mostly."""
    out = []
    for k, (p, n) in enumerate(recs):
        if 4 <= n <= 16384:
            words = array.array("i", d[p + 4:p + 4 + n - n % 4])
            if sys.byteorder != "little":
                words.byteswap()
            out += [(k, 4 * j) for j, w in enumerate(words) if 0 < w <= 100000]
    return out


def r_value32(rng, d, recs):
    words = _set_words(d, recs) if rng.random() < 0.4 else None
    if words:
        k, off = pick(rng, words)
        p, n = recs[k]
    else:
        k = _choose_record(rng, recs)
        p, n = recs[k]
        if n < 4:
            return None
        off = 4 * rng.randrange(n // 4)
    (old,) = struct.unpack_from("<i", d, p + 4 + off)
    choice = rng.randrange(4)
    if choice == 0 and -2**31 < old < 2**31 - 1:
        v = old + pick(rng, [1, -1])
    elif choice == 1:
        v = rng.randint(4, 200) if rng.random() < 0.5 else rng.randint(10**5, 10**9)
    else:
        v = pick(rng, INT_VALUES)
    out = bytearray(d)
    struct.pack_into("<i", out, p + 4 + off, v)
    return bytes(out), f"record {k + 1} (payload {n} bytes at byte {p + 4}): 32-bit word {off // 4 + 1} (byte {p + 4 + off}) {old} -> {v}"


def r_value64(rng, d, recs):
    k = _choose_record(rng, recs)
    p, n = recs[k]
    if n < 8:
        return None
    off = 8 * rng.randrange(n // 8)
    (old,) = struct.unpack_from("<d", d, p + 4 + off)
    v = pick(rng, REAL_VALUES)
    out = bytearray(d)
    struct.pack_into("<d", out, p + 4 + off, v)
    return bytes(out), f"record {k + 1} (payload {n} bytes at byte {p + 4}): 64-bit word {off // 8 + 1} (byte {p + 4 + off}) {old!r} -> {v!r}"


def r_truncate(rng, d, recs):
    k = rng.randrange(len(recs))
    p, n = recs[k]
    where = rng.randrange(5)
    if where == 0:
        at = rng.randrange(len(d))
        what = "at a random point"
    elif where == 1:
        at = p + rng.randint(1, 3)
        what = f"inside the leading marker of record {k + 1}"
    elif where == 2:
        at = p + 4 + n + rng.randint(1, 3)
        what = f"inside the trailing marker of record {k + 1}"
    elif where == 3:
        at = p
        what = f"before record {k + 1}"
    else:
        at = pick(rng, [0, 4, 8, p + 4 + n // 2])
        what = "near the start" if at <= 8 else f"in the middle of record {k + 1}"
    return d[:at], f"truncated to {at} bytes ({what}) of {len(d)}"


def r_marker(rng, d, recs):
    k = _choose_record(rng, recs)
    p, n = recs[k]
    v = pick(rng, [0, -1, 2**31 - 1, -2**31, n + 1, n - 1, n + 4, n - 4, n + 8, 2 * n, len(d), len(d) - p, 1 << 30, -8])
    which = rng.randrange(3)
    out = bytearray(d)
    if which in (0, 2):
        struct.pack_into("<i", out, p, v)
    if which in (1, 2):
        struct.pack_into("<i", out, p + 4 + n, v)
    side = ("leading", "trailing", "both")[which]
    return bytes(out), f"record {k + 1} at byte {p}: {side} marker {n} -> {v}"


def r_records(rng, d, recs):
    k = rng.randrange(len(recs))
    p, n = recs[k]
    rec = d[p:p + 8 + n]
    op = rng.randrange(5)
    if op == 0:
        return d[:p] + d[p + 8 + n:], f"record {k + 1} ({n} bytes) deleted"
    if op == 1:
        return d[:p] + rec + d[p:], f"record {k + 1} ({n} bytes) doubled"
    if op == 2 and len(recs) > 1:
        j = rng.randrange(len(recs))
        q, m = recs[j]
        other = d[q:q + 8 + m]
        a, b = sorted([(p, rec, k), (q, other, j)])
        if a[0] == b[0]:
            return None
        out = d[:a[0]] + b[1] + d[a[0] + len(a[1]):b[0]] + a[1] + d[b[0] + len(b[1]):]
        return out, f"records {a[2] + 1} and {b[2] + 1} swapped"
    size = pick(rng, [0, 1, 4, 8, n, n + 4])
    junk = struct.pack("<i", size) + bytes(rng.randrange(256) for _ in range(size)) + struct.pack("<i", size)
    if op == 3:
        return d[:p] + junk + d[p:], f"record of {size} bytes inserted before record {k + 1}"
    return d + junk, f"record of {size} bytes appended"


RECORD = [(5, r_value32), (2, r_value64), (2, r_truncate), (2, r_marker), (1, r_records)]


def mutate_records(rng, data):
    notes = []
    for _ in range(stack_count(rng)):
        recs = records(data)
        if not recs:
            # Framing already broken (a truncation): only bytes from here on.
            got = m_flip(rng, data) or m_insert_bytes(rng, data)
        else:
            got = None
            for _try in range(10):
                got = weighted(rng, RECORD)(rng, data, recs)
                if got is not None:
                    break
        if got is None:
            continue
        data, note = got
        notes.append(note)
    return data, notes
