#pragma once
// The python helpers of the layer file peers: binary strings written and
// read with struct, a bounds-checked reader of the record fields.
inline const char* kLayerPeerHelpers = R"PY(
import configparser, json, os, struct, sys

def wstr(s):
    u = s.encode('utf-16-le')
    return struct.pack('<i', len(u) // 2) + (struct.pack('<i', 2) + u if u else b'')

class R:
    def __init__(self, b): self.b, self.p = b, 0
    def take(self, fmt):
        v = struct.unpack_from(fmt, self.b, self.p); self.p += struct.calcsize(fmt); return v
    def s(self):
        n, = self.take('<i')
        if n <= 0: return ''
        size, = self.take('<i'); assert size == 2
        v = self.b[self.p:self.p + 2 * n].decode('utf-16-le'); self.p += 2 * n; return v
)PY";
