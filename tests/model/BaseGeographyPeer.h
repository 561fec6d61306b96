#pragma once
// An independent writer and reader of the base-geography layout, in python's
// struct module, for the peer checks. It knows nothing of our classes.
//
//   write <spec.json> <out>   writes the file that spec.json describes
//   read <file> <out.json>    reads a file into the same description
//   rewrite <in> <out>        reads a file and writes it again
//
// The description: {"header": {...}, "units": [{"code", "name", "lon", "lat",
// "parts": [[[lat, lon], ...], ...], "links": [[position, minutes], ...]}]}
// with true latitudes, exactly as the file holds them. "ShapeCount" on
// writing is the number of units unless the header gives it.
inline const char* kBaseGeographyPeer = R"PY(
import json, struct, sys

HEADER = [("Title", "s"), ("Format", "i"), ("Country", "s"), ("Copyright", "s"),
          ("Description", "s"), ("DateAsText", "s"), ("FileVersion", "i"), ("Example", "s"),
          ("ShapeCount", "i"), ("ShapeName", "s"), ("ShapeNamePlural", "s"), ("ShapeType", "i"),
          ("CharacterCount", "i"), ("Delimiter", "c"), ("NumericFormat", "s"), ("ShapeTypeID", "s"),
          ("Currency", "s"), ("CurrencyPrefix", "s"), ("CurrencySuffix", "s"),
          ("CurrencyDecimals", "i"), ("Miles", "b")]
DEFAULTS = {"s": "", "i": 0, "c": " ", "b": 1}

def put_string(out, text):
    units = text.encode("utf-16-le")
    out += struct.pack("<i", len(units) // 2)
    if units:
        out += struct.pack("<i", 2) + units

class Reader:
    def __init__(self, data):
        self.data, self.pos = data, 0
    def take(self, fmt):
        size = struct.calcsize(fmt)
        if self.pos + size > len(self.data):
            raise ValueError("truncated at %d" % self.pos)
        value = struct.unpack_from(fmt, self.data, self.pos)
        self.pos += size
        return value if len(value) > 1 else value[0]
    def string(self):
        n = self.take("<i")
        if n <= 0:
            return ""
        if self.take("<i") != 2:
            raise ValueError("character size")
        raw = self.data[self.pos:self.pos + 2 * n]
        if len(raw) != 2 * n:
            raise ValueError("truncated string")
        self.pos += 2 * n
        return raw.decode("utf-16-le")

def write(desc):
    out = bytearray()
    header, units = desc["header"], desc["units"]
    for name, kind in HEADER:
        value = header.get(name, len(units) if name == "ShapeCount" else
                           (1 if name == "Format" else DEFAULTS[kind]))
        if kind == "s": put_string(out, value)
        elif kind == "i": out += struct.pack("<i", value)
        elif kind == "c": out += struct.pack("<H", ord(value))
        else: out += struct.pack("<B", value)
    for u in units:
        put_string(out, u["code"])
    for u in units:
        put_string(out, u["name"])
        out += struct.pack("<dd", u["lon"], u["lat"])
        out += struct.pack("<i", len(u["parts"]))
        for part in u["parts"]:
            out += struct.pack("<i", len(part))
            for lat, lon in part:
                out += struct.pack("<dd", lat, lon)
        out += struct.pack("<i", len(u["links"]))
        for position, minutes in u["links"]:
            out += struct.pack("<ii", position, minutes)
    return bytes(out)

def read(data):
    r = Reader(data)
    header = {}
    for name, kind in HEADER:
        if kind == "s": header[name] = r.string()
        elif kind == "i": header[name] = r.take("<i")
        elif kind == "c": header[name] = chr(r.take("<H"))
        else: header[name] = r.take("<B")
    n = header["ShapeCount"]
    codes = [r.string() for _ in range(n)]
    units = []
    for code in codes:
        u = {"code": code, "name": r.string()}
        u["lon"], u["lat"] = r.take("<dd")
        u["parts"] = []
        for _ in range(r.take("<i")):
            u["parts"].append([list(r.take("<dd")) for _ in range(r.take("<i"))])
        u["links"] = [list(r.take("<ii")) for _ in range(r.take("<i"))]
        units.append(u)
    if r.pos != len(data):
        raise ValueError("%d bytes after the last unit" % (len(data) - r.pos))
    return {"header": header, "units": units}

cmd = sys.argv[1]
if cmd == "write":
    open(sys.argv[3], "wb").write(write(json.load(open(sys.argv[2]))))
elif cmd == "read":
    json.dump(read(open(sys.argv[2], "rb").read()), open(sys.argv[3], "w"))
elif cmd == "rewrite":
    open(sys.argv[3], "wb").write(write(read(open(sys.argv[2], "rb").read())))
)PY";
