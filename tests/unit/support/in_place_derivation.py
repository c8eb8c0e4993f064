#!/usr/bin/env python3
# The constants of crypt_key_derivation_test.cpp, computed apart from the engine: the password
# key and IV of the 40-character password and its salt, with the input kept ("in order") and
# with the hash working in place ("in place"): there every 64-byte block that SHA-1 takes
# straight from the message is left holding the last sixteen schedule words (W[64..79],
# little-endian), and the later rounds hash those bytes.
#   python3 tests/unit/support/in_place_derivation.py [both]
import hashlib, struct, sys

M = 0xFFFFFFFF
rol = lambda x, n: ((x << n) | (x >> (32 - n))) & M

def compress(h, block, in_place):
    w = list(struct.unpack(">16I", bytes(block)))
    a, b, c, d, e = h
    for t in range(80):
        if t >= 16:
            w[t % 16] = rol(w[(t + 13) % 16] ^ w[(t + 8) % 16] ^ w[(t + 2) % 16] ^ w[t % 16], 1)
        if t < 20: f, k = (b & c) | (~b & d), 0x5A827999
        elif t < 40: f, k = b ^ c ^ d, 0x6ED9EBA1
        elif t < 60: f, k = (b & c) | (b & d) | (c & d), 0x8F1BBCDC
        else: f, k = b ^ c ^ d, 0xCA62C1D6
        a, b, c, d, e = (rol(a, 5) + f + e + k + w[t % 16]) & M, a, rol(b, 30), c, d
    if in_place:
        block[:] = struct.pack("<16I", *w)
    return [(x + y) & M for x, y in zip(h, (a, b, c, d, e))]

class Sha1:
    def __init__(s, in_place):
        s.h = [0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0]
        s.buf, s.n, s.in_place = bytearray(), 0, in_place
    def copy(s):
        o = Sha1(s.in_place); o.h, o.buf, o.n = list(s.h), bytearray(s.buf), s.n; return o
    def update(s, data):  # data: a bytearray the caller owns (whole blocks are hashed in it)
        s.n += len(data)
        i = 0
        if len(s.buf) + len(data) >= 64:
            i = 64 - len(s.buf)
            s.buf += data[:i]
            s.h = compress(s.h, s.buf, False); s.buf = bytearray()
            while i + 64 <= len(data):
                blk = data[i:i + 64]
                s.h = compress(s.h, blk, s.in_place); data[i:i + 64] = blk
                i += 64
        s.buf += data[i:]
    def digest(s):
        bits = s.n * 8
        s.update(bytearray(b"\x80"))
        while len(s.buf) != 56: s.update(bytearray(1))
        s.update(bytearray(struct.pack(">Q", bits)))
        return s.h

def derive(password, salt, in_place):
    message = bytearray(password.encode("utf-16-le") + salt)
    sha, iv = Sha1(in_place), bytearray(16)
    for i in range(0x40000):
        sha.update(message)
        sha.update(bytearray(struct.pack("<I", i)[:3]))
        if i % 0x4000 == 0: iv[i // 0x4000] = sha.copy().digest()[4] & 0xFF
    key = b"".join(struct.pack("<I", x) for x in sha.digest()[:4])
    return key.hex(), iv.hex()

# The schoolbook SHA-1 above agrees with hashlib before it is trusted in place.
t = bytearray(b"abc" * 50); s = Sha1(False); s.update(t)
assert struct.pack(">5I", *s.digest()) == hashlib.sha1(b"abc" * 50).digest()
salt = bytes([0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE])
pw = "forty characters of password, for L = 88"
if len(sys.argv) > 1: print("in order:", derive(pw, salt, False))
print("in place:", derive(pw, salt, True))
